// The test certificate authority of MakerTestServer and the server's certificate for 127.0.0.1 and
// localhost, valid from 2000 to 2100, so the tests do not depend on the day they run. Test data only:
// nothing outside the tests trusts this authority.
//
// Made once with OpenSSL (prime256v1 keys; "openssl ca" with -startdate/-enddate for the fixed dates):
// the authority has basicConstraints CA:TRUE and keyUsage keyCertSign; the server certificate has
// CA:FALSE, extendedKeyUsage serverAuth and subjectAltName IP:127.0.0.1, DNS:localhost.
#include "support/MakerTestServer.h"

namespace MakerTestCertificates {

const char* const kAuthority = R"(-----BEGIN CERTIFICATE-----
MIIBdzCCAR6gAwIBAgICEAAwCgYIKoZIzj0EAwIwIjEgMB4GA1UEAwwXSGFydmVs
b24gVGVzdCBBdXRob3JpdHkwIBcNMDAwMTAxMDAwMDAwWhgPMjEwMDAxMDEwMDAw
MDBaMCIxIDAeBgNVBAMMF0hhcnZlbG9uIFRlc3QgQXV0aG9yaXR5MFkwEwYHKoZI
zj0CAQYIKoZIzj0DAQcDQgAEE2x8ETWn2pV3CJBVZn4ChWzcyd+tv9ITFmERIS6y
bLUzjo21nxQjTF5xZNBrP1aV+tgXDu7PuDflcEGUPF7x3KNCMEAwDwYDVR0TAQH/
BAUwAwEB/zAOBgNVHQ8BAf8EBAMCAQYwHQYDVR0OBBYEFDcHkXF5hnB6K9cbRp4e
YdD8KrV/MAoGCCqGSM49BAMCA0cAMEQCICY7kWj8zicwiFjuUV7zyw11rDLcQlC5
3ri0+imISuUoAiA7duuKO3m5vOnBXwCoKFrR2N70l7avPBCxgRUU7NXEMw==
-----END CERTIFICATE-----
)";

const char* const kServerCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBuzCCAWGgAwIBAgICEAEwCgYIKoZIzj0EAwIwIjEgMB4GA1UEAwwXSGFydmVs
b24gVGVzdCBBdXRob3JpdHkwIBcNMDAwMTAxMDAwMDAwWhgPMjEwMDAxMDEwMDAw
MDBaMBQxEjAQBgNVBAMMCTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEH
A0IABGLKxDLZewpuuCfShftYLr9p/xlD5n2gU3gqcdPQ0c7ImVzbnFIRjWmR1YF+
miOsW/N0dylEqBglylUgJVNK7FyjgZIwgY8wDAYDVR0TAQH/BAIwADAOBgNVHQ8B
Af8EBAMCB4AwEwYDVR0lBAwwCgYIKwYBBQUHAwEwGgYDVR0RBBMwEYcEfwAAAYIJ
bG9jYWxob3N0MB8GA1UdIwQYMBaAFDcHkXF5hnB6K9cbRp4eYdD8KrV/MB0GA1Ud
DgQWBBTJvqdc7TA19OmZvaGyVpxzs9TLejAKBggqhkjOPQQDAgNIADBFAiBWeoSr
LtiuhPDHHsAwPrG/SAUp7Pzfxm3nb4qT0ZNuFwIhAMzocfw+hqs+o4L3ubBymzDn
k63kzsBAcE5a2fA4wvPQ
-----END CERTIFICATE-----
)";

const char* const kServerKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgItLc8NQPKMoi6cp6
eIs2vR7+hkTZfbki8gYnAKfvugyhRANCAARiysQy2XsKbrgn0oX7WC6/af8ZQ+Z9
oFN4KnHT0NHOyJlc25xSEY1pkdWBfpojrFvzdHcpRKgYJcpVICVTSuxc
-----END PRIVATE KEY-----
)";

} // namespace MakerTestCertificates

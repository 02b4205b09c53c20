#pragma once
// The maker's web server: one address (scheme and host) followed by fixed paths. The address is a
// setting of this build; tests point it at a local server. Every request goes over HTTPS with the
// certificates checked: an address given with "http://" or without a scheme is sent with "https://".

#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

namespace MakerServer {

// The product's code on the server, and the maker's name as the texts show it.
inline const QString kSKU = QStringLiteral("5");

QString address();
// Replaces the address (an empty text restores the built-in one).
void setAddress(const QString& address);

// An address made safe: a leading "http://" becomes "https://", an address that starts with neither
// "http://" nor "https://" gets "https://" in front, "https://" stays (letter case ignored).
QString makeSafe(const QString& address);
// The configured address made safe, without a trailing "/".
QString secureAddress();
// Its host, lower case: the one host the in-app web views may navigate to.
QString host();

// The server's address followed by path and the query built from the pairs, each value
// percent-encoded (digits, letters, dots and "-" stay as they are; an empty value leaves "key=").
QUrl url(const QString& path, const QList<QPair<QString, QString>>& query = {});

QUrl versionQuery(const QString& sku);
QUrl downloadAddressQuery(const QString& sku, const QString& languageCode);
QUrl newsPage(const QString& sku, const QString& fromVersion, const QString& toVersion);
QUrl licensePage(const QString& sku);
QUrl supportChatPage();
QUrl ratingSummaryQuery(const QString& sku);
QUrl reviewSubmission();

// The TLS settings of every request to the server (and of the update download, which may be
// redirected elsewhere): the system's authorities plus any added for tests; peers are always verified.
QSslConfiguration sslConfiguration();
// Adds certificate authorities to trust on top of the system's (tests: their local server's
// authority). An empty list removes them again.
void setTestAuthorities(const QList<QSslCertificate>& authorities);
// A request for url with the TLS settings above.
QNetworkRequest request(const QUrl& url);

} // namespace MakerServer

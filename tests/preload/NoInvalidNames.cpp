// Loaded before everything else into a program under test (LD_PRELOAD): a host name under ".invalid"
// fails to resolve at once, as it must, without any question going to the machine's name servers. Other
// names resolve as always. With HV_REFUSED_NAMES set, every name refused is appended to that file.

#include <dlfcn.h>
#include <netdb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

bool underInvalid(const char* node) {
    if (!node) return false;
    size_t n = std::strlen(node);
    while (n > 0 && node[n - 1] == '.')
        --n;
    static const char kName[] = "invalid";
    const size_t k = sizeof kName - 1;
    if (n < k || strncasecmp(node + n - k, kName, k) != 0) return false;
    return n == k || node[n - k - 1] == '.';
}

void record(const char* node) {
    const char* path = std::getenv("HV_REFUSED_NAMES");
    if (!path || !*path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", node);
        std::fclose(f);
    }
}

} // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
    if (underInvalid(node)) {
        record(node);
        return EAI_NONAME;
    }
    using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real ? real(node, service, hints, result) : EAI_FAIL;
}

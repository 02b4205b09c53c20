// The transfer library, opened on demand. What a reader of this file must know:
// - Every curl_* call of the program lands in the stubs at the end of this file: the program links them
//   instead of the library, and they open the library (dlopen) on a crawl's first transfer and call on
//   into it. The library with its TLS, Kerberos and directory stacks costs a launch more than the whole
//   window toolkit, and only a crawl needs it; without it the crawl goes over Qt's client (HttpTransport).
// - A new curl_* function takes three edits here: its slot in Curl, its HV_RESOLVE line in load() and its
//   stub. Without the stub the program does not link (the library is not linked).
// - The executable must export none of these names, or the opened library's calls to its own functions
//   would come back to the stubs; ExportedSymbolsTest checks the built program.
// - Since the linker records no need of the library, packages declare it (libcurl 4) themselves.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "common/CurlOnDemand.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <dlfcn.h>

namespace {

// The name the library is installed under, as the linker would have recorded it (CMakeLists.txt gives it).
#ifndef HV_CURL_SONAME
#define HV_CURL_SONAME "libcurl.so.4"
#endif

struct Curl {
    // Why the library could not be opened or lacks an entry point; empty once it is whole.
    std::string failure;
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_pause) easy_pause;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_assign) multi_assign;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_setopt) multi_setopt;
    decltype(&::curl_multi_socket_action) multi_socket_action;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

template <typename F> void resolve(void* library, F& slot, const char* name, std::string& failure) {
    slot = reinterpret_cast<F>(dlsym(library, name));
    if (!slot && failure.empty()) failure = std::string("no ") + name;
}

Curl load() {
    Curl c{};
    // Tests see a crawl go on without the library.
    const char* absent = std::getenv("HARVELON_TEST_NO_CURL");
    if (absent && *absent) {
        c.failure = HV_CURL_SONAME ": left out for a test";
        return c;
    }
    void* library = dlopen(HV_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        c.failure = why ? why : HV_CURL_SONAME ": not found";
        return c;
    }
#define HV_RESOLVE(f) resolve(library, c.f, "curl_" #f, c.failure)
    HV_RESOLVE(global_init);
    HV_RESOLVE(easy_init);
    HV_RESOLVE(easy_cleanup);
    HV_RESOLVE(easy_reset);
    HV_RESOLVE(easy_pause);
    HV_RESOLVE(easy_setopt);
    HV_RESOLVE(easy_getinfo);
    HV_RESOLVE(easy_strerror);
    HV_RESOLVE(multi_init);
    HV_RESOLVE(multi_cleanup);
    HV_RESOLVE(multi_add_handle);
    HV_RESOLVE(multi_remove_handle);
    HV_RESOLVE(multi_assign);
    HV_RESOLVE(multi_info_read);
    HV_RESOLVE(multi_setopt);
    HV_RESOLVE(multi_socket_action);
    HV_RESOLVE(slist_append);
    HV_RESOLVE(slist_free_all);
#undef HV_RESOLVE
    return c;
}

// Network threads may be first to call; a function's static is made once, whichever thread asks.
const Curl& loaded() {
    static const Curl c = load();
    return c;
}

// Only a transport that found the library (curlAvailable) calls in; anything else is a fault of the
// program, which stops here rather than call through a null entry point.
const Curl& curl() {
    const Curl& c = loaded();
    if (!c.failure.empty()) {
        std::fprintf(stderr, "harvelon: the transfer library was called without being there: %s\n",
                     c.failure.c_str());
        std::abort();
    }
    return c;
}

// An option's number says the type of its one value, as in the library itself.
enum class ValueKind { Long, Pointer, Function, Offset };

ValueKind kindOf(int option) {
    if (option < CURLOPTTYPE_OBJECTPOINT) return ValueKind::Long;
    if (option < CURLOPTTYPE_FUNCTIONPOINT) return ValueKind::Pointer;
    if (option < CURLOPTTYPE_OFF_T) return ValueKind::Function;
    if (option < CURLOPTTYPE_BLOB) return ValueKind::Offset;
    return ValueKind::Pointer;
}

using AnyFunction = void (*)();

template <typename Handle, typename Option, typename Result>
Result forwardOption(Result (*set)(Handle, Option, ...), Handle handle, Option option, va_list values) {
    switch (kindOf(int(option))) {
    case ValueKind::Long:
        return set(handle, option, va_arg(values, long));
    case ValueKind::Function:
        return set(handle, option, va_arg(values, AnyFunction));
    case ValueKind::Offset:
        return set(handle, option, va_arg(values, curl_off_t));
    case ValueKind::Pointer:
        break;
    }
    return set(handle, option, va_arg(values, void*));
}

} // namespace

bool curlAvailable(std::string* why) {
    const Curl& c = loaded();
    if (why) *why = c.failure;
    return c.failure.empty();
}

extern "C" {

CURLcode curl_global_init(long flags) {
    return curl().global_init(flags);
}
CURL* curl_easy_init() {
    return curl().easy_init();
}
void curl_easy_cleanup(CURL* handle) {
    curl().easy_cleanup(handle);
}
void curl_easy_reset(CURL* handle) {
    curl().easy_reset(handle);
}
CURLcode curl_easy_pause(CURL* handle, int bitmask) {
    return curl().easy_pause(handle, bitmask);
}
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    va_list values;
    va_start(values, option);
    const CURLcode result = forwardOption(curl().easy_setopt, handle, option, values);
    va_end(values);
    return result;
}
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    va_list values;
    va_start(values, info);
    void* out = va_arg(values, void*); // every item is read into the one place given
    va_end(values);
    return curl().easy_getinfo(handle, info, out);
}
const char* curl_easy_strerror(CURLcode code) {
    return curl().easy_strerror(code);
}
CURLM* curl_multi_init() {
    return curl().multi_init();
}
CURLMcode curl_multi_cleanup(CURLM* multi) {
    return curl().multi_cleanup(multi);
}
CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
    return curl().multi_add_handle(multi, handle);
}
CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
    return curl().multi_remove_handle(multi, handle);
}
CURLMcode curl_multi_assign(CURLM* multi, curl_socket_t socket, void* data) {
    return curl().multi_assign(multi, socket, data);
}
CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    return curl().multi_info_read(multi, left);
}
CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
    va_list values;
    va_start(values, option);
    const CURLMcode result = forwardOption(curl().multi_setopt, multi, option, values);
    va_end(values);
    return result;
}
CURLMcode curl_multi_socket_action(CURLM* multi, curl_socket_t socket, int mask, int* running) {
    return curl().multi_socket_action(multi, socket, mask, running);
}
curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return curl().slist_append(list, text);
}
void curl_slist_free_all(curl_slist* list) {
    curl().slist_free_all(list);
}

} // extern "C"

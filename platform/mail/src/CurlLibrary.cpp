/*
 * Loads libcurl at run time and hands out one table of its functions for the whole process. The
 * first call to CurlLibrary() runs OpenCurl(), which resolves the entry points and then runs
 * libcurl's global initialisation; later calls return the same pointer. Any failure is logged and
 * gives null, so callers must check for it.
 */
#include "mail/CurlLibrary.h"

#include <QLoggingCategory>
#include <dlfcn.h>

namespace {

Q_LOGGING_CATEGORY(lcCurl, "vorna.mail")

constexpr const char* CurlLibraryFile = "libcurl.so.4";

template <class Proc> bool Resolve(void* library, const char* name, Proc& entry) {
    entry = reinterpret_cast<Proc>(::dlsym(library, name));
    if (!entry) qCWarning(lcCurl, "%s has no entry point %s", CurlLibraryFile, name);
    return entry != nullptr;
}

const TCurlLibrary* OpenCurl() {
    // Never closed: libcurl's global state lives as long as the process.
    void* library = ::dlopen(CurlLibraryFile, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) {
        const char* error = ::dlerror();
        qCWarning(lcCurl, "%s could not be opened: %s", CurlLibraryFile, error ? error : "not found");
        return nullptr;
    }
    static TCurlLibrary curl;
    decltype(&::curl_global_init) globalInit = nullptr;
    // The chain stops at the first missing name, so the log shows one name even if several are
    // missing.
    const bool resolved =
        Resolve(library, "curl_global_init", globalInit) && Resolve(library, "curl_easy_init", curl.easy_init) &&
        Resolve(library, "curl_easy_cleanup", curl.easy_cleanup) &&
        Resolve(library, "curl_easy_reset", curl.easy_reset) &&
        Resolve(library, "curl_easy_setopt", curl.easy_setopt) &&
        Resolve(library, "curl_easy_perform", curl.easy_perform) &&
        Resolve(library, "curl_easy_strerror", curl.easy_strerror) &&
        Resolve(library, "curl_slist_append", curl.slist_append) &&
        Resolve(library, "curl_slist_free_all", curl.slist_free_all);
    if (!resolved) return nullptr;
    // Has to succeed before easy_init is used. easy_strerror is already resolved here, so a
    // failure can be put in words.
    if (const CURLcode code = globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        qCWarning(lcCurl, "libcurl: %s", curl.easy_strerror(code));
        return nullptr;
    }
    return &curl;
}

} // namespace

const TCurlLibrary* CurlLibrary() {
    // Initialised once even when threads race here. A null result is kept too: a failed load is
    // not tried again.
    static const TCurlLibrary* const curl = OpenCurl();
    return curl;
}

#pragma once
// libcurl, opened at the first mail sent or server checked rather than with the program: a
// console that sends no mail at start would otherwise load libcurl's own libraries (TLS, SSH,
// LDAP, IDN, HTTP/2...) on every start. Opened once, set up once (curl_global_init), and kept
// for the process.

#include <curl/curl.h>

struct TCurlLibrary {
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_reset) easy_reset = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// The library's entry points, set up; nullptr (and the reason logged) when libcurl cannot be
// opened, lacks an entry point or fails to set up. Thread-safe.
const TCurlLibrary* CurlLibrary();

#pragma once
// libcurl, loaded when the first backend client starts instead of at launch: a game with no
// backend address never maps it, nor the two dozen libraries it brings (TLS, Kerberos, LDAP,
// SSH), which would cost every launch milliseconds and megabytes.
#include <curl/curl.h>

#include <string>

namespace gx {

struct CurlLibrary {
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
};

// The library, loaded and globally initialised once for the process and kept until it ends;
// nullptr when it cannot be, with the reason in `error` (the same reason on every later call).
const CurlLibrary* curl_library(std::string& error);

}  // namespace gx

/*
 * Loads libcurl at run time and fills a table of its functions, once per process. The first call
 * to curl_library() runs load(), which opens the library, looks up each function and then
 * initialises libcurl; later calls get the stored outcome, good or bad.
 */
#include "runtime/host/curl_library.h"

#include <mutex>

#include "runtime/host/shared_library.h"

namespace gx {

namespace {

// The table is handed out only when ok is set; after a failure some of its pointers may be null.
struct Loaded {
    CurlLibrary lib;
    bool ok = false;
    std::string error;
};

template <class F>
bool find(void* handle, const char* name, F& out, std::string& error) {
    const bool found = find_function(handle, name, out);
    // Only the first missing function is named; later misses leave the message alone.
    if (!found && error.empty()) error = std::string("libcurl has no ") + name;
    return found;
}

Loaded load() {
    Loaded l;
    std::string why;
    void* handle = open_library({"libcurl.so.4", "libcurl.so"}, why);
    if (!handle) {
        l.error = "cannot load libcurl: " + why;
        return l;
    }
    CurlLibrary& c = l.lib;
    decltype(&::curl_global_init) global_init = nullptr;
    bool all = find(handle, "curl_global_init", global_init, l.error);
    // &= does not short-circuit, so the remaining lookups still run after a miss.
    all &= find(handle, "curl_easy_init", c.easy_init, l.error);
    all &= find(handle, "curl_easy_setopt", c.easy_setopt, l.error);
    all &= find(handle, "curl_easy_getinfo", c.easy_getinfo, l.error);
    all &= find(handle, "curl_easy_cleanup", c.easy_cleanup, l.error);
    all &= find(handle, "curl_easy_strerror", c.easy_strerror, l.error);
    all &= find(handle, "curl_slist_append", c.slist_append, l.error);
    all &= find(handle, "curl_slist_free_all", c.slist_free_all, l.error);
    all &= find(handle, "curl_multi_init", c.multi_init, l.error);
    all &= find(handle, "curl_multi_add_handle", c.multi_add_handle, l.error);
    all &= find(handle, "curl_multi_remove_handle", c.multi_remove_handle, l.error);
    all &= find(handle, "curl_multi_perform", c.multi_perform, l.error);
    all &= find(handle, "curl_multi_poll", c.multi_poll, l.error);
    all &= find(handle, "curl_multi_wakeup", c.multi_wakeup, l.error);
    all &= find(handle, "curl_multi_info_read", c.multi_info_read, l.error);
    all &= find(handle, "curl_multi_cleanup", c.multi_cleanup, l.error);
    if (!all) return l;  // too old a libcurl: the handle stays, as a loaded library does
    // Comes after the check of all lookups, because both this call and its error text go through
    // pointers just found.
    if (CURLcode rc = global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
        l.error = std::string("libcurl did not start: ") + c.easy_strerror(rc);
        return l;
    }
    l.ok = true;
    return l;
}

}  // namespace

const CurlLibrary* curl_library(std::string& error) {
    static std::once_flag once;
    static Loaded loaded;
    // Threads arriving during the first load wait for it to end. Nothing changes `loaded`
    // afterwards, so it is read without a lock.
    std::call_once(once, [] { loaded = load(); });
    if (!loaded.ok) {
        // `error` is written only on failure; on success it keeps what the caller had in it.
        error = loaded.error;
        return nullptr;
    }
    return &loaded.lib;
}

}  // namespace gx

/*
 * Joins the desktop's ParseClient to the browser: the constructor hands it FetchQueue's maker for
 * sending, and page_backend_overrides reads the page's settings into the overrides that it takes.
 */
#include "runtime/web/fetch_parse_client.h"

#include <emscripten.h>

#include "runtime/web/fetch_queue.h"

namespace gx::web {

namespace {

// clang-format off
// One of the page's backend settings (Module.backendSettings, from backend.json), or -1 when it
// was not given.
EM_JS(int, page_backend_setting, (const char* name, char* out, int size), {
    var settings = Module["backendSettings"];
    var key = UTF8ToString(name);
    if (!settings || typeof settings[key] !== "string") return -1;
    stringToUTF8(settings[key], out, size);
    return lengthBytesUTF8(settings[key]);
});
// clang-format on

std::optional<std::string> setting(const char* name) {
    char value[512];
    const int n = page_backend_setting(name, value, sizeof value);
    // The script returns the full length in bytes without the terminator, so a cut value shows
    // itself: 511 bytes fit, 512 count as not given. An empty string has length 0 and does count
    // as given.
    if (n < 0 || n >= static_cast<int>(sizeof value)) return std::nullopt;
    return std::string(value, static_cast<std::size_t>(n));
}

}  // namespace

FetchParseClient::FetchParseClient(std::string base_url, ParseOverrides overrides, DebugLog& log,
                                   BackendSessionStore* session)
    : ParseClient(std::move(base_url), std::move(overrides), log, session, ParseLimits{},
                  FetchQueue::maker()) {}

// Each setting is read on its own, so a page may give a url without an appId; one that is absent,
// not a string or too long stays nullopt.
ParseOverrides page_backend_overrides() {
    ParseOverrides o;
    o.names.url_variable = "backend.json's url";
    o.names.app_id_variable = "backend.json's appId";
    o.names.js_key_variable = "backend.json's jsKey";
    o.names.rest_key_variable = "backend.json's restKey";
    o.url = setting("url");
    o.app_id = setting("appId");
    o.js_key = setting("jsKey");
    o.rest_key = setting("restKey");
    return o;
}

}  // namespace gx::web

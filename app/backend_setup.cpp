/*
 * Names the settings the backend is configured by and, except under Emscripten, makes the
 * leaderboard client, or null when it cannot be had.
 */
#include "app/backend_setup.h"

#ifndef __EMSCRIPTEN__
#include "runtime/host/http_queue.h"
#endif

namespace gx::app {

ParseSettingNames parse_setting_names() {
    ParseSettingNames n;
    n.url_variable = "GORLAX_PARSE_URL";
    n.app_id_variable = "GORLAX_PARSE_APP_ID";
    n.js_key_variable = "GORLAX_PARSE_JS_KEY";
    n.rest_key_variable = "GORLAX_PARSE_REST_KEY";
    // Three build settings against four variables: the JS key has no build setting named here.
    n.url_setting = "GORLAX_BACKEND_URL";
    n.app_id_setting = "GORLAX_BACKEND_APP_ID";
    n.rest_key_setting = "GORLAX_BACKEND_REST_KEY";
    return n;
}

#ifndef __EMSCRIPTEN__
// Null is an ordinary result: a disabled backend or unusable key gives it without a log line,
// before any HTTP queue is made.
std::unique_ptr<ParseLeaderboard> make_leaderboard(bool backend_enabled, bool secure,
                                                   LeaderboardEndpoint endpoint, DebugLog& log,
                                                   LeaderboardAccountStore& account) {
    // The statistics client has said why it does not send, if it does not.
    if (!backend_enabled || !parse_key_usable(endpoint.app_id) ||
        !parse_key_usable(endpoint.rest_key))
        return nullptr;
    std::string why;
    std::unique_ptr<HttpSender> http = make_http_queue(secure, HttpLimits{}, why);
    // Unlike the checks above, this failure is logged, with the reason left in `why`.
    if (!http) {
        log.line("leaderboard: " + why + "; no leaderboard");
        return nullptr;
    }
    return std::make_unique<ParseLeaderboard>(std::move(http), std::move(endpoint), log, &account);
}
#endif

}  // namespace gx::app

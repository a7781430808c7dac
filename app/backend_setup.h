#pragma once
// What gorlax calls the backend's settings: the environment variables that replace the build
// settings at start; and the leaderboard client on the same backend.
#include <memory>

#include "runtime/host/parse_leaderboard.h"
#include "runtime/host/parse_settings.h"

namespace gx::app {

// GORLAX_PARSE_URL, GORLAX_PARSE_APP_ID, GORLAX_PARSE_JS_KEY and GORLAX_PARSE_REST_KEY over
// GORLAX_BACKEND_URL, GORLAX_BACKEND_APP_ID and GORLAX_BACKEND_REST_KEY.
ParseSettingNames parse_setting_names();

#ifndef __EMSCRIPTEN__
// The desktop's leaderboard client when the statistics client sends (`backend_enabled`) and
// the keys can be sent; else null, with a line in the log when that is not plain.
std::unique_ptr<ParseLeaderboard> make_leaderboard(bool backend_enabled, bool secure,
                                                   LeaderboardEndpoint endpoint, DebugLog& log,
                                                   LeaderboardAccountStore& account);
#endif

}  // namespace gx::app

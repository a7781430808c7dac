#pragma once
// What gorlax calls the backend's settings: the environment variables that replace the build
// settings at start. (The desktop's leaderboard client on the same backend is made in main.cpp,
// with the libcurl worker that only a build with the window has.)
#include "runtime/host/parse_settings.h"

namespace gx::app {

// GORLAX_PARSE_URL, GORLAX_PARSE_APP_ID, GORLAX_PARSE_JS_KEY and GORLAX_PARSE_REST_KEY over
// GORLAX_BACKEND_URL, GORLAX_BACKEND_APP_ID and GORLAX_BACKEND_REST_KEY.
ParseSettingNames parse_setting_names();

}  // namespace gx::app

/*
 * Names the environment variables and build settings that the backend's address and keys come
 * from; the JS key gets only a variable here.
 */
#include "app/backend_setup.h"

namespace gx::app {

ParseSettingNames parse_setting_names() {
    ParseSettingNames n;
    n.url_variable = "GORLAX_PARSE_URL";
    n.app_id_variable = "GORLAX_PARSE_APP_ID";
    n.js_key_variable = "GORLAX_PARSE_JS_KEY";
    n.rest_key_variable = "GORLAX_PARSE_REST_KEY";
    n.url_setting = "GORLAX_BACKEND_URL";
    n.app_id_setting = "GORLAX_BACKEND_APP_ID";
    n.rest_key_setting = "GORLAX_BACKEND_REST_KEY";
    return n;
}

}  // namespace gx::app

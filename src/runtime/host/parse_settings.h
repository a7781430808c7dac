#pragma once
// Where the backend client sends its requests, and with which keys: the build settings, each
// replaced by its environment variable when that is set, so that a build can be pointed at
// another Parse Server (a local one for tests and for playing) without rebuilding.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace gx {

// What the application calls its settings: the environment variables that override, and the
// build settings they replace, for reading them and for naming them in messages.
struct ParseSettingNames {
    std::string url_variable = "the address variable";
    std::string app_id_variable = "the application id variable";
    std::string js_key_variable = "the browser key variable";
    std::string rest_key_variable = "the REST API key variable";
    std::string url_setting = "the build's address";
    std::string app_id_setting = "the build's application id";
    std::string rest_key_setting = "the build's REST API key";
};

// Values from the environment; a variable that is not set leaves its build setting in force.
struct ParseOverrides {
    std::optional<std::string> url;
    std::optional<std::string> app_id;
    std::optional<std::string> js_key;
    std::optional<std::string> rest_key;
    ParseSettingNames names;

    // Reads the four variables `names` gives through `get` (std::getenv by default).
    static ParseOverrides from_environment(
        const ParseSettingNames& names,
        const std::function<const char*(const char*)>& get = nullptr);
};

// True when `url` may be a base address: "https://host[:port][/path]", or "http://" for a
// host on this machine (127.0.0.1, [::1], localhost), since an http:// request would carry
// the REST key in clear text. No user part, query or fragment. `why` says what is wrong.
bool parse_url_allowed(std::string_view url, std::string& why);

// True for an application id or key that can travel in a request header: printable ASCII
// without spaces, at most 200 characters. The build settings hold 40 letters and digits; a
// self-hosted server may choose keys of its own.
bool parse_key_usable(std::string_view key);

}  // namespace gx

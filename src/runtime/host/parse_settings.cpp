/*
 * Reads the setting overrides from the environment and decides by text alone whether an address or
 * a key may be used. parse_url_allowed goes from left to right: the scheme, the authority up to
 * the first slash, the port, the path, and last the rule that keeps plain http to this machine.
 * The first step that fails writes its reason to `why` and ends the check, so one fault is
 * reported at a time.
 */
#include "runtime/host/parse_settings.h"

#include <cctype>
#include <cstdlib>

namespace gx {

namespace {

bool is_alnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// `lower` must already be in lower case, since only `text` is folded, and only its ASCII letters.
bool equals_lower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

bool starts_with_lower(std::string_view text, std::string_view lower) {
    return text.size() >= lower.size() && equals_lower(text.substr(0, lower.size()), lower);
}

}  // namespace

ParseOverrides ParseOverrides::from_environment(
    const ParseSettingNames& names, const std::function<const char*(const char*)>& get) {
    // An unset variable gives nothing, but one set to an empty text still counts as an override.
    // The value is copied at once because getenv's pointer may not outlive a change to the
    // environment.
    auto read = [&](const std::string& name) -> std::optional<std::string> {
        const char* value = get ? get(name.c_str()) : std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
    ParseOverrides o;
    o.names = names;
    o.url = read(names.url_variable);
    o.app_id = read(names.app_id_variable);
    o.js_key = read(names.js_key_variable);
    o.rest_key = read(names.rest_key_variable);
    return o;
}

namespace {

constexpr const char* kBadHost = "its host is not well formed";
constexpr const char* kBadPort = "its port is not a number from 1 to 65535";

// Splits "host[:port]" or "[v6]:port"; the host keeps its brackets. False with `why` set when
// the authority is not of either form.
bool split_authority(std::string_view authority, std::string_view& host, std::string_view& port,
                     std::string& why) {
    host = authority;
    port = {};
    std::string_view after;
    // An IPv6 address has colons of its own, so the brackets mark its end: "[::1]:8080" gives host
    // "[::1]" and port "8080".
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            why = kBadHost;
            return false;
        }
        host = authority.substr(0, close + 1);
        after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':') {
            why = kBadHost;
            return false;
        }
        for (char c : host.substr(1, host.size() - 2))
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) {
                why = kBadHost;
                return false;
            }
    } else {
        // The first colon splits, so a bare "::1" leaves an empty host and is refused below.
        std::size_t colon = authority.find(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            after = authority.substr(colon);
        }
        for (char c : host)
            if (!(is_alnum(c) || c == '.' || c == '-')) {
                why = kBadHost;
                return false;
            }
    }
    if (!after.empty()) {
        port = after.substr(1);
        // A colon with nothing after it is refused here, so that an empty `port` on success means
        // that none was given.
        if (port.empty()) {
            why = kBadPort;
            return false;
        }
    }
    if (host.empty() || host == "[]" || host.front() == '.' || host.front() == '-') {
        why = kBadHost;
        return false;
    }
    return true;
}

bool port_valid(std::string_view port) {
    long value = 0;
    for (char c : port) {
        // Testing the value before it grows keeps it at 655359 or less, so a long run of digits
        // cannot overflow.
        if (c < '0' || c > '9' || value > 65535) return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

bool path_valid(std::string_view path) {
    for (char c : path)
        if (!(is_alnum(c) || c == '/' || c == '.' || c == '_' || c == '~' || c == '-' || c == '%'))
            return false;
    return true;
}

}  // namespace

bool parse_url_allowed(std::string_view url, std::string& why) {
    bool secure = starts_with_lower(url, "https://");
    if (!secure && !starts_with_lower(url, "http://")) {
        why = "it is not an https:// address";
        return false;
    }
    std::string_view rest = url.substr(secure ? 8 : 7);
    // Without a slash `end` is npos and the whole rest is the authority. A '?' that comes before
    // any slash therefore lands in the host or port, and their checks refuse it.
    std::size_t end = rest.find('/');
    std::string_view authority = rest.substr(0, end);
    std::string_view path = end == std::string_view::npos ? std::string_view() : rest.substr(end);

    if (authority.find('@') != std::string_view::npos) {
        // "user:password@host" would put a password in the address, and so in every log.
        why = "it names a user (user@host)";
        return false;
    }
    std::string_view host, port;
    if (!split_authority(authority, host, port, why)) return false;
    if (!port.empty() && !port_valid(port)) {
        why = kBadPort;
        return false;
    }
    if (!path_valid(path)) {
        why = "its path may hold only letters, digits and / . _ ~ - % (no query or fragment)";
        return false;
    }
    if (!secure) {
        bool loopback = host == "127.0.0.1" || host == "[::1]" || equals_lower(host, "localhost");
        if (!loopback) {
            why = "it is not an https:// address (http:// only to 127.0.0.1, [::1] or localhost)";
            return false;
        }
    }
    return true;
}

bool parse_key_usable(std::string_view key) {
    if (key.empty() || key.size() > 200) return false;
    // Bytes above 127 fail either way: they are negative where char is signed and above '~' where
    // it is not.
    for (char c : key)
        if (c <= ' ' || c > '~') return false;
    return true;
}

}  // namespace gx

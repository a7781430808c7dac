#pragma once
// Outside text quoted in a message (a command-line value, a script line): cut when long, so a
// 50 MB line cannot flood the terminal, and with control characters shown as '?', so it cannot
// drive the terminal either.
#include <algorithm>
#include <string>
#include <string_view>

namespace gx::app {

inline std::string shown(std::string_view text, std::size_t max = 60) {
    std::string out;
    for (char c : text.substr(0, std::min(text.size(), max)))
        out += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
    if (text.size() > max) out += "... (" + std::to_string(text.size()) + " characters)";
    return out;
}

}  // namespace gx::app

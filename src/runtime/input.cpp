/*
 * Translates between text names and the Key and PadButton enums. Letters and digits are worked out
 * by offset and key names by index, so both directions depend on the order in which Key declares
 * its values. Pad buttons go through a table of pairs instead, free of any enum order.
 */
#include "runtime/input.h"

#include <cstring>

namespace gx {

Key key_from_name(const char* name) {
    if (std::strlen(name) == 1) {
        char c = name[0];
        // Needs A to Z consecutive in Key: 'c' gives A + 2, which is Key::C. Upper case lands on
        // the same key.
        if (c >= 'a' && c <= 'z') return static_cast<Key>(static_cast<int>(Key::A) + (c - 'a'));
        if (c >= 'A' && c <= 'Z') return static_cast<Key>(static_cast<int>(Key::A) + (c - 'A'));
        if (c >= '0' && c <= '9') return static_cast<Key>(static_cast<int>(Key::Num0) + (c - '0'));
    }
    if (std::strcmp(name, "space") == 0) return Key::Space;
    if (std::strcmp(name, "escape") == 0) return Key::Escape;
    if (std::strcmp(name, "enter") == 0) return Key::Enter;
    return Key::Count;
}

const char* key_name(Key key) {
    // Must follow Key's order entry for entry: Num0 has the value 26 and finds "0" after the 26
    // letters. Key::Count lies past the end and gives "?". The text "other" does not convert back,
    // as key_from_name answers it with Key::Count.
    static const char* const names[] = {
        "a", "b", "c", "d", "e", "f", "g", "h", "i",     "j",      "k",     "l",    "m", "n",
        "o", "p", "q", "r", "s", "t", "u", "v", "w",     "x",      "y",     "z",    "0", "1",
        "2", "3", "4", "5", "6", "7", "8", "9", "space", "escape", "enter", "other"};
    auto i = static_cast<std::size_t>(key);
    return i < sizeof names / sizeof names[0] ? names[i] : "?";
}

bool pad_button_from_name(const char* name, PadButton& out) {
    static const struct {
        const char* name;
        PadButton button;
    } kButtons[] = {
        {"a", PadButton::a},
        {"b", PadButton::b},
        {"x", PadButton::x},
        {"y", PadButton::y},
        {"back", PadButton::back},
        {"guide", PadButton::guide},
        {"start", PadButton::start},
        {"leftstick", PadButton::left_stick},
        {"rightstick", PadButton::right_stick},
        {"leftshoulder", PadButton::left_shoulder},
        {"rightshoulder", PadButton::right_shoulder},
        {"dpup", PadButton::dpad_up},
        {"dpdown", PadButton::dpad_down},
        {"dpleft", PadButton::dpad_left},
        {"dpright", PadButton::dpad_right},
        {"misc1", PadButton::misc},
        {"paddle1", PadButton::paddle},
        {"paddle2", PadButton::paddle},
        {"paddle3", PadButton::paddle},
        {"paddle4", PadButton::paddle},
        {"touchpad", PadButton::touchpad},
    };
    for (const auto& b : kButtons)
        if (std::strcmp(name, b.name) == 0) {
            out = b.button;
            return true;
        }
    // Written on failure too, so the caller's earlier value does not survive an unknown name.
    out = PadButton::other;
    return false;
}

}  // namespace gx

#include "runtime/input.h"

#include <cstring>

namespace gx {

Key key_from_name(const char* name) {
    if (std::strlen(name) == 1) {
        char c = name[0];
        if (c >= 'a' && c <= 'z') return static_cast<Key>(static_cast<int>(Key::A) + (c - 'a'));
        if (c >= 'A' && c <= 'Z') return static_cast<Key>(static_cast<int>(Key::A) + (c - 'A'));
        if (c >= '0' && c <= '9') return static_cast<Key>(static_cast<int>(Key::Num0) + (c - '0'));
    }
    if (std::strcmp(name, "space") == 0) return Key::Space;
    if (std::strcmp(name, "escape") == 0) return Key::Escape;
    if (std::strcmp(name, "enter") == 0) return Key::Enter;
    return Key::Count;
}

}  // namespace gx

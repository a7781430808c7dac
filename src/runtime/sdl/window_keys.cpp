/*
 * Sorts each key event into a fullscreen toggle, up to two game keys or nothing, with alt_held_
 * carrying a pending Alt from one down() to the next down() or up().
 */
#include "runtime/sdl/window_keys.h"

#include <SDL.h>

#include "runtime/sdl/window.h"

namespace gx::sdl {

namespace {

bool is_alt(std::int32_t k) {
    return k == SDLK_LALT || k == SDLK_RALT;
}

bool is_enter(std::int32_t k) {
    return k == SDLK_RETURN || k == SDLK_RETURN2 || k == SDLK_KP_ENTER;
}

}  // namespace

KeyAction WindowKeys::down(std::int32_t k, std::uint16_t mod, bool repeat) {
    KeyAction a;
    if (repeat) return a;
    if (k == SDLK_F11) {
        a.toggle_fullscreen = true;
        return a;
    }
    if (is_enter(k) && (mod & KMOD_ALT)) {
        // Dropping the pending Alt here keeps its later release in up() from giving the game a
        // key.
        alt_held_ = false;
        a.toggle_fullscreen = true;
        return a;
    }
    if (is_alt(k)) {
        alt_held_ = true;
        return a;
    }
    // Alt with anything but Enter: the Alt press was a key press after all, and comes first.
    if (alt_held_) {
        alt_held_ = false;
        a.keys[a.game_keys++] = Key::Other;
    }
    // Alt then A fills both slots: Key::Other first, then map_key(A).
    a.keys[a.game_keys++] = map_key(k);
    return a;
}

KeyAction WindowKeys::up(std::int32_t k) {
    KeyAction a;
    if (is_alt(k) && alt_held_) {
        alt_held_ = false;
        a.keys[a.game_keys++] = Key::Other;
    }
    return a;
}

}  // namespace gx::sdl

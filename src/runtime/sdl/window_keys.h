#pragma once
// Which key presses belong to the window and which to the game. F11 and Alt+Enter toggle
// fullscreen, as a window manager's keys would, and are never taps. Alt alone is held back until
// it is released or combined, so that the Alt of Alt+Enter taps nothing either.
#include <cstdint>

#include "runtime/input.h"

namespace gx::sdl {

struct KeyAction {
    bool toggle_fullscreen = false;
    int game_keys = 0;  // how many of `keys` go to the game, in order
    Key keys[2] = {Key::Other, Key::Other};
};

class WindowKeys {
public:
    // SDL key codes and modifier bits. Repeats are not presses and give nothing.
    KeyAction down(std::int32_t sdl_keycode, std::uint16_t sdl_mod, bool repeat);
    KeyAction up(std::int32_t sdl_keycode);
    // Forgets a held Alt (focus lost: its release may never come here).
    void reset() { alt_held_ = false; }

private:
    bool alt_held_ = false;  // an Alt press not yet given to the game
};

}  // namespace gx::sdl

#pragma once
// The desktop window: frames paced at the game's current rate, pointer and keys mapped into the
// world, the modal number prompt, clipboard and screenshots.
#include <cstdint>
#include <functional>

#include "runtime/desktop/desktop_system.h"
#include "runtime/draw_list.h"
#include "runtime/game.h"
#include "runtime/input.h"
#include "runtime/loop_hooks.h"
#include "runtime/sdl/frame_pacer.h"
#include "runtime/sdl/prompt.h"

namespace gx::sdl {

using WindowHooks = LoopHooks;

// Runs the game in a window until it is closed or the game asks to quit. Returns 0; 1 when no
// window could be made.
int run_window(Game& game, DesktopSystem& system, const WindowHooks& hooks);

// The window is the port's size: the game's wished window size times this.
inline constexpr double kWindowScale = 1.2;

// A window size that fits in the usable part of the display, shrunk with its aspect kept when
// the wished size is larger (a 922 px tall window on a 768 px laptop screen).
void fit_window_to_display(double wish_w, double wish_h, int usable_w, int usable_h, int& w,
                           int& h);

// A window point (in window coordinates, which differ from output pixels on high-density
// screens) -> world, through the letterbox and the view as last drawn.
void window_point_to_world(const ViewRect& view, int window_w, int window_h, int out_w, int out_h,
                           double px, double py, double& wx, double& wy);

// SDL key code -> the game's key; anything it has no name for is Key::Other.
Key map_key(std::int32_t sdl_keycode);

}  // namespace gx::sdl

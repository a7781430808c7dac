#pragma once
// The desktop window: frames paced at the game's current rate, pointer and keys mapped into the
// world, the modal number prompt, clipboard and screenshots.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/draw_list.h"
#include "runtime/game.h"
#include "runtime/input.h"
#include "runtime/recording.h"

namespace gx::sdl {

class Renderer;

struct WindowHooks {
    std::function<void(Game&)> before_frame;  // right before each game frame
    std::function<void(Game&)> after_frame;   // right after it, before it's drawn
};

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

// Decides when game frames are due, from elapsed wall-clock time. Frames come at the current
// rate on average; a long stall (a dragged window, a debugger) drops the backlog instead of
// replaying it, and no tick runs more than a few frames, so a slow machine slows the game down
// rather than spiralling.
class FramePacer {
public:
    static constexpr int kMaxFramesPerTick = 4;
    static constexpr double kStallSeconds = 0.25;

    // Starts a tick: `seconds` of wall-clock time since the previous one.
    void advance(double seconds, double fps);
    // True when another frame is due in this tick; it is then counted as run.
    bool take_frame(double fps);
    // Time until the next frame is due.
    double seconds_until_due(double fps) const;
    // Forgets all time owed (after a prompt: the game was paused, not late).
    void reset();

    // Rates outside what a frame loop can mean are clamped into [1, 1000]; no rate at all is 60.
    static double period(double fps);

private:
    double owed_ = 0;  // seconds of game time not yet run
    int this_tick_ = 0;
};

// The text field of the modal prompt: a whole number, optionally negative. It opens holding the
// default, selected, so typing replaces it and Enter takes it as it is.
class PromptField {
public:
    static constexpr std::size_t kMaxDigits = 9;

    void open(double default_value);
    // Keeps digits, and a minus only as the first character; ignores everything else.
    void type(std::string_view chars);
    void backspace();
    const std::string& text() const { return text_; }
    bool selected() const { return selected_; }
    // Nothing usable typed (empty, or a lone minus): nullopt, which answers with the default.
    std::optional<double> value() const;

private:
    std::string text_;
    bool selected_ = false;
};

// Appends the prompt, in port pixels over the whole port, to a frame's draw list.
void add_prompt_overlay(DrawList& list, const std::string& title, const PromptField& field,
                        bool caret_visible, Renderer& renderer);

}  // namespace gx::sdl

#pragma once
// The desktop window: frames paced at the game's current rate, pointer, keys and game
// controllers mapped into the world, the modal number prompt, fullscreen, the pause while the
// window is away, clipboard and screenshots.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "runtime/draw_list.h"
#include "runtime/game.h"
#include "runtime/host/board_screens.h"
#include "runtime/host/host_system.h"
#include "runtime/input.h"
#include "runtime/loop_hooks.h"
#include "runtime/sdl/frame_pacer.h"
#include "runtime/sdl/prompt.h"
#include "runtime/sprites.h"

struct SDL_Renderer;
struct SDL_Window;

namespace gx::sdl {

// How the window sits among its surroundings.
struct WindowPlace {
    // The surroundings give the window its size (a web page lays out its canvas): the game's
    // wishes to resize or centre the window are left to them. Such a host also answers prompts
    // itself (the window's own dialog waits inside the frame, which a web page cannot), and
    // keeps fullscreen and focus to itself.
    bool sized_by_host = false;
    // The window holds the port at the port's own pixels (the size of a screenshot), whatever the
    // density of the screen, and its host scales that picture to its layout in one step (a web
    // page's canvas, scaled by the browser): drawing costs the same on any screen.
    bool port_pixels = false;
    bool fullscreen = false;                  // open in desktop fullscreen
    std::function<void(bool)> on_fullscreen;  // the player turned fullscreen on or off
    const Image* icon = nullptr;              // the window's icon
    std::function<void()> on_first_frame;     // right after the first picture is up
    std::string title;                        // the window's title, the game's name
    // The leaderboard's screens, drawn over the paused game while one is up; null: none.
    LeaderboardScreens* screens = nullptr;
    // The host shows a name field of its own over the window (a web page's), so the window
    // only dims the game under it.
    bool host_enters_names = false;
};

class OpenWindow;
class WindowSession;

// Runs the game in a window until it is closed or the game asks to quit: in `made` when given
// (see OpenWindow::create), else in a new one. Returns 0; 1 when no window could be made.
int run_window(Game& game, HostSystem& system, const LoopHooks& hooks,
               const WindowPlace& options = {}, std::unique_ptr<OpenWindow> made = nullptr);

// A window whose loop its host drives, one pass at a time: a web page runs one step on each of
// its animation frames. run_window is open() and then step() until it returns false.
class OpenWindow {
public:
    // Null (with a line on standard error) when no window could be made.
    static std::unique_ptr<OpenWindow> open(Game& game, HostSystem& system, const LoopHooks& hooks,
                                            const WindowPlace& place = {});
    // The first half of open(): the video system, a hidden window and its renderer, before
    // the game exists. Starting the graphics driver is most of a launch, so a caller can draw
    // the art and set the game up meanwhile, then hand the game to show() or run_window.
    static std::unique_ptr<OpenWindow> create(const WindowPlace& place = {});
    // The second half: sized for the screen and the game, shown, and running `game`.
    void show(Game& game, HostSystem& system, const LoopHooks& hooks,
              const WindowPlace& place = {});
    ~OpenWindow();
    OpenWindow(const OpenWindow&) = delete;
    OpenWindow& operator=(const OpenWindow&) = delete;

    // Handles the input that came in, runs the frames that are due and draws; never waits.
    // False once the window is closed or the game asks to quit.
    bool step();
    // The SDL renderer drawing into the window, for a host that reads back what it shows.
    SDL_Renderer* renderer() const { return sr_; }

private:
    friend int run_window(Game&, HostSystem&, const LoopHooks&, const WindowPlace&,
                          std::unique_ptr<OpenWindow>);
    OpenWindow() = default;
    SDL_Window* win_ = nullptr;
    SDL_Renderer* sr_ = nullptr;
    std::unique_ptr<WindowSession> session_;
};

// What the window knows of the screen it opens on. Sizes in the units of window sizes (points
// where the system scales windows itself, pixels elsewhere).
struct DisplayInfo {
    int usable_w = 0, usable_h = 0;  // the screen without panels and docks; 0: unknown
    double dpi = 0;                  // 0: unknown
    double pixels_per_point = 1;     // >1 where the system already scales windows
    int screen_h = 0;                // the whole screen's height; 0: unknown
};

// How many times the wished size the window opens at: the screen's density against the usual
// 96 dpi, less what the system scales by itself, in quarter steps, never below 1. A screen that
// does not tell its density (many X servers) is taken as 96 dpi at 1080 lines, denser as it has
// more: a 2160-line screen opens the window twice as large.
double window_scale(const DisplayInfo& display);

// The window's opening size: the wished size (432 x 768) at the screen's scale, shrunk with its
// aspect kept to fit the usable area.
void window_size_for(double wish_w, double wish_h, const DisplayInfo& display, int& w, int& h);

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
// SDL game controller button -> the game's.
PadButton map_pad_button(int sdl_button);

}  // namespace gx::sdl

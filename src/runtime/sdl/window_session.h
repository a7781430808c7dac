#pragma once
// One open window running one game: what the frame loop, the event pump and the prompt share.
// Private to the window.
#include <SDL.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/sdl/board_screen.h"
#include "runtime/sdl/kept_output.h"
#include "runtime/sdl/renderer.h"
#include "runtime/sdl/window.h"
#include "runtime/sdl/window_keys.h"

namespace gx::sdl {

class WindowSession {
public:
    WindowSession(Game& game, HostSystem& system, const LoopHooks& hooks, SDL_Window* win,
                  SDL_Renderer* sr, const WindowPlace& place);
    ~WindowSession();
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    // Until the window is closed or the game asks to quit.
    void run();
    // One pass of run(), without its waits: false once the window is closed or the game asks to
    // quit.
    bool step();

private:
    // The event pump (events.cpp).
    void handle(const SDL_Event& e);
    void pointer(const SDL_Event& e);
    void prompt_key(SDL_Keycode k);
    void key_down(const SDL_KeyboardEvent& k);
    void controller(const SDL_Event& e);
    void window_event(const SDL_WindowEvent& e);

    void render(const DrawList& list);
    void to_world(double px, double py, double& wx, double& wy);
    // The modal prompt, inside the frame that asked: shows the last whole frame under the
    // dialog until the player answers; nullopt when cancelled.
    std::optional<double> ask(const PromptRequest& request);
    // Runs the frames that are due and draws; false when the game asks to quit.
    bool run_due_frames();
    // The leaderboard's screen that is up, or none.
    LeaderboardScreens::Screen service_screen();
    // Draws the screen that is up over the last frame, until it closes.
    void show_service_screen(LeaderboardScreens::Screen screen);
    // What a press does while a screen is up.
    void screen_key(SDL_Keycode k);
    void screen_tap();
    // Away: the last frame with the hint over it, until the window comes back.
    void show_paused();
    void set_away(bool away);
    void toggle_fullscreen();
    void apply_window();
    void settle_windowed();
    void restart_clock();

    Game& game_;
    HostSystem& system_;
    const LoopHooks& hooks_;
    SDL_Window* win_;
    SDL_Renderer* sr_;
    std::function<void(const std::string&)> prev_clipboard_, prev_capture_;
    Prompter prev_prompter_;
    std::vector<std::string> captures_;
    std::map<SDL_JoystickID, SDL_GameController*> pads_;
    Renderer renderer_;
    KeptOutput kept_output_;
    FramePacer pacer_;
    PromptField field_;
    NameField name_field_;
    LeaderboardScreens::Screen shown_screen_ = LeaderboardScreens::Screen::none;
    int shown_revision_ = -1;
    bool shown_caret_ = false;
    WindowKeys keys_;
    std::optional<double> answer_;
    const WindowPlace place_;
    bool prompting_ = false, quit_ = false, need_render_ = true, away_ = false;
    bool fullscreen_ = false;
    // Where the window stood before it went fullscreen (none when it started so); whether it is
    // still to be put back there after leaving fullscreen, and until about when.
    std::optional<SDL_Point> windowed_at_;
    bool settling_ = false;
    Uint64 settle_by_ = 0;
    bool controllers_ = false;  // the game controller subsystem is on
    // What the last step leaves run() to wait for: input for the prompt, or the next frame.
    bool wait_for_input_ = false;
    double idle_seconds_ = 0;
    double wish_w_, wish_h_;
    int seen_revision_, seen_centre_;
    const double freq_;
    Uint64 last_;
};

}  // namespace gx::sdl

#pragma once
// One open window running one game: what the frame loop, the event pump and the prompt share.
// Private to the window.
#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/sdl/renderer.h"
#include "runtime/sdl/window.h"

namespace gx::sdl {

class WindowSession {
public:
    WindowSession(Game& game, DesktopSystem& system, const WindowHooks& hooks, SDL_Window* win,
                  SDL_Renderer* sr, WindowPlace place);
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

    void render(const DrawList& list);
    void to_world(double px, double py, double& wx, double& wy);
    void sync_prompt();
    void end_prompt(std::optional<double> answer);
    // Draws the prompt while one is open; false when there is none.
    bool show_prompt();
    // Runs the frames that are due and draws; false when the game asks to quit.
    bool run_due_frames();
    void apply_window();

    Game& game_;
    DesktopSystem& system_;
    const WindowHooks& hooks_;
    SDL_Window* win_;
    SDL_Renderer* sr_;
    std::function<void(const std::string&)> prev_clipboard_, prev_capture_;
    std::vector<std::string> captures_;
    Renderer renderer_;
    FramePacer pacer_;
    PromptField field_;
    const WindowPlace place_;
    bool prompting_ = false, quit_ = false, need_render_ = true;
    // What the last step leaves run() to wait for: input for the prompt, or the next frame.
    bool wait_for_input_ = false;
    double idle_seconds_ = 0;
    double wish_w_, wish_h_;
    int seen_revision_, seen_centre_;
    const double freq_;
    Uint64 last_;
};

}  // namespace gx::sdl

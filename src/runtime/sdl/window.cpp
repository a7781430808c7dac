#include "runtime/sdl/window.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "runtime/sdl/renderer.h"
#include "runtime/sdl/window_session.h"

namespace gx::sdl {

// ---- sizes and mapping -------------------------------------------------------------------------

void fit_window_to_display(double wish_w, double wish_h, int usable_w, int usable_h, int& w,
                           int& h) {
    double ww = std::isfinite(wish_w) && wish_w >= 1 ? wish_w : 1;
    double wh = std::isfinite(wish_h) && wish_h >= 1 ? wish_h : 1;
    // Leave room for the title bar and borders, which the usable area still includes.
    double room_w = usable_w * 0.95, room_h = usable_h * 0.9;
    if (usable_w > 0 && usable_h > 0 && (ww > room_w || wh > room_h)) {
        double s = std::min(room_w / ww, room_h / wh);
        ww *= s;
        wh *= s;
    }
    w = std::max(1, static_cast<int>(std::lround(ww)));
    h = std::max(1, static_cast<int>(std::lround(wh)));
}

void window_point_to_world(const ViewRect& view, int window_w, int window_h, int out_w, int out_h,
                           double px, double py, double& wx, double& wy) {
    double ox = window_w > 0 ? px * out_w / window_w : px;
    double oy = window_h > 0 ? py * out_h / window_h : py;
    output_to_world(view, fit_port(view.port_w, view.port_h, out_w, out_h), ox, oy, wx, wy);
}

// ---- the window ------------------------------------------------------------------------------

namespace {

struct Usable {
    int w = 0, h = 0;
};

Usable usable_bounds(SDL_Window* win) {
    int display = win ? std::max(0, SDL_GetWindowDisplayIndex(win)) : 0;
    SDL_Rect r{};
    if (SDL_GetDisplayUsableBounds(display, &r) != 0) return {};
    return {r.w, r.h};
}

bool save_port_png(SDL_Renderer* r, const PortFit& fit, const std::string& path) {
    if (fit.w <= 0 || fit.h <= 0) return false;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, fit.w, fit.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    SDL_Rect rc{fit.x, fit.y, fit.w, fit.h};
    bool ok = SDL_RenderReadPixels(r, &rc, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0;
    if (ok) {
        IMG_Init(IMG_INIT_PNG);
        ok = IMG_SavePNG(s, path.c_str()) == 0;
    }
    if (!ok) std::fprintf(stderr, "window: screenshot %s: %s\n", path.c_str(), SDL_GetError());
    SDL_FreeSurface(s);
    return ok;
}

void set_dpi_hints() {
    // Window sizes in points and the drawing in pixels, on Windows as on macOS, so the window
    // has the same size on any screen and the art is drawn at the screen's full density.
#ifdef SDL_HINT_WINDOWS_DPI_AWARENESS
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
#endif
#ifdef SDL_HINT_WINDOWS_DPI_SCALING
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "1");
#endif
}

// The device screen, unless a simulated one was asked for.
void find_display_size(DesktopSystem& system) {
    if (system.display_w > 0 && system.display_h > 0) return;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        system.display_w = mode.w;
        system.display_h = mode.h;
    } else {
        system.display_w = 1920;
        system.display_h = 1080;
    }
}

SDL_Window* create_window(const WindowState& ws, WindowPlace place) {
    int w = 0, h = 0;
    Usable usable = usable_bounds(nullptr);
    fit_window_to_display(ws.width * kWindowScale, ws.height * kWindowScale, usable.w, usable.h, w,
                          h);
    // A size the host's layout cannot already have, so that SDL takes the host's size instead
    // (in a web page: the canvas's laid-out size, at the screen's pixel density).
    if (place.sized_by_host) w = h = 1;
    SDL_Window* win = SDL_CreateWindow("Gorlax", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                                       h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!win) std::fprintf(stderr, "window: %s\n", SDL_GetError());
    return win;
}

SDL_Renderer* create_renderer(SDL_Window* win) {
    // No vsync: the game's rate is its own (and rises during long runs), so frames are paced by
    // our clock, not the display's.
    SDL_Renderer* sr = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED);
    if (!sr) sr = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    if (!sr) std::fprintf(stderr, "window: renderer: %s\n", SDL_GetError());
    return sr;
}

}  // namespace

// ---- the session -----------------------------------------------------------------------------

WindowSession::WindowSession(Game& game, DesktopSystem& system, const WindowHooks& hooks,
                             SDL_Window* win, SDL_Renderer* sr, WindowPlace place)
    : game_(game),
      system_(system),
      hooks_(hooks),
      win_(win),
      sr_(sr),
      prev_clipboard_(system.on_clipboard),
      prev_capture_(system.on_capture),
      // The game outlives the window, so the renderer may borrow its registry.
      renderer_(sr, std::shared_ptr<const SpriteRegistry>(std::shared_ptr<const SpriteRegistry>(),
                                                          &game.sprites())),
      wish_w_(game.window().width),
      wish_h_(game.window().height),
      seen_revision_(game.window().revision),
      seen_centre_(game.window().centre_requests),
      place_(place),
      freq_(static_cast<double>(SDL_GetPerformanceFrequency())),
      last_(SDL_GetPerformanceCounter()) {
    system.on_clipboard = [](const std::string& t) { SDL_SetClipboardText(t.c_str()); };
    system.on_capture = [this](const std::string& path) { captures_.push_back(path); };
}

WindowSession::~WindowSession() {
    system_.on_clipboard = prev_clipboard_;
    system_.on_capture = prev_capture_;
}

void WindowSession::render(const DrawList& list) {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(sr_, &ow, &oh);
    renderer_.draw(list, ow, oh);
    // Read back before presenting: the back buffer is undefined afterwards.
    for (const std::string& path : captures_) save_port_png(sr_, renderer_.last_fit(), path);
    captures_.clear();
    SDL_RenderPresent(sr_);
}

void WindowSession::to_world(double px, double py, double& wx, double& wy) {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(win_, &ww, &wh);
    SDL_GetRendererOutputSize(sr_, &ow, &oh);
    // Mapped through the view the player was looking at when they pressed.
    window_point_to_world(game_.draw_list().view, ww, wh, ow, oh, px, py, wx, wy);
}

void WindowSession::sync_prompt() {
    if (prompting_ && !game_.pending_prompt()) {
        prompting_ = false;
        SDL_StopTextInput();
    }
    // Opened before polling, so nothing typed for the prompt leaks into the game.
    if (game_.pending_prompt() && !prompting_) {
        prompting_ = true;
        field_.open(game_.pending_prompt()->default_value);
        SDL_StartTextInput();
    }
}

void WindowSession::end_prompt(std::optional<double> answer) {
    prompting_ = false;
    SDL_StopTextInput();
    game_.answer_prompt(answer);
    pacer_.reset();
    last_ = SDL_GetPerformanceCounter();
    need_render_ = true;
}

bool WindowSession::show_prompt() {
    const auto& p = game_.pending_prompt();
    if (!p) return false;
    DrawList shown = game_.draw_list();
    add_prompt_overlay(shown, p->title, field_, SDL_GetTicks() / 530 % 2 == 0, renderer_);
    render(shown);
    // The game is paused: wake for input or the caret, nothing else.
    wait_for_input_ = true;
    pacer_.reset();
    last_ = SDL_GetPerformanceCounter();
    return true;
}

void WindowSession::apply_window() {
    const WindowState& ws = game_.window();
    if (ws.revision == seen_revision_) return;
    seen_revision_ = ws.revision;
    need_render_ = true;
    if (place_.sized_by_host) return;
    // Only a changed wish resizes: the player's own resizing survives other changes.
    if (ws.width != wish_w_ || ws.height != wish_h_) {
        wish_w_ = ws.width;
        wish_h_ = ws.height;
        Usable u = usable_bounds(win_);
        int tw = 0, th = 0;
        fit_window_to_display(wish_w_ * kWindowScale, wish_h_ * kWindowScale, u.w, u.h, tw, th);
        SDL_SetWindowSize(win_, tw, th);
    }
    if (ws.centre_requests != seen_centre_) {
        seen_centre_ = ws.centre_requests;
        int d = std::max(0, SDL_GetWindowDisplayIndex(win_));
        SDL_SetWindowPosition(win_, SDL_WINDOWPOS_CENTERED_DISPLAY(d),
                              SDL_WINDOWPOS_CENTERED_DISPLAY(d));
    }
    need_render_ = true;
}

bool WindowSession::run_due_frames() {
    Uint64 now = SDL_GetPerformanceCounter();
    pacer_.advance(static_cast<double>(now - last_) / freq_, game_.room_speed());
    last_ = now;
    int ran = 0;
    while (!game_.pending_prompt() && !game_.quit_requested() &&
           pacer_.take_frame(game_.room_speed())) {
        if (hooks_.before_frame) hooks_.before_frame(game_);
        game_.frame();
        if (hooks_.after_frame) hooks_.after_frame(game_);
        apply_window();
        ++ran;
    }
    if (game_.quit_requested()) return false;
    if (ran > 0 || need_render_) {
        render(game_.draw_list());
        need_render_ = false;
    } else {
        idle_seconds_ = pacer_.seconds_until_due(game_.room_speed());
    }
    return true;
}

bool WindowSession::step() {
    wait_for_input_ = false;
    idle_seconds_ = 0;
    sync_prompt();
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    if (quit_) {
        if (prompting_) end_prompt(std::nullopt);
        return false;
    }
    if (show_prompt()) return true;
    return run_due_frames();
}

void WindowSession::run() {
    while (step()) {
        if (wait_for_input_)
            SDL_WaitEventTimeout(nullptr, 100);
        else if (idle_seconds_ > 0)
            SDL_Delay(static_cast<Uint32>(std::max(1.0, std::floor(idle_seconds_ * 1000 - 1))));
    }
}

// ---- the window ------------------------------------------------------------------------------

std::unique_ptr<OpenWindow> OpenWindow::open(Game& game, DesktopSystem& system,
                                             const WindowHooks& hooks, WindowPlace place) {
    set_dpi_hints();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "window: SDL video: %s\n", SDL_GetError());
        return nullptr;
    }
    find_display_size(system);
    std::unique_ptr<OpenWindow> w(new OpenWindow());
    w->win_ = create_window(game.window(), place);
    if (w->win_) w->sr_ = create_renderer(w->win_);
    if (!w->sr_) return nullptr;  // the destructor closes what was opened
    // Text input stays off except in the prompt: no IME pop-ups over the game.
    SDL_StopTextInput();
    w->session_ = std::make_unique<WindowSession>(game, system, hooks, w->win_, w->sr_, place);
    return w;
}

OpenWindow::~OpenWindow() {
    session_.reset();
    if (sr_) SDL_DestroyRenderer(sr_);
    if (win_) SDL_DestroyWindow(win_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool OpenWindow::step() {
    return session_->step();
}

int run_window(Game& game, DesktopSystem& system, const WindowHooks& hooks) {
    std::unique_ptr<OpenWindow> w = OpenWindow::open(game, system, hooks);
    if (!w) return 1;
    w->session_->run();
    return 0;
}

}  // namespace gx::sdl

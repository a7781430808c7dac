#include "runtime/sdl/window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "runtime/host/output_file.h"
#include "runtime/sdl/png_bytes.h"
#include "runtime/sdl/renderer.h"
#include "runtime/sdl/window_session.h"

namespace gx::sdl {

// ---- sizes and mapping -------------------------------------------------------------------------

double window_scale(const DisplayInfo& d) {
    double dpi = d.dpi;
    if (!(dpi > 0) && d.screen_h > 1080) dpi = 96.0 * d.screen_h / 1080;
    // Screens that report nonsense (a projector's 30 dpi) open at the wished size.
    if (!(dpi >= 48 && dpi <= 960)) return 1;
    double ppp =
        d.pixels_per_point >= 1 && std::isfinite(d.pixels_per_point) ? d.pixels_per_point : 1;
    double s = dpi / 96.0 / ppp;
    return std::max(1.0, std::round(s * 4) / 4);
}

void window_size_for(double wish_w, double wish_h, const DisplayInfo& d, int& w, int& h) {
    double s = window_scale(d);
    fit_window_to_display(wish_w * s, wish_h * s, d.usable_w, d.usable_h, w, h);
}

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

DisplayInfo display_info(SDL_Window* win, SDL_Renderer* sr) {
    DisplayInfo d;
    int display = win ? std::max(0, SDL_GetWindowDisplayIndex(win)) : 0;
    SDL_Rect r{};
    if (SDL_GetDisplayUsableBounds(display, &r) == 0) {
        d.usable_w = r.w;
        d.usable_h = r.h;
    }
    if (SDL_GetDisplayBounds(display, &r) == 0) d.screen_h = r.h;
    float ddpi = 0;
    if (SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0) d.dpi = ddpi;
    int ww = 0, wh = 0, ow = 0, oh = 0;
    if (win && sr) {
        SDL_GetWindowSize(win, &ww, &wh);
        SDL_GetRendererOutputSize(sr, &ow, &oh);
        if (ww > 0 && ow > 0) d.pixels_per_point = double(ow) / ww;
    }
    return d;
}

bool save_port_png(SDL_Renderer* r, const PortFit& fit, const std::string& path) {
    if (fit.w <= 0 || fit.h <= 0) return false;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, fit.w, fit.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    SDL_Rect rc{fit.x, fit.y, fit.w, fit.h};
    std::string error;
    std::vector<std::uint8_t> png;
    bool ok = SDL_RenderReadPixels(r, &rc, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0;
    if (!ok) error = SDL_GetError();
    ok = ok && encode_png(s, png, error) &&
         write_whole_file(path, {reinterpret_cast<const char*>(png.data()), png.size()}, error);
    if (!ok) std::fprintf(stderr, "window: screenshot %s: %s\n", path.c_str(), error.c_str());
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
void find_display_size(HostSystem& system) {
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

// Hidden until it has its size: that needs the renderer, to learn how the system scales it.
SDL_Window* create_window(const WindowState& ws, const WindowPlace& place) {
    int w = std::max(1, int(ws.width)), h = std::max(1, int(ws.height));
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (place.port_pixels) {
        // Pixels of its own size, which the host's layout then scales: neither the layout's size
        // nor the screen's density reaches them.
        flags = 0;
    } else if (place.sized_by_host) {
        // A size the host's layout cannot already have, so that SDL takes the host's size
        // instead (in a web page: the canvas's laid-out size, at the screen's pixel density).
        w = h = 1;
    }
    if (!place.sized_by_host) flags |= SDL_WINDOW_HIDDEN;
    SDL_Window* win = SDL_CreateWindow(place.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                       SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!win) std::fprintf(stderr, "window: %s\n", SDL_GetError());
    return win;
}

// Sized for the screen it opens on, centred, fullscreen if asked, and only then shown.
void place_window(SDL_Window* win, SDL_Renderer* sr, const WindowState& ws,
                  const WindowPlace& place) {
    if (place.icon && place.icon->w > 0 && place.icon->h > 0) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint32_t*>(place.icon->rgba.data()), place.icon->w, place.icon->h, 32,
            place.icon->w * 4, SDL_PIXELFORMAT_RGBA32);
        if (s) {
            SDL_SetWindowIcon(win, s);
            SDL_FreeSurface(s);
        }
    }
    if (place.sized_by_host) return;
    int w = 0, h = 0;
    window_size_for(ws.width, ws.height, display_info(win, sr), w, h);
    SDL_SetWindowSize(win, w, h);
    SDL_SetWindowPosition(win, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    if (place.fullscreen && SDL_SetWindowFullscreen(win, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        std::fprintf(stderr, "window: fullscreen: %s\n", SDL_GetError());
    SDL_ShowWindow(win);
}

void open_controllers() {
    // Controllers are a bonus: without them the game plays on with pointer and keys.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        std::fprintf(stderr, "window: game controllers: %s\n", SDL_GetError());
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

WindowSession::WindowSession(Game& game, HostSystem& system, const LoopHooks& hooks,
                             SDL_Window* win, SDL_Renderer* sr, const WindowPlace& place)
    : game_(game),
      system_(system),
      hooks_(hooks),
      win_(win),
      sr_(sr),
      prev_clipboard_(system.on_clipboard),
      prev_capture_(system.on_capture),
      prev_prompter_(game.prompter()),
      // The game outlives the window, so the renderer may borrow its registry.
      renderer_(sr, std::shared_ptr<const SpriteRegistry>(std::shared_ptr<const SpriteRegistry>(),
                                                          &game.sprites())),
      place_(place),
      fullscreen_((SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                  SDL_WINDOW_FULLSCREEN_DESKTOP),
      wish_w_(game.window().width),
      wish_h_(game.window().height),
      seen_revision_(game.window().revision),
      seen_centre_(game.window().centre_requests),
      freq_(static_cast<double>(SDL_GetPerformanceFrequency())),
      last_(SDL_GetPerformanceCounter()) {
    renderer_.set_crisp_scaling(true);
    renderer_.set_keep_still(true);
    system.on_clipboard = [](const std::string& t) { SDL_SetClipboardText(t.c_str()); };
    system.on_capture = [this](const std::string& path) { captures_.push_back(path); };
    // A scripted answer comes first; otherwise the player is asked, in the window's own dialog
    // (a host that sizes the window answers prompts itself).
    if (!place.sized_by_host)
        game.set_prompter([this](Game& g, const PromptRequest& request) -> std::optional<double> {
            if (prev_prompter_)
                if (std::optional<double> a = prev_prompter_(g, request)) return a;
            return ask(request);
        });
}

WindowSession::~WindowSession() {
    system_.on_clipboard = prev_clipboard_;
    system_.on_capture = prev_capture_;
    if (!place_.sized_by_host) game_.set_prompter(prev_prompter_);
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
    if (away_ && game_.services().audio) game_.services().audio->set_paused(false);
}

void WindowSession::render(const DrawList& list) {
    if (place_.port_pixels) {
        // As many pixels as the port has, the size a screenshot of it has.
        int pw = 0, ph = 0, ww = 0, wh = 0;
        port_pixels(list.view, pw, ph);
        SDL_GetWindowSize(win_, &ww, &wh);
        if (pw != ww || ph != wh) SDL_SetWindowSize(win_, pw, ph);
    }
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(sr_, &ow, &oh);
#ifndef __EMSCRIPTEN__
    // (A page's canvas is cleared once shown, and a read back stalls its GPU: never tried.)
    renderer_.set_output_kept(kept_output_.begin(sr_, ow, oh, SDL_GetTicks64()));
#endif
    renderer_.draw(list, ow, oh);
    // Read back before presenting: the back buffer may not hold it afterwards.
    for (const std::string& path : captures_) save_port_png(sr_, renderer_.last_fit(), path);
    captures_.clear();
#ifndef __EMSCRIPTEN__
    kept_output_.end(sr_);
#endif
    SDL_RenderPresent(sr_);
    if (!controllers_) {
        // Not needed for the first picture, so opened once it is up; pads already plugged in
        // announce themselves as they would at any other time.
        open_controllers();
        controllers_ = true;
        if (place_.on_first_frame) place_.on_first_frame();
    }
}

void WindowSession::to_world(double px, double py, double& wx, double& wy) {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(win_, &ww, &wh);
    SDL_GetRendererOutputSize(sr_, &ow, &oh);
    // Mapped through the view the player was looking at when they pressed.
    window_point_to_world(game_.shown_draw_list().view, ww, wh, ow, oh, px, py, wx, wy);
}

void WindowSession::restart_clock() {
    // Time spent waiting (on a prompt, or away) is not owed as frames.
    pacer_.reset();
    last_ = SDL_GetPerformanceCounter();
    need_render_ = true;
}

std::optional<double> WindowSession::ask(const PromptRequest& request) {
    if (quit_) return std::nullopt;
    // Opened before polling, so nothing typed for the prompt leaks into the game.
    field_.open(request.default_value);
    answer_.reset();
    prompting_ = true;
    SDL_StartTextInput();
    while (prompting_ && !quit_) {
        SDL_Event e;
        while (prompting_ && !quit_ && SDL_PollEvent(&e)) handle(e);
        if (!prompting_ || quit_) break;
        DrawList shown = game_.shown_draw_list();
        add_prompt_overlay(shown, request.title, field_, SDL_GetTicks() / 530 % 2 == 0, renderer_);
        render(shown);
        // The frame waits: wake for input or the caret, nothing else.
        SDL_WaitEventTimeout(nullptr, 100);
    }
    prompting_ = false;
    SDL_StopTextInput();
    restart_clock();
    return quit_ ? std::nullopt : answer_;
}

void WindowSession::set_away(bool away) {
    if (away == away_) return;
    away_ = away;
    keys_.reset();
    if (game_.services().audio) game_.services().audio->set_paused(away);
    restart_clock();
}

void WindowSession::show_paused() {
    if (need_render_) {
        DrawList shown = game_.draw_list();
        add_paused_overlay(shown);
        render(shown);
        need_render_ = false;
    }
    wait_for_input_ = true;
}

void WindowSession::toggle_fullscreen() {
    if (place_.sized_by_host) return;
    bool on = !fullscreen_;
    SDL_Point at{};
    if (on) SDL_GetWindowPosition(win_, &at.x, &at.y);
    if (SDL_SetWindowFullscreen(win_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        std::fprintf(stderr, "window: fullscreen: %s\n", SDL_GetError());
        return;
    }
    fullscreen_ = on;
    kept_output_.reset();
    if (on) {
        windowed_at_ = at;
    } else {
        // Back where it stood, or centred if it started fullscreen, once the window manager has
        // framed it again (settle_windowed).
        settling_ = true;
        settle_by_ = SDL_GetTicks64() + 1000;
    }
    need_render_ = true;
    if (place_.on_fullscreen) place_.on_fullscreen(on);
}

// Leaving fullscreen, SDL moves the window to its old place less the frame it had then, and the
// window manager takes its frame away in fullscreen: a window with no place of the manager's own
// to go back to (one that started fullscreen) comes back the title bar's height lower. Once the
// frame is back, put the window where it belongs, if it is not there.
void WindowSession::settle_windowed() {
    if (!settling_) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    bool framed =
        SDL_GetWindowBordersSize(win_, &top, &left, &bottom, &right) == 0 && (top > 0 || left > 0);
    if (!framed && SDL_GetTicks64() < settle_by_) return;  // not yet; no frame at all: no drift
    settling_ = false;
    if (!framed) return;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(win_, &x, &y);
    SDL_GetWindowSize(win_, &w, &h);
    SDL_Point to = windowed_at_.value_or(SDL_Point{});
    if (!windowed_at_) {
        SDL_Rect b{};
        SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(win_)), &b);
        to = {b.x + (b.w - w) / 2, b.y + (b.h - h) / 2};
    }
    if (x != to.x || y != to.y) SDL_SetWindowPosition(win_, to.x, to.y);
}

void WindowSession::apply_window() {
    const WindowState& ws = game_.window();
    if (ws.revision == seen_revision_) return;
    seen_revision_ = ws.revision;
    need_render_ = true;
    if (place_.sized_by_host) return;
    // Only a changed wish resizes: the player's own resizing survives other changes. In
    // fullscreen the screen is the window; the wish waits for the window to come back.
    if (ws.width != wish_w_ || ws.height != wish_h_) {
        wish_w_ = ws.width;
        wish_h_ = ws.height;
        if (!fullscreen_) {
            int tw = 0, th = 0;
            window_size_for(wish_w_, wish_h_, display_info(win_, sr_), tw, th);
            SDL_SetWindowSize(win_, tw, th);
        }
    }
    if (ws.centre_requests != seen_centre_) {
        seen_centre_ = ws.centre_requests;
        int d = std::max(0, SDL_GetWindowDisplayIndex(win_));
        if (!fullscreen_)
            SDL_SetWindowPosition(win_, SDL_WINDOWPOS_CENTERED_DISPLAY(d),
                                  SDL_WINDOWPOS_CENTERED_DISPLAY(d));
    }
}

bool WindowSession::run_due_frames() {
    Uint64 now = SDL_GetPerformanceCounter();
    pacer_.advance(static_cast<double>(now - last_) / freq_, game_.room_speed());
    last_ = now;
    int ran = 0;
    // Away is looked at between frames only: a frame runs whole or not at all.
    // A leaderboard screen opened by a frame (a press on the panel's podium) pauses the game
    // after that very frame.
    while (!quit_ && !away_ && !game_.quit_requested() &&
           service_screen() == LeaderboardScreens::Screen::none &&
           pacer_.take_frame(game_.room_speed())) {
        if (hooks_.before_frame) hooks_.before_frame(game_);
        game_.frame();
        if (hooks_.after_frame) hooks_.after_frame(game_);
        apply_window();
        ++ran;
        // Events between frames too, so a window that goes away stops after this very frame.
        SDL_Event e;
        while (!quit_ && SDL_PollEvent(&e)) handle(e);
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
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    if (quit_) return false;
    settle_windowed();
    if (away_) {
        show_paused();
        return true;
    }
    const LeaderboardScreens::Screen screen = service_screen();
    if (screen != shown_screen_) {
        // Text input is on only while a name is typed: no IME pop-ups over the game.
        if (screen == LeaderboardScreens::Screen::name_entry) {
            name_field_.clear();
            if (!place_.host_enters_names) SDL_StartTextInput();
        } else if (shown_screen_ == LeaderboardScreens::Screen::name_entry) {
            SDL_StopTextInput();
        }
        shown_screen_ = screen;
        shown_revision_ = -1;
        // The game was paused under the screen: none of that time is owed as frames.
        if (screen == LeaderboardScreens::Screen::none) {
            keys_.reset();
            restart_clock();
        }
    }
    if (screen != LeaderboardScreens::Screen::none) {
        show_service_screen(screen);
        return !quit_;
    }
    return run_due_frames() && !quit_;
}

LeaderboardScreens::Screen WindowSession::service_screen() {
    return place_.screens ? place_.screens->screen() : LeaderboardScreens::Screen::none;
}

void WindowSession::show_service_screen(LeaderboardScreens::Screen screen) {
    // Drawn again when what it shows changes (a board's answers come in), the caret blinks or
    // the window asks.
    const int revision = place_.screens->revision();
    const bool caret = SDL_GetTicks() / 530 % 2 == 0;
    const bool typing = screen == LeaderboardScreens::Screen::name_entry;
    if (need_render_ || revision != shown_revision_ || (typing && caret != shown_caret_)) {
        DrawList shown = game_.draw_list();
        if (!typing)
            add_board_overlay(shown, place_.screens->board());
        else if (place_.host_enters_names)
            add_name_entry_backdrop(shown);
        else
            add_name_entry_overlay(shown, place_.screens->name_entry(), name_field_, caret,
                                   renderer_);
        render(shown);
        need_render_ = false;
        shown_revision_ = revision;
        shown_caret_ = caret;
    }
    // Woken by input, and often enough for the caret and the answers coming in.
    wait_for_input_ = true;
}

void WindowSession::run() {
    while (step()) {
        if (wait_for_input_)
            SDL_WaitEventTimeout(nullptr,
                                 shown_screen_ == LeaderboardScreens::Screen::none ? 250 : 60);
        else if (idle_seconds_ > 0)
            SDL_Delay(static_cast<Uint32>(std::max(1.0, std::floor(idle_seconds_ * 1000 - 1))));
    }
}

// ---- the window ------------------------------------------------------------------------------

std::unique_ptr<OpenWindow> OpenWindow::create(const WindowPlace& place) {
    set_dpi_hints();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "window: SDL video: %s\n", SDL_GetError());
        return nullptr;
    }
    // News of an earlier window of this process (its hiding as it closed) is not this one's.
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_WINDOWEVENT);
    std::unique_ptr<OpenWindow> w(new OpenWindow());
    // At the size every game starts with; show() gives it the game's own.
    w->win_ = create_window(WindowState{}, place);
    if (w->win_) w->sr_ = create_renderer(w->win_);
    if (!w->sr_) return nullptr;  // the destructor closes what was opened
    return w;
}

void OpenWindow::show(Game& game, HostSystem& system, const LoopHooks& hooks,
                      const WindowPlace& place) {
    find_display_size(system);
    place_window(win_, sr_, game.window(), place);
    // Text input stays off except in the prompt: no IME pop-ups over the game.
    SDL_StopTextInput();
    session_ = std::make_unique<WindowSession>(game, system, hooks, win_, sr_, place);
}

std::unique_ptr<OpenWindow> OpenWindow::open(Game& game, HostSystem& system, const LoopHooks& hooks,
                                             const WindowPlace& place) {
    std::unique_ptr<OpenWindow> w = create(place);
    if (w) w->show(game, system, hooks, place);
    return w;
}

OpenWindow::~OpenWindow() {
    session_.reset();
    if (sr_) SDL_DestroyRenderer(sr_);
    if (win_) SDL_DestroyWindow(win_);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_VIDEO);
}

bool OpenWindow::step() {
    return session_->step();
}

int run_window(Game& game, HostSystem& system, const LoopHooks& hooks, const WindowPlace& options,
               std::unique_ptr<OpenWindow> made) {
    std::unique_ptr<OpenWindow> w = made ? std::move(made) : OpenWindow::create(options);
    if (!w) return 1;
    if (!w->session_) w->show(game, system, hooks, options);
    w->session_->run();
    return 0;
}

}  // namespace gx::sdl

#include "runtime/sdl/window.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "runtime/sdl/renderer.h"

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

Key map_key(std::int32_t k) {
    if (k >= SDLK_a && k <= SDLK_z)
        return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return static_cast<Key>(static_cast<int>(Key::Num0) + (k - SDLK_0));
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
        return static_cast<Key>(static_cast<int>(Key::Num1) + (k - SDLK_KP_1));
    switch (k) {
        case SDLK_KP_0:
            return Key::Num0;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER:
            return Key::Enter;
        default:
            return Key::Other;
    }
}

// ---- pacing ----------------------------------------------------------------------------------

namespace {
// A frame a hair early is fine: the debt is paid back on the next one, and it spares a sleep
// that the scheduler would overshoot anyway.
constexpr double kEarlySlack = 0.0005;
}  // namespace

double FramePacer::period(double fps) {
    if (!std::isfinite(fps) || fps <= 0) fps = 60;
    return 1.0 / std::clamp(fps, 1.0, 1000.0);
}

void FramePacer::advance(double seconds, double fps) {
    this_tick_ = 0;
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    if (seconds > kStallSeconds)
        owed_ = period(fps);  // one frame now; the rest of the stall is forgiven
    else
        owed_ += seconds;
}

bool FramePacer::take_frame(double fps) {
    double p = period(fps);
    if (this_tick_ >= kMaxFramesPerTick) {
        owed_ = std::min(owed_, p);
        return false;
    }
    if (owed_ < p - kEarlySlack) return false;
    owed_ -= p;
    ++this_tick_;
    return true;
}

double FramePacer::seconds_until_due(double fps) const {
    return std::max(0.0, period(fps) - kEarlySlack - owed_);
}

void FramePacer::reset() {
    owed_ = 0;
    this_tick_ = 0;
}

// ---- the prompt ------------------------------------------------------------------------------

void PromptField::open(double default_value) {
    double v = std::isfinite(default_value) ? std::trunc(default_value) : 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", v == 0 ? 0.0 : v);  // no "-0"
    text_ = buf;
    selected_ = true;
}

void PromptField::type(std::string_view chars) {
    for (char ch : chars) {
        bool digit = ch >= '0' && ch <= '9';
        if (!digit && ch != '-') continue;
        if (selected_) {
            text_.clear();
            selected_ = false;
        }
        if (digit) {
            std::size_t digits = text_.size() - (!text_.empty() && text_[0] == '-' ? 1 : 0);
            if (digits < kMaxDigits) text_ += ch;
        } else if (text_.empty()) {
            text_ += '-';
        }
    }
}

void PromptField::backspace() {
    if (selected_) {
        text_.clear();
        selected_ = false;
    } else if (!text_.empty()) {
        text_.pop_back();
    }
}

std::optional<double> PromptField::value() const {
    long long v = 0;
    auto [end, ec] = std::from_chars(text_.data(), text_.data() + text_.size(), v);
    if (ec != std::errc() || end != text_.data() + text_.size()) return std::nullopt;
    return static_cast<double>(v);
}

void add_prompt_overlay(DrawList& list, const std::string& title, const PromptField& field,
                        bool caret_visible, Renderer& renderer) {
    const double pw = list.view.port_w, ph = list.view.port_h;
    // Sized for the desktop port and kept in proportion on any other.
    const double u = std::max(0.1, std::min(pw / 518.4, ph / 921.6));
    const double cx = pw / 2, cy = ph / 2;
    const Rgb orange{230, 160, 70}, cream{245, 200, 147}, bark{58, 34, 28}, pit{30, 18, 15};
    auto rect = [&](double x1, double y1, double x2, double y2, Rgb c, double a) {
        list.cmds.push_back(RectCmd{x1, y1, x2, y2, c, a, Blend::normal, Layer::gui});
    };
    auto text = [&](const std::string& s, double x, double y, double scale, Rgb c, double wrap) {
        TextCmd t;
        t.text = s;
        t.x = x;
        t.y = y;
        t.xscale = t.yscale = scale;
        t.colour = c;
        t.wrap = wrap;
        t.layer = Layer::gui;
        list.cmds.push_back(std::move(t));
    };

    rect(0, 0, pw, ph, kBlack, 0.6);
    const double hw = 215 * u, hh = 125 * u;
    rect(cx - hw, cy - hh, cx + hw, cy + hh, orange, 1);
    rect(cx - hw + 5 * u, cy - hh + 5 * u, cx + hw - 5 * u, cy + hh - 5 * u, bark, 1);
    const double title_scale = 1.6 * u;
    text(title, cx + 2 * u, cy - 68 * u, title_scale, kBlack, (2 * hw - 40 * u) / title_scale);
    text(title, cx, cy - 70 * u, title_scale, cream, (2 * hw - 40 * u) / title_scale);

    rect(cx - 150 * u, cy - 30 * u, cx + 150 * u, cy + 34 * u, orange, 1);
    rect(cx - 147 * u, cy - 27 * u, cx + 147 * u, cy + 31 * u, pit, 1);
    const double num_scale = 2.2 * u;
    double tw = 0, th = 0;
    renderer.measure_text(field.text(), -1, tw, th);
    tw *= num_scale;
    if (field.selected() && !field.text().empty())
        rect(cx - tw / 2 - 5 * u, cy - 20 * u, cx + tw / 2 + 5 * u, cy + 24 * u, orange, 0.45);
    if (!field.text().empty()) text(field.text(), cx, cy + 2 * u, num_scale, kWhite, -1);
    if (caret_visible) {
        double x = cx + tw / 2 + 3 * u;
        rect(x, cy - 18 * u, x + 3 * u, cy + 22 * u, kWhite, 1);
    }
    text("Enter to confirm, Escape to cancel", cx, cy + 78 * u, 1.05 * u, orange, -1);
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

}  // namespace

int run_window(Game& game, DesktopSystem& system, const WindowHooks& hooks) {
    // Window sizes in points and the drawing in pixels, on Windows as on macOS, so the window
    // has the same size on any screen and the art is drawn at the screen's full density.
#ifdef SDL_HINT_WINDOWS_DPI_AWARENESS
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
#endif
#ifdef SDL_HINT_WINDOWS_DPI_SCALING
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "1");
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "window: SDL video: %s\n", SDL_GetError());
        return 1;
    }
    // The device screen, unless a simulated one was asked for.
    if (system.display_w <= 0 || system.display_h <= 0) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
            system.display_w = mode.w;
            system.display_h = mode.h;
        } else {
            system.display_w = 1920;
            system.display_h = 1080;
        }
    }
    const WindowState& ws0 = game.window();
    double wish_w = ws0.width, wish_h = ws0.height;
    int w = 0, h = 0;
    Usable usable = usable_bounds(nullptr);
    fit_window_to_display(wish_w * kWindowScale, wish_h * kWindowScale, usable.w, usable.h, w, h);
    SDL_Window* win = SDL_CreateWindow("Gorlax", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                                       h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!win) {
        std::fprintf(stderr, "window: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 1;
    }
    // No vsync: the game's rate is its own (and rises during long runs), so frames are paced by
    // our clock, not the display's.
    SDL_Renderer* sr = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED);
    if (!sr) sr = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    if (!sr) {
        std::fprintf(stderr, "window: renderer: %s\n", SDL_GetError());
        SDL_DestroyWindow(win);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 1;
    }
    // Text input stays off except in the prompt: no IME pop-ups over the game.
    SDL_StopTextInput();

    auto prev_clipboard = system.on_clipboard;
    auto prev_capture = system.on_capture;
    std::vector<std::string> captures;
    system.on_clipboard = [](const std::string& t) { SDL_SetClipboardText(t.c_str()); };
    system.on_capture = [&captures](const std::string& path) { captures.push_back(path); };

    {
        // The game outlives the window, so the renderer may borrow its registry.
        Renderer renderer(sr, std::shared_ptr<const SpriteRegistry>(
                                  std::shared_ptr<const SpriteRegistry>(), &game.sprites()));
        FramePacer pacer;
        PromptField field;
        bool prompting = false, quit = false, need_render = true;
        int seen_revision = ws0.revision, seen_centre = ws0.centre_requests;
        const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
        Uint64 last = SDL_GetPerformanceCounter();

        auto render = [&](const DrawList& list) {
            int ow = 0, oh = 0;
            SDL_GetRendererOutputSize(sr, &ow, &oh);
            renderer.draw(list, ow, oh);
            // Read back before presenting: the back buffer is undefined afterwards.
            for (const std::string& path : captures) save_port_png(sr, renderer.last_fit(), path);
            captures.clear();
            SDL_RenderPresent(sr);
        };
        auto to_world = [&](double px, double py, double& wx, double& wy) {
            int ww = 0, wh = 0, ow = 0, oh = 0;
            SDL_GetWindowSize(win, &ww, &wh);
            SDL_GetRendererOutputSize(sr, &ow, &oh);
            // Mapped through the view the player was looking at when they pressed.
            window_point_to_world(game.draw_list().view, ww, wh, ow, oh, px, py, wx, wy);
        };
        auto end_prompt = [&](std::optional<double> answer) {
            prompting = false;
            SDL_StopTextInput();
            game.answer_prompt(answer);
            pacer.reset();
            last = SDL_GetPerformanceCounter();
            need_render = true;
        };
        auto apply_window = [&] {
            const WindowState& ws = game.window();
            if (ws.revision == seen_revision) return;
            seen_revision = ws.revision;
            // Only a changed wish resizes: the player's own resizing survives other changes.
            if (ws.width != wish_w || ws.height != wish_h) {
                wish_w = ws.width;
                wish_h = ws.height;
                Usable u = usable_bounds(win);
                int tw = 0, th = 0;
                fit_window_to_display(wish_w * kWindowScale, wish_h * kWindowScale, u.w, u.h, tw,
                                      th);
                SDL_SetWindowSize(win, tw, th);
            }
            if (ws.centre_requests != seen_centre) {
                seen_centre = ws.centre_requests;
                int d = std::max(0, SDL_GetWindowDisplayIndex(win));
                SDL_SetWindowPosition(win, SDL_WINDOWPOS_CENTERED_DISPLAY(d),
                                      SDL_WINDOWPOS_CENTERED_DISPLAY(d));
            }
            need_render = true;
        };
        auto handle = [&](const SDL_Event& e) {
            double wx = 0, wy = 0;
            switch (e.type) {
                case SDL_QUIT:
                    quit = true;
                    break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                        e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                        need_render = true;
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    // Touches arrive as finger events; their mouse echoes would press twice.
                    if (prompting || e.button.which == SDL_TOUCH_MOUSEID ||
                        e.button.button != SDL_BUTTON_LEFT)
                        break;
                    to_world(e.button.x, e.button.y, wx, wy);
                    game.input().press_at(wx, wy);
                    break;
                case SDL_MOUSEMOTION:
                    if (prompting || e.motion.which == SDL_TOUCH_MOUSEID) break;
                    to_world(e.motion.x, e.motion.y, wx, wy);
                    game.input().move_to(wx, wy);
                    break;
                case SDL_FINGERDOWN:
                case SDL_FINGERMOTION: {
                    if (prompting) break;
                    int ww = 0, wh = 0;
                    SDL_GetWindowSize(win, &ww, &wh);
                    to_world(e.tfinger.x * ww, e.tfinger.y * wh, wx, wy);
                    if (e.type == SDL_FINGERDOWN)
                        game.input().press_at(wx, wy);
                    else
                        game.input().move_to(wx, wy);
                    break;
                }
                case SDL_KEYDOWN:
                    if (prompting) {
                        SDL_Keycode k = e.key.keysym.sym;
                        if (k == SDLK_RETURN || k == SDLK_RETURN2 || k == SDLK_KP_ENTER)
                            end_prompt(field.value());
                        else if (k == SDLK_ESCAPE)
                            end_prompt(std::nullopt);
                        else if (k == SDLK_BACKSPACE)
                            field.backspace();
                        // Keys pressed to answer the prompt never reach the game.
                    } else if (!e.key.repeat) {
                        game.input().key(map_key(e.key.keysym.sym));
                    }
                    break;
                case SDL_TEXTINPUT:
                    if (prompting) field.type(e.text.text);
                    break;
                default:
                    break;
            }
        };

        while (!quit) {
            if (prompting && !game.pending_prompt()) {
                prompting = false;
                SDL_StopTextInput();
            }
            // Opened before polling, so nothing typed for the prompt leaks into the game.
            if (game.pending_prompt() && !prompting) {
                prompting = true;
                field.open(game.pending_prompt()->default_value);
                SDL_StartTextInput();
            }
            SDL_Event e;
            while (SDL_PollEvent(&e)) handle(e);
            if (quit) {
                if (prompting) end_prompt(std::nullopt);
                break;
            }

            if (const auto& p = game.pending_prompt()) {
                DrawList shown = game.draw_list();
                add_prompt_overlay(shown, p->title, field, SDL_GetTicks() / 530 % 2 == 0, renderer);
                render(shown);
                // The game is paused: wake for input or the caret, nothing else.
                SDL_WaitEventTimeout(nullptr, 100);
                pacer.reset();
                last = SDL_GetPerformanceCounter();
                continue;
            }

            Uint64 now = SDL_GetPerformanceCounter();
            pacer.advance(static_cast<double>(now - last) / freq, game.room_speed());
            last = now;
            int ran = 0;
            while (!game.pending_prompt() && !game.quit_requested() &&
                   pacer.take_frame(game.room_speed())) {
                if (hooks.before_frame) hooks.before_frame(game);
                game.frame();
                if (hooks.after_frame) hooks.after_frame(game);
                apply_window();
                ++ran;
            }
            if (game.quit_requested()) break;
            if (ran > 0 || need_render) {
                render(game.draw_list());
                need_render = false;
            } else {
                double wait = pacer.seconds_until_due(game.room_speed());
                SDL_Delay(static_cast<Uint32>(std::max(1.0, std::floor(wait * 1000 - 1))));
            }
        }
    }

    system.on_clipboard = prev_clipboard;
    system.on_capture = prev_capture;
    SDL_DestroyRenderer(sr);
    SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 0;
}

}  // namespace gx::sdl

#include "runtime/sdl/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <variant>

#include "runtime/sdl/atlas.h"
#include "runtime/sdl/quads.h"
#include "runtime/sdl/sdl_quirks.h"
#include "runtime/sdl/text_cache.h"

namespace gx::sdl {

namespace {

// Font sizes beyond this are stretched rather than rasterised: a 7x score on a 4K screen is
// still sharp at this size, and surfaces stay small.
constexpr int kMaxRasterPx = 1024;

// A still run shorter than this is drawn directly: copying it in would cost about as much.
constexpr std::size_t kMinStill = 2;
// At most this many moving things are patched over a still run, none larger than a sixteenth
// of the port, all together no more than an eighth; beyond that the run is drawn again.
constexpr std::size_t kMaxPatches = 6;

// What a port is drawn against: the same commands give the same pixels only under the same
// view, fit and background.
struct PortSetting {
    ViewRect view;
    PortFit at;
    Rgb background;
    bool set = false;
    bool same(const DrawList& list, const PortFit& fit) const {
        return set && view == list.view && at == fit && background == list.background;
    }
    void take(const DrawList& list, const PortFit& fit) {
        view = list.view;
        at = fit;
        background = list.background;
        set = true;
    }
};

}  // namespace

struct Renderer::Impl {
    std::shared_ptr<const SpriteRegistry> sprites;
    PortFit fit;
    bool crisp = false;
    SDL_Texture* target = nullptr;  // grown as needed, drawn into at its top-left
    int target_w = 0, target_h = 0;

    ~Impl() {
        if (target) SDL_DestroyTexture(target);
        if (still.tex) SDL_DestroyTexture(still.tex);
    }

    bool ensure_target(int w, int h) {
        if (target && w <= target_w && h <= target_h) return true;
        if (target) SDL_DestroyTexture(target);
        target_w = std::max(w, target_w);
        target_h = std::max(h, target_h);
        target = SDL_CreateTexture(quads.r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                   target_w, target_h);
        if (!target) {
            target_w = target_h = 0;
            crisp = false;  // the renderer cannot: draw directly from now on
            return false;
        }
        SDL_SetTextureScaleMode(target, SDL_ScaleModeLinear);
        SDL_SetTextureBlendMode(target, SDL_BLENDMODE_NONE);
        return true;
    }

    // The port with its background and every command, into `at` of the current target.
    // `into` is the current target (null: the output), of into_w x into_h pixels.
    void port(const DrawList& list, const PortFit& at, SDL_Texture* into, int into_w, int into_h) {
        SDL_Renderer* r = quads.r;
        SDL_Rect rect{at.x, at.y, at.w, at.h};
        std::size_t from = still_enabled ? use_still(list, at, into, into_w, into_h) : 0;
        PortFit out = fit;
        fit = at;
        if (from == 0) {
            clip_to(rect);
            fill(list.background, rect, into_w, into_h);
        } else {
            clip_to(rect);
            SDL_SetTextureBlendMode(still.tex, SDL_BLENDMODE_NONE);
            SDL_RenderCopy(r, still.tex, &rect, &rect);
            // Where something moves over the still run, the run is drawn whole.
            for (const SDL_Rect& patch : patches) {
                clip_to(patch);
                fill(list.background, patch, into_w, into_h);
                commands(list, 0, from);
            }
            clip_to(rect);
        }
        commands(list, from, list.cmds.size());
        fit = out;
        SDL_RenderSetClipRect(r, nullptr);
    }

    void clip_to(const SDL_Rect& rect) {
        quads.clip = rect;
        SDL_RenderSetClipRect(quads.r, &rect);
    }

    // `rect` of the current target (of w x h pixels) in one colour. A rect that is the whole
    // target is cleared, the same pixels for less: the driver's clear needs no shader, which a
    // first frame would otherwise wait to have compiled.
    void fill(Rgb colour, const SDL_Rect& rect, int w, int h) {
        SDL_SetRenderDrawColor(quads.r, colour.r, colour.g, colour.b, 255);
        if (rect.x == 0 && rect.y == 0 && rect.w == w && rect.h == h) {
            SDL_RenderClear(quads.r);
            return;
        }
        SDL_SetRenderDrawBlendMode(quads.r, SDL_BLENDMODE_NONE);
        SDL_RenderFillRect(quads.r, &rect);
    }

    // The frame's still run: the commands at the head of the list that the last frame drew
    // too, under the same view (the sky and the far scenery while the camera rests). They are
    // drawn once into a texture of their own, of the target's size and in the same place as
    // on it, so the same pixels result (the driver's sums depend on the size), and copied in
    // on every frame until they change. Small things moving among them (a bird crossing the
    // scenery) are left out of the texture; where they lie, a patch of the port is drawn whole,
    // every command up to the run's end clipped to it, so no pixel differs from drawing it all.
    // Returns how many commands the copy and its patches stand for (0: none, draw them all).
    std::size_t use_still(const DrawList& list, const PortFit& at, SDL_Texture* into, int into_w,
                          int into_h) {
        const SDL_Rect rect{at.x, at.y, at.w, at.h};
        const Affine world = world_to_output(list.view, at), gui = gui_to_output(at);
        std::size_t end = 0;
        bool kept = still.count > 0 && still.setting.same(list, at) && still.w == into_w &&
                    still.h == into_h && match_still(list, rect, world, gui, end);
        // A longer run that held from the last frame to this one is worth keeping instead.
        if (last.same(list, at)) {
            std::size_t run_end = 0, run_kept = 0;
            find_run(list, rect, world, gui, run_end, run_kept);
            if (run_kept >= kMinStill && run_kept > (kept ? still.count : 0))
                kept = compose_still(list, at, into, into_w, into_h, run_end) &&
                       match_still(list, rect, world, gui, end);
        }
        last.take(list, at);
        last_cmds = list.cmds;  // assigned in place: no new memory once the frames settle
        if (!kept) {
            still.count = 0;
            patches.clear();
            return 0;
        }
        return end;
    }

    // Whether this list holds the kept run, in order, with only small movers between its
    // commands; `end` is where the run ends in it, and the movers' boxes are the patches.
    bool match_still(const DrawList& list, const SDL_Rect& port, const Affine& world,
                     const Affine& gui, std::size_t& end) {
        patches.clear();
        long long area = 0;
        std::size_t i = 0;
        for (std::size_t j = 0; j < still.count;) {
            if (i >= list.cmds.size()) return false;
            if (list.cmds[i] == still.cmds[j]) {
                ++i;
                ++j;
                continue;
            }
            if (!add_patch(list, list.cmds[i], port, world, gui, area, patches)) return false;
            ++i;
        }
        end = i;
        return true;
    }

    // The run this list and the last one share, command by command: `run_end` is the end of
    // its last shared command and `run_kept` how many it shares; the commands that moved
    // between them are marked in `moving`.
    void find_run(const DrawList& list, const SDL_Rect& port, const Affine& world,
                  const Affine& gui, std::size_t& run_end, std::size_t& run_kept) {
        const std::size_t n = std::min(list.cmds.size(), last_cmds.size());
        moving.assign(list.cmds.size(), 0);  // in place once the frames settle
        run_patches.clear();
        long long area = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (list.cmds[k] == last_cmds[k]) {
                ++run_kept;
                run_end = k + 1;
                continue;
            }
            if (!add_patch(list, list.cmds[k], port, world, gui, area, run_patches)) break;
            moving[k] = 1;
        }
    }

    // Adds the box a moving command draws in, if there is room for one more small patch.
    bool add_patch(const DrawList& list, const DrawCmd& cmd, const SDL_Rect& port,
                   const Affine& world, const Affine& gui, long long& area,
                   std::vector<SDL_Rect>& out) {
        const long long port_area = static_cast<long long>(port.w) * port.h;
        SDL_Rect box{};
        // The software renderer's turned and flipped copies come out a pixel apart when clipped.
        if (quads.software || out.size() >= kMaxPatches || !drawn_box(list, cmd, world, gui, box))
            return false;
        SDL_Rect cut{};
        if (!SDL_IntersectRect(&box, &port, &cut)) return true;  // out of sight: nothing to do
        const long long a = static_cast<long long>(cut.w) * cut.h;
        area += a;
        if (a * 16 > port_area || area * 8 > port_area) return false;
        out.push_back(cut);
        return true;
    }

    // The whole pixels a sprite or rectangle can touch, with a pixel to spare; false for text
    // (its raster's size is not known before it is drawn) and for boxes that cannot be had.
    bool drawn_box(const DrawList& list, const DrawCmd& cmd, const Affine& world, const Affine& gui,
                   SDL_Rect& box) {
        double lx[4], ly[4];
        Affine m;
        if (const auto* s = std::get_if<SpriteCmd>(&cmd)) {
            if (s->layer == Layer::world && !list.view.visible) return true;
            if (s->sprite < 0 || s->sprite >= sprites->size() || alpha_byte(s->alpha) == 0)
                return true;
            const Sprite& sp = sprites->get(s->sprite);
            const int n = sp.frame_count();
            if (n == 0) return true;
            if (!atlas.built()) atlas.build(quads.r, *sprites, quads.software);
            const Atlas::Slot& slot = atlas.slot(s->sprite, ((s->frame % n) + n) % n);
            if (slot.page < 0) return true;
            const double w = double(slot.rect.w) * slot.scale, h = double(slot.rect.h) * slot.scale;
            m = (s->layer == Layer::gui ? gui : world) * Affine::translate(s->x, s->y) *
                Affine::rotate_ccw(s->angle) * Affine::scale(s->xscale, s->yscale) *
                Affine::translate(-sp.xorig, -sp.yorig);
            const double xs[4] = {0, w, 0, w}, ys[4] = {0, 0, h, h};
            std::copy(xs, xs + 4, lx);
            std::copy(ys, ys + 4, ly);
        } else if (const auto* rc = std::get_if<RectCmd>(&cmd)) {
            if (rc->layer == Layer::world && !list.view.visible) return true;
            if (alpha_byte(rc->alpha) == 0) return true;
            m = rc->layer == Layer::gui ? gui : world;
            const double xs[4] = {rc->x1, rc->x2, rc->x1, rc->x2};
            const double ys[4] = {rc->y1, rc->y1, rc->y2, rc->y2};
            std::copy(xs, xs + 4, lx);
            std::copy(ys, ys + 4, ly);
        } else {
            return false;
        }
        double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
        for (int i = 0; i < 4; ++i) {
            double ox, oy;
            m.apply(lx[i], ly[i], ox, oy);
            x0 = std::min(x0, ox);
            y0 = std::min(y0, oy);
            x1 = std::max(x1, ox);
            y1 = std::max(y1, oy);
        }
        if (!std::isfinite(x0 + y0 + x1 + y1) || x1 - x0 > 1e6 || y1 - y0 > 1e6) return false;
        const int left = static_cast<int>(std::floor(x0)) - 1;
        const int top = static_cast<int>(std::floor(y0)) - 1;
        box = {left, top, static_cast<int>(std::ceil(x1)) + 1 - left,
               static_cast<int>(std::ceil(y1)) + 1 - top};
        return true;
    }

    bool compose_still(const DrawList& list, const PortFit& at, SDL_Texture* into, int into_w,
                       int into_h, std::size_t end) {
        SDL_Renderer* r = quads.r;
        if (!still.tex || still.w != into_w || still.h != into_h) {
            if (still.tex) SDL_DestroyTexture(still.tex);
            still.w = into_w;
            still.h = into_h;
            still.tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                          still.w, still.h);
            if (!still.tex) {
                still.w = still.h = 0;
                still_enabled = false;  // the renderer cannot: draw everything from now on
                return false;
            }
            SDL_SetTextureScaleMode(still.tex, SDL_ScaleModeNearest);
        }
        if (SDL_SetRenderTarget(r, still.tex) != 0) {
            still_enabled = false;
            SDL_SetRenderTarget(r, into);
            return false;
        }
        const SDL_Rect rect{at.x, at.y, at.w, at.h};
        clip_to(rect);
        fill(list.background, rect, into_w, into_h);
        const Affine world = world_to_output(list.view, at), gui = gui_to_output(at);
        still.cmds.clear();
        for (std::size_t k = 0; k < end; ++k)
            if (!moving[k]) {
                command(list, list.cmds[k], world, gui);
                still.cmds.push_back(list.cmds[k]);
            }
        // Back to the frame's own target, whose clip the switch has dropped.
        SDL_SetRenderTarget(r, into);
        still.count = still.cmds.size();
        still.setting.take(list, at);
        return true;
    }

    struct Still {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
        std::size_t count = 0;  // the commands composed in tex; 0: none
        std::vector<DrawCmd> cmds;
        PortSetting setting;
    } still;
    bool still_enabled = false;
    PortSetting last;  // the last frame's port
    std::vector<DrawCmd> last_cmds;
    std::vector<SDL_Rect> patches;      // this frame's, in the target's pixels
    std::vector<SDL_Rect> run_patches;  // those the run shared with the last frame would need
    std::vector<char> moving;           // by command: moved since the last frame
    std::uint64_t draws = 0;
    Quads quads;
    Atlas atlas;
    TextCache text_cache;

    void sprite(const SpriteCmd& c, const Affine& base) {
        if (c.sprite < 0 || c.sprite >= sprites->size()) return;
        Uint8 a = alpha_byte(c.alpha);
        if (a == 0) return;
        if (!atlas.built()) atlas.build(quads.r, *sprites, quads.software);
        const Sprite& sp = sprites->get(c.sprite);
        int n = sp.frame_count();
        if (n == 0) return;
        int f = ((c.frame % n) + n) % n;
        const Atlas::Slot& slot = atlas.slot(c.sprite, f);
        if (slot.page < 0) return;
        const Atlas::Page& page = atlas.page(slot.page);
        Affine m = base * Affine::translate(c.x, c.y) * Affine::rotate_ccw(c.angle) *
                   Affine::scale(c.xscale, c.yscale) * Affine::translate(-sp.xorig, -sp.yorig);
        quads.quad(page.tex, slot.rect, page.w, page.h, m, c.colour, a, c.blend, slot.scale);
    }

    void text(const TextCmd& c, const Affine& base) {
        Uint8 a = alpha_byte(c.alpha);
        if (a == 0 || c.text.empty() || !text_cache.ensure_base_font()) return;
        Affine t = base * Affine::translate(c.x, c.y) * Affine::rotate_ccw(c.angle) *
                   Affine::scale(c.xscale, c.yscale);
        // Rasterise at the height the text has on screen, and draw that raster 1:1.
        double k = std::hypot(t.c, t.d);
        if (!(k > 0) || !std::isfinite(k) || !(std::hypot(t.a, t.b) > 0)) return;
        double want = kFontPixelSize * k;
        if (want < 0.5) return;
        int px = static_cast<int>(std::lround(std::min(want, double(kMaxRasterPx))));
        px = std::max(px, 1);
        double q = want <= kMaxRasterPx ? 1.0 / k : double(kFontPixelSize) / px;
        const TextCache::Layout& lay = text_cache.layout(c.text, c.wrap);
        double n = static_cast<double>(lay.lines.size());
        double top = c.valign == VAlign::top      ? 0
                     : c.valign == VAlign::middle ? -n * kLinePitch / 2
                                                  : -n * kLinePitch;
        for (std::size_t i = 0; i < lay.lines.size(); ++i) {
            const std::string& line = lay.lines[i];
            if (line.empty()) continue;
            const TextCache::LineTex* lt = text_cache.line_texture(quads.r, line, px);
            if (!lt) continue;
            double lw = lt->w * q, lh = lt->h * q;
            double lx = c.halign == HAlign::left ? 0 : c.halign == HAlign::center ? -lw / 2 : -lw;
            double ly = top + double(i) * kLinePitch + (kLinePitch - lh) / 2;
            Affine m = t * Affine::translate(lx, ly) * Affine::scale(q, q);
            quads.quad(lt->tex, SDL_Rect{0, 0, lt->w, lt->h}, lt->w, lt->h, m, c.colour, a,
                       Blend::normal);
        }
    }

    void commands(const DrawList& list, std::size_t begin, std::size_t end) {
        const Affine world = world_to_output(list.view, fit);
        const Affine gui = gui_to_output(fit);
        for (std::size_t i = begin; i < end; ++i) command(list, list.cmds[i], world, gui);
    }

    void command(const DrawList& list, const DrawCmd& cmd, const Affine& world, const Affine& gui) {
        std::visit(
            [&](const auto& c) {
                // A hidden view shows no world; the GUI is drawn all the same.
                if (c.layer == Layer::world && !list.view.visible) return;
                const Affine& base = c.layer == Layer::gui ? gui : world;
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, SpriteCmd>)
                    sprite(c, base);
                else if constexpr (std::is_same_v<T, RectCmd>)
                    quads.rect(c, base);
                else
                    text(c, base);
            },
            cmd);
    }
};

Renderer::Renderer(SDL_Renderer* renderer, std::shared_ptr<const SpriteRegistry> sprites)
    : impl_(std::make_unique<Impl>()) {
    impl_->quads.r = renderer;
    impl_->sprites = sprites ? std::move(sprites) : std::make_shared<const SpriteRegistry>();
    SDL_RendererInfo info{};
    if (renderer && SDL_GetRendererInfo(renderer, &info) == 0)
        impl_->quads.software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    impl_->quads.squeezed_geometry = impl_->quads.software && software_geometry_squeezes();
}

Renderer::~Renderer() = default;

void Renderer::set_crisp_scaling(bool on) {
    impl_->crisp = on;
}

void Renderer::set_keep_still(bool on) {
    impl_->still_enabled = on;
    if (!on) impl_->still.count = 0;
}

std::size_t Renderer::last_still() const {
    return impl_->still_enabled ? impl_->still.count : 0;
}

std::size_t Renderer::last_patches() const {
    return last_still() > 0 ? impl_->patches.size() : 0;
}

const PortFit& Renderer::last_fit() const {
    return impl_->fit;
}

bool Renderer::has_font() const {
    return impl_->text_cache.ensure_base_font();
}

void Renderer::measure_text(std::string_view text, double wrap, double& w, double& h) {
    w = h = 0;
    if (text.empty() || !impl_->text_cache.ensure_base_font()) return;
    const TextCache::Layout& lay = impl_->text_cache.layout(text, wrap);
    w = lay.w;
    h = static_cast<double>(lay.lines.size()) * kLinePitch;
}

void Renderer::draw(const DrawList& list, int out_w, int out_h) {
    Impl& m = *impl_;
    SDL_Renderer* r = m.quads.r;
    ++m.draws;
    m.text_cache.set_draw(m.draws);
    SDL_RenderSetClipRect(r, nullptr);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    m.fit = fit_port(list.view.port_w, list.view.port_h, out_w, out_h);
    if (m.fit.w > 0 && m.fit.h > 0) {
        // Nothing spills onto the bars, not even the GUI's safe-area margins.
        CrispPlan plan = m.crisp ? plan_crisp(list.view, m.fit) : CrispPlan{};
        if (plan.use && m.ensure_target(plan.w, plan.h) && SDL_SetRenderTarget(r, m.target) == 0) {
            PortFit at{0, 0, plan.w, plan.h, plan.w / list.view.port_w, plan.h / list.view.port_h};
            m.port(list, at, m.target, m.target_w, m.target_h);
            SDL_SetRenderTarget(r, nullptr);
            SDL_Rect src{0, 0, plan.w, plan.h}, dst{m.fit.x, m.fit.y, m.fit.w, m.fit.h};
            SDL_RenderCopy(r, m.target, &src, &dst);
        } else {
            m.port(list, m.fit, nullptr, out_w, out_h);
        }
    }
    m.text_cache.sweep();
}

}  // namespace gx::sdl

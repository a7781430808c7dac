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

bool same_view(const ViewRect& a, const ViewRect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.angle == b.angle &&
           a.port_w == b.port_w && a.port_h == b.port_h && a.visible == b.visible &&
           a.port_x == b.port_x && a.port_y == b.port_y;
}

bool same_fit(const PortFit& a, const PortFit& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.sx == b.sx && a.sy == b.sy;
}

bool same_cmd(const SpriteCmd& a, const SpriteCmd& b) {
    return a.sprite == b.sprite && a.frame == b.frame && a.x == b.x && a.y == b.y &&
           a.xscale == b.xscale && a.yscale == b.yscale && a.angle == b.angle &&
           a.colour == b.colour && a.alpha == b.alpha && a.blend == b.blend && a.layer == b.layer;
}

bool same_cmd(const RectCmd& a, const RectCmd& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.colour == b.colour &&
           a.alpha == b.alpha && a.blend == b.blend && a.layer == b.layer;
}

bool same_cmd(const TextCmd& a, const TextCmd& b) {
    return a.x == b.x && a.y == b.y && a.xscale == b.xscale && a.yscale == b.yscale &&
           a.angle == b.angle && a.colour == b.colour && a.alpha == b.alpha &&
           a.halign == b.halign && a.valign == b.valign && a.wrap == b.wrap && a.layer == b.layer &&
           a.text == b.text;
}

bool same_cmd(const DrawCmd& a, const DrawCmd& b) {
    if (a.index() != b.index()) return false;
    return std::visit(
        [&](const auto& x) { return same_cmd(x, std::get<std::decay_t<decltype(x)>>(b)); }, a);
}

// How many commands at the start of `a` and `b` are the same, up to `limit`.
std::size_t same_prefix(const std::vector<DrawCmd>& a, const std::vector<DrawCmd>& b,
                        std::size_t limit) {
    std::size_t n = std::min({a.size(), b.size(), limit});
    std::size_t i = 0;
    while (i < n && same_cmd(a[i], b[i])) ++i;
    return i;
}

// What a port is drawn against: the same commands give the same pixels only under the same
// view, fit and background.
struct PortSetting {
    ViewRect view;
    PortFit at;
    Rgb background;
    bool set = false;
    bool same(const DrawList& list, const PortFit& fit) const {
        return set && same_view(view, list.view) && same_fit(at, fit) &&
               background == list.background;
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
        quads.clip = rect;
        SDL_RenderSetClipRect(r, &rect);
        if (from == 0) {
            SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(r, list.background.r, list.background.g, list.background.b, 255);
            SDL_RenderFillRect(r, &rect);
        } else {
            SDL_SetTextureBlendMode(still.tex, SDL_BLENDMODE_NONE);
            SDL_RenderCopy(r, still.tex, &rect, &rect);
        }
        PortFit out = fit;
        fit = at;
        commands(list, from, list.cmds.size());
        fit = out;
        SDL_RenderSetClipRect(r, nullptr);
    }

    // The frame's still run: the commands at the start of the list that the last frame drew
    // too, under the same view (the sky and the far scenery while the camera rests). They are
    // drawn once into a texture of their own, of the target's size and in the same place as
    // on it, so the same pixels result (the driver's sums depend on the size), and copied in
    // on every frame until they change. Returns how many commands the copy stands for (0:
    // none, draw them all).
    std::size_t use_still(const DrawList& list, const PortFit& at, SDL_Texture* into, int into_w,
                          int into_h) {
        const bool steady = last.same(list, at);
        const std::size_t stable = steady ? same_prefix(list.cmds, last_cmds, SIZE_MAX) : 0;
        last.take(list, at);
        last_cmds = list.cmds;  // assigned in place: no new memory once the frames settle
        if (still.count > 0 &&
            (!still.setting.same(list, at) || still.w != into_w || still.h != into_h ||
             same_prefix(list.cmds, still.cmds, still.count) < still.count))
            still.count = 0;
        if (stable >= kMinStill && stable > still.count &&
            !compose_still(list, at, into, into_w, into_h, stable))
            still.count = 0;
        return still.count;
    }

    bool compose_still(const DrawList& list, const PortFit& at, SDL_Texture* into, int into_w,
                       int into_h, std::size_t count) {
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
        SDL_Rect rect{at.x, at.y, at.w, at.h};
        quads.clip = rect;
        SDL_RenderSetClipRect(r, &rect);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r, list.background.r, list.background.g, list.background.b, 255);
        SDL_RenderFillRect(r, &rect);
        PortFit out = fit;
        fit = at;
        commands(list, 0, count);
        fit = out;
        // Back to the frame's own target, whose clip the switch has dropped.
        SDL_SetRenderTarget(r, into);
        still.cmds.assign(list.cmds.begin(), list.cmds.begin() + std::ptrdiff_t(count));
        still.count = count;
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
        for (std::size_t i = begin; i < end; ++i) {
            const DrawCmd& cmd = list.cmds[i];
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

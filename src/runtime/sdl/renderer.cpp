#include "runtime/sdl/renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "runtime/assets.h"

namespace gx::sdl {

// ---- geometry --------------------------------------------------------------------------------

Affine Affine::operator*(const Affine& in) const {
    return {a * in.a + c * in.b, b * in.a + d * in.b,        a * in.c + c * in.d,
            b * in.c + d * in.d, a * in.tx + c * in.ty + tx, b * in.tx + d * in.ty + ty};
}

bool Affine::inverse(Affine& out) const {
    double det = a * d - b * c;
    if (!std::isfinite(det) || std::abs(det) < 1e-300) {
        out = Affine{};
        return false;
    }
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    out = {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    return true;
}

Affine Affine::rotate_ccw(double degrees) {
    double r = degrees * std::numbers::pi / 180.0;
    double cs = std::cos(r), sn = std::sin(r);
    // Exact quarter turns keep pixel art on the fast axis-aligned path.
    if (std::abs(cs) < 1e-12) cs = 0;
    if (std::abs(sn) < 1e-12) sn = 0;
    return {cs, -sn, sn, cs, 0, 0};
}

PortFit fit_port(double port_w, double port_h, int out_w, int out_h) {
    PortFit f;
    if (!(port_w > 0) || !(port_h > 0) || out_w <= 0 || out_h <= 0) return f;
    double s = std::min(out_w / port_w, out_h / port_h);
    // Bars under a pixel on each side are rounding: fill that axis instead.
    f.w =
        out_w - port_w * s < 2 ? out_w : std::min(out_w, static_cast<int>(std::lround(port_w * s)));
    f.h =
        out_h - port_h * s < 2 ? out_h : std::min(out_h, static_cast<int>(std::lround(port_h * s)));
    f.x = (out_w - f.w) / 2;
    f.y = (out_h - f.h) / 2;
    f.sx = f.w / port_w;
    f.sy = f.h / port_h;
    return f;
}

Affine gui_to_output(const PortFit& fit) {
    return Affine::translate(fit.x, fit.y) * Affine::scale(fit.sx, fit.sy);
}

Affine world_to_output(const ViewRect& v, const PortFit& fit) {
    double zx = v.w != 0 ? v.port_w / v.w : 0;
    double zy = v.h != 0 ? v.port_h / v.h : 0;
    return gui_to_output(fit) * Affine::translate(v.port_w / 2, v.port_h / 2) *
           Affine::scale(zx, zy) * Affine::rotate_ccw(-v.angle) *
           Affine::translate(-(v.x + v.w / 2), -(v.y + v.h / 2));
}

void output_to_world(const ViewRect& view, const PortFit& fit, double ox, double oy, double& wx,
                     double& wy) {
    Affine inv;
    world_to_output(view, fit).inverse(inv);
    inv.apply(ox, oy, wx, wy);
}

// ---- the renderer ----------------------------------------------------------------------------

namespace {

// Font sizes beyond this are stretched rather than rasterised: a 7x score on a 4K screen is
// still sharp at this size, and surfaces stay small.
constexpr int kMaxRasterPx = 1024;
constexpr int kMaxOpenFonts = 8;
// Draws a cached text or layout may go unused before it's dropped.
constexpr std::uint64_t kTextKeepDraws = 90;
constexpr int kAtlasPage = 2048;

Uint8 alpha_byte(double alpha) {
    if (!(alpha > 0)) return 0;
    return static_cast<Uint8>(std::lround(std::min(alpha, 1.0) * 255.0));
}

SDL_BlendMode sdl_blend(Blend b) {
    return b == Blend::add ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
}

bool near_zero(double v, double scale) {
    return std::abs(v) <= 1e-9 * scale;
}

// Halves always round up, left of the origin too, so a run of whole pixels keeps its width
// wherever it lands.
double snap(double v) {
    return std::floor(v + 0.5);
}

// SDL 2.26's software triangles squeeze a texture region by one texel: they sample its far
// edge as the last texel rather than beyond it. Found out once, on a scratch surface, so a
// fixed SDL is simply used as it is.
bool software_geometry_squeezes() {
    static const bool squeezes = [] {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 4, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!s) return false;
        bool result = false;
        if (SDL_Renderer* r = SDL_CreateSoftwareRenderer(s)) {
            if (SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888,
                                                   SDL_TEXTUREACCESS_STATIC, 2, 1)) {
                const std::uint32_t px[2] = {0xffff0000u, 0xff00ff00u};
                SDL_UpdateTexture(t, nullptr, px, 8);
                SDL_Vertex v[4];
                const float lx[4] = {0, 1, 0, 1}, ly[4] = {0, 0, 1, 1};
                for (int i = 0; i < 4; ++i) {
                    v[i].position = {8 * lx[i], 4 * ly[i]};
                    v[i].color = {255, 255, 255, 255};
                    v[i].tex_coord = {lx[i], ly[i]};
                }
                const int idx[6] = {0, 1, 2, 2, 1, 3};
                SDL_RenderGeometry(r, t, v, 4, idx, 6);
                SDL_RenderFlush(r);
                std::uint32_t got = reinterpret_cast<const std::uint32_t*>(
                    static_cast<const std::uint8_t*>(s->pixels) + 2 * s->pitch)[5];
                result = (got & 0x00ffffffu) == 0x00ff0000u;  // red where green belongs
                SDL_DestroyTexture(t);
            }
            SDL_DestroyRenderer(r);
        }
        SDL_FreeSurface(s);
        return result;
    }();
    return squeezes;
}

// A stretched copy split into whole-texel pieces along one axis, so none of them is clipped.
struct Piece {
    int src0, src_n;  // texels
    int dst0, dst1;   // output pixels
};

// Texel t of n stretched over [d0, d0 + w) starts at the first pixel whose centre it covers.
int texel_start(int d0, int w, int n, int t) {
    return d0 + static_cast<int>(std::ceil(double(t) * w / n - 0.5));
}

int split_axis(int s0, int n, int d0, int d1, int c0, int c1, Piece out[3]) {
    int v0 = std::max(d0, c0), v1 = std::min(d1, c1), w = d1 - d0;
    if (v1 <= v0 || n <= 0) return 0;
    auto texel_at = [&](int px) {
        return std::clamp(static_cast<int>(std::floor((px + 0.5 - d0) * n / w)), 0, n - 1);
    };
    int t0 = texel_at(v0), t1 = texel_at(v1 - 1), count = 0;
    if (t0 == t1) {
        out[count++] = {s0 + t0, 1, v0, v1};
        return count;
    }
    int a = texel_start(d0, w, n, t0 + 1), b = texel_start(d0, w, n, t1);
    if (a > v0) out[count++] = {s0 + t0, 1, v0, a};
    if (b > a && t1 > t0 + 1) out[count++] = {s0 + t0 + 1, t1 - t0 - 1, a, b};
    if (v1 > b) out[count++] = {s0 + t1, 1, b, v1};
    return count;
}

}  // namespace

struct Renderer::Impl {
    SDL_Renderer* r = nullptr;
    std::shared_ptr<const SpriteRegistry> sprites;
    PortFit fit;
    SDL_Rect clip{};  // the port, in output pixels
    // The software renderer rounds the source of a clipped stretched copy to whole texels,
    // shifting what shows by up to half a texel; such copies are split instead.
    bool software = false;
    bool squeezed_geometry = false;
    std::uint64_t draws = 0;

    // Atlas: every frame of every sprite, packed on the first sprite drawn.
    struct Slot {
        int page = -1;
        SDL_Rect rect{};
    };
    struct Page {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
    };
    bool atlas_built = false;
    std::vector<Page> pages;
    std::vector<std::vector<Slot>> slots;  // [sprite][frame]

    // Text: one font per raster size, one texture per (size, line), one layout per (wrap, text).
    bool ttf_ok = false;
    TTF_Font* base_font = nullptr;  // kFontPixelSize: every layout is measured with it
    struct SizedFont {
        TTF_Font* font = nullptr;
        std::uint64_t used = 0;
    };
    std::map<int, SizedFont> fonts;
    struct LineTex {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
        std::uint64_t used = 0;
    };
    std::unordered_map<std::string, LineTex> lines;
    struct Layout {
        std::vector<std::string> lines;
        double w = 0;
        std::uint64_t used = 0;
    };
    std::unordered_map<std::string, Layout> layouts;
    bool warned_font = false;

    ~Impl() {
        for (auto& p : pages)
            if (p.tex) SDL_DestroyTexture(p.tex);
        for (auto& [k, l] : lines)
            if (l.tex) SDL_DestroyTexture(l.tex);
        for (auto& [k, f] : fonts) TTF_CloseFont(f.font);
        if (base_font) TTF_CloseFont(base_font);
        if (ttf_ok) TTF_Quit();
    }

    // ---- atlas -------------------------------------------------------------------------------

    void build_atlas() {
        atlas_built = true;
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(r, &info);
        // Less the pages' spare border (below).
        int max_w = (info.max_texture_width > 0 ? info.max_texture_width : 1 << 14) - 2;
        int max_h = (info.max_texture_height > 0 ? info.max_texture_height : 1 << 14) - 2;
        int page_w = std::min(kAtlasPage, max_w), page_h = std::min(kAtlasPage, max_h);

        struct Item {
            int sprite, frame, w, h;
        };
        std::vector<Item> items;
        slots.assign(static_cast<std::size_t>(sprites->size()), {});
        for (int s = 0; s < sprites->size(); ++s) {
            const Sprite& sp = sprites->get(s);
            slots[s].resize(sp.frames.size());
            for (int f = 0; f < sp.frame_count(); ++f) {
                const Image& im = sp.frames[f];
                if (im.w > 0 && im.h > 0 && im.rgba.size() >= std::size_t(im.w) * im.h)
                    items.push_back({s, f, im.w, im.h});
            }
        }
        // Tallest first onto shelves; a one-pixel clear border keeps neighbours from bleeding
        // into rotated and sheared draws.
        std::stable_sort(items.begin(), items.end(),
                         [](const Item& x, const Item& y) { return x.h > y.h; });
        struct Shelf {
            int y, h, x;
        };
        struct Plan {
            int w = 0, h = 0;
            std::vector<Shelf> shelves;
        };
        std::vector<Plan> plans;
        for (const Item& it : items) {
            int w = it.w + 2, h = it.h + 2;
            Slot& slot = slots[it.sprite][it.frame];
            if (w > page_w || h > page_h) {
                if (w > max_w || h > max_h) {
                    std::fprintf(stderr, "renderer: frame %d of sprite %s is too large (%dx%d)\n",
                                 it.frame, sprites->get(it.sprite).name.c_str(), it.w, it.h);
                    continue;
                }
                plans.push_back({w, h, {}});
                slot.page = static_cast<int>(plans.size()) - 1;
                slot.rect = {1, 1, it.w, it.h};
                plans.back().shelves.push_back({0, h, w});
                continue;
            }
            bool placed = false;
            for (std::size_t p = 0; p < plans.size() && !placed; ++p) {
                Plan& plan = plans[p];
                for (Shelf& sh : plan.shelves) {
                    if (sh.h >= h && sh.x + w <= page_w) {
                        slot = {static_cast<int>(p), {sh.x + 1, sh.y + 1, it.w, it.h}};
                        sh.x += w;
                        plan.w = std::max(plan.w, sh.x);
                        placed = true;
                        break;
                    }
                }
                if (!placed && plan.h + h <= page_h && plan.w <= page_w) {
                    plan.shelves.push_back({plan.h, h, w});
                    slot = {static_cast<int>(p), {1, plan.h + 1, it.w, it.h}};
                    plan.h += h;
                    plan.w = std::max(plan.w, w);
                    placed = true;
                }
            }
            if (!placed) {
                plans.push_back({w, h, {{0, h, w}}});
                slot = {static_cast<int>(plans.size()) - 1, {1, 1, it.w, it.h}};
            }
        }

        pages.resize(plans.size());
        for (std::size_t p = 0; p < plans.size(); ++p) {
            Page& page = pages[p];
            // A spare border on the far sides, for the software triangles' texel reach.
            page.w = plans[p].w + 2;
            page.h = plans[p].h + 2;
            page.tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                         page.w, page.h);
            if (!page.tex) {
                std::fprintf(stderr, "renderer: atlas page %dx%d: %s\n", page.w, page.h,
                             SDL_GetError());
                continue;
            }
            SDL_SetTextureScaleMode(page.tex, SDL_ScaleModeNearest);
            std::vector<std::uint32_t> clear(std::size_t(page.w) * page.h, 0);
            SDL_UpdateTexture(page.tex, nullptr, clear.data(), page.w * 4);
        }
        std::vector<std::uint32_t> buf;
        for (const Item& it : items) {
            Slot& slot = slots[it.sprite][it.frame];
            if (slot.page < 0 || !pages[slot.page].tex) {
                slot.page = -1;
                continue;
            }
            const Image& im = sprites->get(it.sprite).frames[it.frame];
            buf.resize(std::size_t(im.w) * im.h);
            SDL_ConvertPixels(im.w, im.h, SDL_PIXELFORMAT_ABGR8888, im.rgba.data(), im.w * 4,
                              SDL_PIXELFORMAT_ARGB8888, buf.data(), im.w * 4);
            SDL_UpdateTexture(pages[slot.page].tex, &slot.rect, buf.data(), im.w * 4);
        }
    }

    // ---- quads -------------------------------------------------------------------------------

    // Draws `src` of `tex` through `m`, which maps src-local pixels (0..w, 0..h) to the output.
    // Axis-aligned draws land on whole pixels, so pixel art and 1:1 text stay crisp and the
    // software and GPU renderers agree.
    void quad(SDL_Texture* tex, const SDL_Rect& src, int tex_w, int tex_h, const Affine& m,
              Rgb colour, Uint8 alpha, Blend blend) {
        double len0 = std::hypot(m.a, m.b), len1 = std::hypot(m.c, m.d);
        if (!(len0 > 1e-9) || !(len1 > 1e-9) || !std::isfinite(len0 + len1 + m.tx + m.ty)) return;
        SDL_SetTextureBlendMode(tex, sdl_blend(blend));
        if (near_zero(m.b, len0) && near_zero(m.c, len1)) {
            double x0 = m.tx, x1 = m.tx + m.a * src.w, y0 = m.ty, y1 = m.ty + m.d * src.h;
            double left = snap(std::min(x0, x1)), right = snap(std::max(x0, x1));
            double top = snap(std::min(y0, y1)), bottom = snap(std::max(y0, y1));
            if (right <= left || bottom <= top) return;
            SDL_FRect dst{float(left), float(top), float(right - left), float(bottom - top)};
            int flip = (m.a < 0 ? SDL_FLIP_HORIZONTAL : 0) | (m.d < 0 ? SDL_FLIP_VERTICAL : 0);
            SDL_SetTextureColorMod(tex, colour.r, colour.g, colour.b);
            SDL_SetTextureAlphaMod(tex, alpha);
            if (flip != 0)
                SDL_RenderCopyExF(r, tex, &src, &dst, 0, nullptr, SDL_RendererFlip(flip));
            else if (software)
                copy_split(tex, src, int(left), int(top), int(right), int(bottom));
            else
                SDL_RenderCopyF(r, tex, &src, &dst);
            return;
        }
        // Nearly square corners count as square: the port's whole-pixel fit can stretch one
        // axis by a fraction of a percent, which must not turn a shaking camera's every sprite
        // into triangles.
        if (std::abs(m.a * m.c + m.b * m.d) <= 5e-3 * len0 * len1) {
            // A rotation of an axis-scaled rectangle: SDL's own rotated copy, pivoting on the
            // src-local origin.
            double phi = std::atan2(m.b, m.a);
            double ky = -std::sin(phi) * m.c + std::cos(phi) * m.d;
            double w = len0 * src.w, h = std::abs(ky) * src.h;
            SDL_FRect dst{float(m.tx), float(ky < 0 ? m.ty - h : m.ty), float(w), float(h)};
            SDL_FPoint pivot{0, float(ky < 0 ? h : 0)};
            SDL_SetTextureColorMod(tex, colour.r, colour.g, colour.b);
            SDL_SetTextureAlphaMod(tex, alpha);
            SDL_RenderCopyExF(r, tex, &src, &dst, phi * 180.0 / std::numbers::pi, &pivot,
                              ky < 0 ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
            return;
        }
        // Sheared (a rotated view over a stretched port, say): two textured triangles.
        SDL_SetTextureColorMod(tex, 255, 255, 255);
        SDL_SetTextureAlphaMod(tex, 255);
        SDL_Vertex v[4];
        const double lx[4] = {0, double(src.w), 0, double(src.w)};
        const double ly[4] = {0, 0, double(src.h), double(src.h)};
        for (int i = 0; i < 4; ++i) {
            double ox, oy;
            m.apply(lx[i], ly[i], ox, oy);
            v[i].position = {float(ox), float(oy)};
            v[i].color = {colour.r, colour.g, colour.b, alpha};
            double u = src.x + lx[i], w = src.y + ly[i];
            if (squeezed_geometry) {
                // Reach one texel past the far edges, and aim at texel centres, since those
                // coordinates are cut to whole texels.
                u = std::min(u + (lx[i] > 0 ? 1 : 0) + 0.5, double(tex_w));
                w = std::min(w + (ly[i] > 0 ? 1 : 0) + 0.5, double(tex_h));
            }
            v[i].tex_coord = {float(u / tex_w), float(w / tex_h)};
        }
        static const int idx[6] = {0, 1, 2, 2, 1, 3};
        SDL_RenderGeometry(r, tex, v, 4, idx, 6);
    }

    void copy_split(SDL_Texture* tex, const SDL_Rect& src, int left, int top, int right,
                    int bottom) {
        bool inside = left >= clip.x && top >= clip.y && right <= clip.x + clip.w &&
                      bottom <= clip.y + clip.h;
        if (inside || (right - left == src.w && bottom - top == src.h)) {
            SDL_Rect dst{left, top, right - left, bottom - top};
            SDL_RenderCopy(r, tex, &src, &dst);
            return;
        }
        Piece xs[3], ys[3];
        int nx = split_axis(src.x, src.w, left, right, clip.x, clip.x + clip.w, xs);
        int ny = split_axis(src.y, src.h, top, bottom, clip.y, clip.y + clip.h, ys);
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                SDL_Rect s{xs[i].src0, ys[j].src0, xs[i].src_n, ys[j].src_n};
                SDL_Rect d{xs[i].dst0, ys[j].dst0, xs[i].dst1 - xs[i].dst0,
                           ys[j].dst1 - ys[j].dst0};
                SDL_RenderCopy(r, tex, &s, &d);
            }
    }

    void rect(const RectCmd& c, const Affine& m) {
        Uint8 a = alpha_byte(c.alpha);
        if (a == 0) return;
        SDL_SetRenderDrawBlendMode(r, sdl_blend(c.blend));
        SDL_SetRenderDrawColor(r, c.colour.r, c.colour.g, c.colour.b, a);
        double len0 = std::hypot(m.a, m.b), len1 = std::hypot(m.c, m.d);
        if (near_zero(m.b, len0) && near_zero(m.c, len1)) {
            double x0, y0, x1, y1;
            m.apply(c.x1, c.y1, x0, y0);
            m.apply(c.x2, c.y2, x1, y1);
            if (!std::isfinite(x0 + y0 + x1 + y1)) return;
            double left = snap(std::min(x0, x1)), right = snap(std::max(x0, x1));
            double top = snap(std::min(y0, y1)), bottom = snap(std::max(y0, y1));
            if (right <= left || bottom <= top) return;
            SDL_FRect dst{float(left), float(top), float(right - left), float(bottom - top)};
            SDL_RenderFillRectF(r, &dst);
            return;
        }
        const double lx[4] = {c.x1, c.x2, c.x1, c.x2};
        const double ly[4] = {c.y1, c.y1, c.y2, c.y2};
        SDL_Vertex v[4];
        for (int i = 0; i < 4; ++i) {
            double ox, oy;
            m.apply(lx[i], ly[i], ox, oy);
            if (!std::isfinite(ox + oy)) return;
            v[i].position = {float(ox), float(oy)};
            v[i].color = {c.colour.r, c.colour.g, c.colour.b, a};
            v[i].tex_coord = {0, 0};
        }
        static const int idx[6] = {0, 1, 2, 2, 1, 3};
        SDL_RenderGeometry(r, nullptr, v, 4, idx, 6);
    }

    void sprite(const SpriteCmd& c, const Affine& base) {
        if (c.sprite < 0 || c.sprite >= sprites->size()) return;
        Uint8 a = alpha_byte(c.alpha);
        if (a == 0) return;
        if (!atlas_built) build_atlas();
        const Sprite& sp = sprites->get(c.sprite);
        int n = sp.frame_count();
        if (n == 0) return;
        int f = ((c.frame % n) + n) % n;
        const Slot& slot = slots[c.sprite][f];
        if (slot.page < 0) return;
        const Page& page = pages[slot.page];
        Affine m = base * Affine::translate(c.x, c.y) * Affine::rotate_ccw(c.angle) *
                   Affine::scale(c.xscale, c.yscale) * Affine::translate(-sp.xorig, -sp.yorig);
        quad(page.tex, slot.rect, page.w, page.h, m, c.colour, a, c.blend);
    }

    // ---- text --------------------------------------------------------------------------------

    TTF_Font* open_font(int px) {
        std::string_view bytes = embedded_asset("fonts/default.otf");
        if (bytes.empty()) return nullptr;
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        if (!rw) return nullptr;
        return TTF_OpenFontRW(rw, 1, px);
    }

    bool ensure_base_font() {
        if (base_font) return true;
        if (!ttf_ok) return false;
        base_font = open_font(kFontPixelSize);
        if (!base_font && !warned_font) {
            warned_font = true;
            std::fprintf(stderr, "renderer: no font, texts are skipped: %s\n", TTF_GetError());
        }
        return base_font != nullptr;
    }

    TTF_Font* font(int px) {
        auto it = fonts.find(px);
        if (it != fonts.end()) {
            it->second.used = draws;
            return it->second.font;
        }
        if (static_cast<int>(fonts.size()) >= kMaxOpenFonts) {
            auto old = std::min_element(
                fonts.begin(), fonts.end(),
                [](const auto& x, const auto& y) { return x.second.used < y.second.used; });
            TTF_CloseFont(old->second.font);
            fonts.erase(old);
        }
        TTF_Font* f = open_font(px);
        if (f) fonts[px] = {f, draws};
        return f;
    }

    double base_width(const std::string& s) {
        if (s.empty()) return 0;
        int w = 0, h = 0;
        TTF_SizeUTF8(base_font, s.c_str(), &w, &h);
        return w;
    }

    // Lines break at '\n' and, with a wrap width, between words, so that no line is wider than
    // the wrap unless a single word is.
    const Layout& layout(std::string_view text, double wrap) {
        std::string key = std::to_string(wrap < 0 ? -1.0 : wrap);
        key += '\x1f';
        key += text;
        auto it = layouts.find(key);
        if (it != layouts.end()) {
            it->second.used = draws;
            return it->second;
        }
        Layout lay;
        lay.used = draws;
        std::size_t start = 0;
        while (true) {
            std::size_t nl = text.find('\n', start);
            std::string para(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
            if (!para.empty() && para.back() == '\r') para.pop_back();
            if (wrap < 0) {
                lay.lines.push_back(para);
            } else {
                std::string cur;
                bool first = true;
                std::size_t p = 0;
                while (true) {
                    std::size_t sp = para.find(' ', p);
                    std::string word = para.substr(p, sp == std::string::npos ? sp : sp - p);
                    if (first) {
                        cur = word;
                        first = false;
                    } else {
                        std::string cand = cur + ' ' + word;
                        if (!cur.empty() && base_width(cand) > wrap) {
                            lay.lines.push_back(cur);
                            cur = word;
                        } else {
                            cur = std::move(cand);
                        }
                    }
                    if (sp == std::string::npos) break;
                    p = sp + 1;
                }
                lay.lines.push_back(cur);
            }
            if (nl == std::string_view::npos) break;
            start = nl + 1;
        }
        for (const auto& l : lay.lines) lay.w = std::max(lay.w, base_width(l));
        return layouts.emplace(std::move(key), std::move(lay)).first->second;
    }

    const LineTex* line_texture(const std::string& line, int px) {
        std::string key = std::to_string(px);
        key += '\x1f';
        key += line;
        auto it = lines.find(key);
        if (it != lines.end()) {
            it->second.used = draws;
            return it->second.tex ? &it->second : nullptr;
        }
        LineTex lt;
        lt.used = draws;
        if (TTF_Font* f = font(px)) {
            if (SDL_Surface* s =
                    TTF_RenderUTF8_Blended(f, line.c_str(), SDL_Color{255, 255, 255, 255})) {
                lt.tex = SDL_CreateTextureFromSurface(r, s);
                lt.w = s->w;
                lt.h = s->h;
                SDL_FreeSurface(s);
                if (lt.tex) SDL_SetTextureScaleMode(lt.tex, SDL_ScaleModeLinear);
            }
        }
        // A failed line is remembered too, so it isn't retried every frame.
        auto& slot = lines.emplace(std::move(key), lt).first->second;
        return slot.tex ? &slot : nullptr;
    }

    void text(const TextCmd& c, const Affine& base) {
        Uint8 a = alpha_byte(c.alpha);
        if (a == 0 || c.text.empty() || !ensure_base_font()) return;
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
        const Layout& lay = layout(c.text, c.wrap);
        double n = static_cast<double>(lay.lines.size());
        double top = c.valign == VAlign::top      ? 0
                     : c.valign == VAlign::middle ? -n * kLinePitch / 2
                                                  : -n * kLinePitch;
        for (std::size_t i = 0; i < lay.lines.size(); ++i) {
            const std::string& line = lay.lines[i];
            if (line.empty()) continue;
            const LineTex* lt = line_texture(line, px);
            if (!lt) continue;
            double lw = lt->w * q, lh = lt->h * q;
            double lx = c.halign == HAlign::left ? 0 : c.halign == HAlign::center ? -lw / 2 : -lw;
            double ly = top + double(i) * kLinePitch + (kLinePitch - lh) / 2;
            Affine m = t * Affine::translate(lx, ly) * Affine::scale(q, q);
            quad(lt->tex, SDL_Rect{0, 0, lt->w, lt->h}, lt->w, lt->h, m, c.colour, a,
                 Blend::normal);
        }
    }

    void sweep() {
        if (draws % 32 != 0) return;
        for (auto it = lines.begin(); it != lines.end();) {
            if (it->second.used + kTextKeepDraws < draws) {
                if (it->second.tex) SDL_DestroyTexture(it->second.tex);
                it = lines.erase(it);
            } else {
                ++it;
            }
        }
        std::erase_if(layouts,
                      [&](const auto& kv) { return kv.second.used + kTextKeepDraws < draws; });
    }
};

Renderer::Renderer(SDL_Renderer* renderer, std::shared_ptr<const SpriteRegistry> sprites)
    : impl_(std::make_unique<Impl>()) {
    impl_->r = renderer;
    impl_->sprites = sprites ? std::move(sprites) : std::make_shared<const SpriteRegistry>();
    SDL_RendererInfo info{};
    if (renderer && SDL_GetRendererInfo(renderer, &info) == 0)
        impl_->software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    impl_->squeezed_geometry = impl_->software && software_geometry_squeezes();
    impl_->ttf_ok = TTF_Init() == 0;
    if (!impl_->ttf_ok) std::fprintf(stderr, "renderer: TTF_Init: %s\n", TTF_GetError());
}

Renderer::~Renderer() = default;

const PortFit& Renderer::last_fit() const {
    return impl_->fit;
}

bool Renderer::has_font() const {
    return impl_->ensure_base_font();
}

void Renderer::measure_text(std::string_view text, double wrap, double& w, double& h) {
    w = h = 0;
    if (text.empty() || !impl_->ensure_base_font()) return;
    const Impl::Layout& lay = impl_->layout(text, wrap);
    w = lay.w;
    h = static_cast<double>(lay.lines.size()) * kLinePitch;
}

void Renderer::draw(const DrawList& list, int out_w, int out_h) {
    Impl& m = *impl_;
    SDL_Renderer* r = m.r;
    ++m.draws;
    SDL_RenderSetClipRect(r, nullptr);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    m.fit = fit_port(list.view.port_w, list.view.port_h, out_w, out_h);
    if (m.fit.w > 0 && m.fit.h > 0) {
        // Nothing spills onto the bars, not even the GUI's safe-area margins.
        SDL_Rect port{m.fit.x, m.fit.y, m.fit.w, m.fit.h};
        m.clip = port;
        SDL_RenderSetClipRect(r, &port);
        SDL_SetRenderDrawColor(r, list.background.r, list.background.g, list.background.b, 255);
        SDL_RenderFillRect(r, &port);
        const Affine world = world_to_output(list.view, m.fit);
        const Affine gui = gui_to_output(m.fit);
        for (const DrawCmd& cmd : list.cmds) {
            std::visit(
                [&](const auto& c) {
                    const Affine& base = c.layer == Layer::gui ? gui : world;
                    using T = std::decay_t<decltype(c)>;
                    if constexpr (std::is_same_v<T, SpriteCmd>)
                        m.sprite(c, base);
                    else if constexpr (std::is_same_v<T, RectCmd>)
                        m.rect(c, base);
                    else
                        m.text(c, base);
                },
                cmd);
        }
        SDL_RenderSetClipRect(r, nullptr);
    }
    m.sweep();
}

}  // namespace gx::sdl

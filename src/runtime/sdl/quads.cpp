/*
 * Places textured sprites and plain rectangles on the output through an affine transform, using
 * the simplest SDL call that can show the shape. Upright shapes are snapped to whole pixels and
 * copied or filled, sprites with square corners use SDL's rotated copy, and the rest become two
 * triangles. The software, clip and squeezed_geometry members only steer these choices and are not
 * changed here.
 */
#include "runtime/sdl/quads.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "runtime/sdl/sdl_quirks.h"

namespace gx::sdl {

Uint8 alpha_byte(double alpha) {
    if (!(alpha > 0)) return 0;
    return static_cast<Uint8>(std::lround(std::min(alpha, 1.0) * 255.0));
}

namespace {

SDL_BlendMode sdl_blend(Blend b) {
    return b == Blend::add ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
}

// The tolerance is relative to the axis length, so the answer does not depend on how large the
// sprite is scaled.
bool near_zero(double v, double scale) {
    return std::abs(v) <= 1e-9 * scale;
}

// Halves always round up, left of the origin too, so a run of whole pixels keeps its width
// wherever it lands.
double snap(double v) {
    // For example, -0.5 to 0.5 becomes 0 to 1, still one pixel wide, where std::round would give
    // -1 to 1.
    return std::floor(v + 0.5);
}

}  // namespace

void Quads::quad(SDL_Texture* tex, const SDL_Rect& src, int tex_w, int tex_h, const Affine& m,
                 Rgb colour, Uint8 alpha, Blend blend, int texel) {
    // src is in texels while m works in world pixels, so a 16-texel frame at texel = 2 is 32 units
    // wide.
    const double src_w = double(src.w) * texel, src_h = double(src.h) * texel;
    double len0 = std::hypot(m.a, m.b), len1 = std::hypot(m.c, m.d);
    // Skips a transform with a collapsed axis or a NaN or infinite term; the negated comparisons
    // catch NaN lengths.
    if (!(len0 > 1e-9) || !(len1 > 1e-9) || !std::isfinite(len0 + len1 + m.tx + m.ty)) return;
    SDL_SetTextureBlendMode(tex, sdl_blend(blend));
    if (near_zero(m.b, len0) && near_zero(m.c, len1)) {
        double x0 = m.tx, x1 = m.tx + m.a * src_w, y0 = m.ty, y1 = m.ty + m.d * src_h;
        // Edges are snapped instead of position and size, so sprites that share an edge still
        // meet. A span of 10.4 to 20.6 becomes 10 to 21.
        double left = snap(std::min(x0, x1)), right = snap(std::max(x0, x1));
        double top = snap(std::min(y0, y1)), bottom = snap(std::max(y0, y1));
        if (right <= left || bottom <= top) return;
        SDL_FRect dst{float(left), float(top), float(right - left), float(bottom - top)};
        // Sorting the edges lost the mirroring, so the signs of the scales bring it back as flip
        // flags.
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
        // The second axis turned back by phi, leaving its signed height scale; negative means the
        // sprite is mirrored. With a = 0, b = 1, c = 1, d = 0, phi is 90 degrees and ky is -1.
        double ky = -std::sin(phi) * m.c + std::cos(phi) * m.d;
        double w = len0 * src_w, h = std::abs(ky) * src_h;
        // A mirrored sprite is laid above the origin and pivots on its bottom edge, so the pivot
        // stays at (tx, ty) in both cases.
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
    // Colour and alpha travel in the vertices here, so the texture's own are set to neutral.
    SDL_SetTextureAlphaMod(tex, 255);
    SDL_Vertex v[4];
    const double lx[4] = {0, src_w, 0, src_w};
    const double ly[4] = {0, 0, src_h, src_h};
    for (int i = 0; i < 4; ++i) {
        double ox, oy;
        m.apply(lx[i], ly[i], ox, oy);
        v[i].position = {float(ox), float(oy)};
        v[i].color = {colour.r, colour.g, colour.b, alpha};
        // Dividing by texel returns to texture units. A frame at x = 10, 16 texels wide, runs from
        // 10 to 26, or from 10.5 to 27.5 when squeezed_geometry is set.
        double u = src.x + lx[i] / texel, w = src.y + ly[i] / texel;
        if (squeezed_geometry) {
            // Reach one texel past the far edges, and aim at texel centres, since those
            // coordinates are cut to whole texels.
            u = std::min(u + (lx[i] > 0 ? 1 : 0) + 0.5, double(tex_w));
            w = std::min(w + (ly[i] > 0 ? 1 : 0) + 0.5, double(tex_h));
        }
        v[i].tex_coord = {float(u / tex_w), float(w / tex_h)};
    }
    // The corners are numbered left to right, then top to bottom, and both triangles share the
    // diagonal from 1 to 2.
    static const int idx[6] = {0, 1, 2, 2, 1, 3};
    SDL_RenderGeometry(r, tex, v, 4, idx, 6);
}

// Takes only unmirrored copies with a positive size, which quad() ensures.
void Quads::copy_split(SDL_Texture* tex, const SDL_Rect& src, int left, int top, int right,
                       int bottom) {
    bool inside =
        left >= clip.x && top >= clip.y && right <= clip.x + clip.w && bottom <= clip.y + clip.h;
    // Only a stretched copy that crosses the clip edge has to be cut; the rest go out in one call.
    if (inside || (right - left == src.w && bottom - top == src.h)) {
        SDL_Rect dst{left, top, right - left, bottom - top};
        SDL_RenderCopy(r, tex, &src, &dst);
        return;
    }
    Piece xs[3], ys[3];
    // Each axis is cut on its own into at most three pieces, so the loops below make up to nine
    // copies.
    int nx = split_axis(src.x, src.w, left, right, clip.x, clip.x + clip.w, xs);
    int ny = split_axis(src.y, src.h, top, bottom, clip.y, clip.y + clip.h, ys);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            SDL_Rect s{xs[i].src0, ys[j].src0, xs[i].src_n, ys[j].src_n};
            SDL_Rect d{xs[i].dst0, ys[j].dst0, xs[i].dst1 - xs[i].dst0, ys[j].dst1 - ys[j].dst0};
            SDL_RenderCopy(r, tex, &s, &d);
        }
}

void Quads::rect(const RectCmd& c, const Affine& m) {
    Uint8 a = alpha_byte(c.alpha);
    if (a == 0) return;
    SDL_SetRenderDrawBlendMode(r, sdl_blend(c.blend));
    SDL_SetRenderDrawColor(r, c.colour.r, c.colour.g, c.colour.b, a);
    double len0 = std::hypot(m.a, m.b), len1 = std::hypot(m.c, m.d);
    if (near_zero(m.b, len0) && near_zero(m.c, len1)) {
        double x0, y0, x1, y1;
        // Two opposite corners are enough while the axes stay upright; a negative scale only swaps
        // them, and the sorting below undoes that.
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
        // All four corners are checked before anything is drawn, so a bad one drops the whole
        // rectangle.
        if (!std::isfinite(ox + oy)) return;
        v[i].position = {float(ox), float(oy)};
        v[i].color = {c.colour.r, c.colour.g, c.colour.b, a};
        v[i].tex_coord = {0, 0};
    }
    static const int idx[6] = {0, 1, 2, 2, 1, 3};
    SDL_RenderGeometry(r, nullptr, v, 4, idx, 6);
}

}  // namespace gx::sdl

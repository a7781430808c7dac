/*
 * Draws a two-texel texture on a scratch surface and reads one pixel back to learn how SDL's
 * software triangles sample, and cuts a stretched copy along one axis. In the cut, only the outer
 * pieces can be shortened by the clip, and each shows a single texel, so the texel boundaries stay
 * where the unclipped copy has them.
 */
#include "runtime/sdl/sdl_quirks.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace gx::sdl {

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
                // SDL may queue draws, and the surface is read directly below, so they must be
                // carried out first.
                SDL_RenderFlush(r);
                // Pixel 5 has its centre at 5.5 of 8, which is 5.5 * 2 / 8 = 1.375, in the green
                // texel. Squeezed by one texel it is 5.5 * 1 / 8 = 0.69, still in the red one.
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

namespace {

// Texel t of n stretched over [d0, d0 + w) starts at the first pixel whose centre it covers.
int texel_start(int d0, int w, int n, int t) {
    return d0 + static_cast<int>(std::ceil(double(t) * w / n - 0.5));
}

}  // namespace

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
    // Texels t0 and t1 may be cut by the clip; those between are whole. Four texels over [0, 10)
    // clipped to [1, 9) give a = 2 and b = 7: texel 0 on [1, 2), texels 1 and 2 on [2, 7), texel 3
    // on [7, 9).
    int a = texel_start(d0, w, n, t0 + 1), b = texel_start(d0, w, n, t1);
    if (a > v0) out[count++] = {s0 + t0, 1, v0, a};
    if (b > a && t1 > t0 + 1) out[count++] = {s0 + t0 + 1, t1 - t0 - 1, a, b};
    if (v1 > b) out[count++] = {s0 + t1, 1, b, v1};
    return count;
}

}  // namespace gx::sdl

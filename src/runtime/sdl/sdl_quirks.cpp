/*
 * Works around SDL behaviour that the drawing code would otherwise run into. One function draws a
 * tiny test picture and reads a pixel back, so its answer comes from the SDL in use and not from a
 * version number. Another does plain integer and rounding arithmetic to cut a stretched, clipped
 * copy along one axis. The last reaches past SDL into OpenGL and leaves the bindings as SDL
 * expects them with no target set. None of them needs another to run first.
 */
#include "runtime/sdl/sdl_quirks.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace gx::sdl {

bool software_geometry_squeezes() {
    // The static initialiser runs the probe on the first call only. If the surface, renderer or
    // texture cannot be made, the answer is false, as for an SDL that samples correctly.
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
                // Draws are queued, so the surface holds the picture only after this flush.
                SDL_RenderFlush(r);
                // Pixel 5 of row 2 has its centre at 5.5 / 8 = 0.6875 of the width. Over two
                // texels that is 1.375, the green one; squeezed by one texel it is 0.6875, still
                // the red one.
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

// With 4 texels over pixels 0 to 10, clipped to 3 to 9, texels 1 to 3 show. The cuts fall at 5 and
// 7, giving pieces 3-5, 5-7 and 7-9.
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
    // When shrinking, a texel may cover no pixel centre, so empty pieces are left out.
    if (a > v0) out[count++] = {s0 + t0, 1, v0, a};
    if (b > a && t1 > t0 + 1) out[count++] = {s0 + t0 + 1, t1 - t0 - 1, a, b};
    if (v1 > b) out[count++] = {s0 + t1, 1, b, v1};
    return count;
}

void release_dropped_targets(SDL_Renderer* r) {
#ifndef __EMSCRIPTEN__
    SDL_RendererInfo info{};
    if (!r || SDL_GetRendererInfo(r, &info) != 0 || !info.name ||
        std::strcmp(info.name, "opengl") != 0 || SDL_GetRenderTarget(r))
        return;
    using IsFramebuffer = unsigned char (*)(unsigned);
    using BindFramebuffer = void (*)(unsigned, unsigned);
    using FramebufferTexture = void (*)(unsigned, unsigned, unsigned, unsigned, int);
    // The same entry points with or without the extension's suffix, as the renderer found them.
    auto find = [](const char* core, const char* ext) {
        void* f = SDL_GL_GetProcAddress(core);
        return f ? f : SDL_GL_GetProcAddress(ext);
    };
    auto is_fb = reinterpret_cast<IsFramebuffer>(find("glIsFramebuffer", "glIsFramebufferEXT"));
    auto bind =
        reinterpret_cast<BindFramebuffer>(find("glBindFramebuffer", "glBindFramebufferEXT"));
    auto attach = reinterpret_cast<FramebufferTexture>(
        find("glFramebufferTexture2D", "glFramebufferTexture2DEXT"));
    if (!is_fb || !bind || !attach) return;
    constexpr unsigned kFramebuffer = 0x8D40, kColour0 = 0x8CE0, kTexture2D = 0x0DE1;
    // The queued draws first, which also makes the renderer's context current.
    SDL_RenderFlush(r);
    // SDL names a framebuffer per target size it met: a handful.
    for (unsigned name = 1; name <= 64; ++name) {
        if (!is_fb(name)) continue;
        bind(kFramebuffer, name);
        attach(kFramebuffer, kColour0, kTexture2D, 0, 0);
    }
    // Back to the default framebuffer, which matches the check above that no target is set.
    bind(kFramebuffer, 0);
#else
    (void)r;
#endif
}

}  // namespace gx::sdl

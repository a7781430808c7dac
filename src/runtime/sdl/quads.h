#pragma once
// Textured quads and filled rectangles through an affine map, onto an SDL_Renderer: whole pixels
// where the map is axis-aligned, SDL's rotated copy where it only turns, triangles otherwise.
#include <SDL.h>

#include "runtime/draw_list.h"
#include "runtime/sdl/view.h"

namespace gx::sdl {

// 0..1 -> 0..255; nothing, NaN included, is 0.
Uint8 alpha_byte(double alpha);

struct Quads {
    SDL_Renderer* r = nullptr;
    SDL_Rect clip{};  // the port, in output pixels
    // The software renderer rounds the source of a clipped stretched copy to whole texels,
    // shifting what shows by up to half a texel; such copies are split instead.
    bool software = false;
    bool squeezed_geometry = false;

    // Draws `src` of `tex` through `m`, which maps src-local pixels (0..w, 0..h, each texel
    // `texel` pixels wide) to the output. Axis-aligned draws land on whole pixels, so pixel art
    // and 1:1 text stay crisp and the software and GPU renderers agree.
    void quad(SDL_Texture* tex, const SDL_Rect& src, int tex_w, int tex_h, const Affine& m,
              Rgb colour, Uint8 alpha, Blend blend, int texel = 1);
    void rect(const RectCmd& c, const Affine& m);

private:
    void copy_split(SDL_Texture* tex, const SDL_Rect& src, int left, int top, int right,
                    int bottom);
};

}  // namespace gx::sdl

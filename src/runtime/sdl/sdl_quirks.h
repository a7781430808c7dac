#pragma once
// Where SDL's software renderer differs from the GPU ones, and the ways around it.
struct SDL_Renderer;

namespace gx::sdl {

// SDL 2.26's software triangles squeeze a texture region by one texel: they sample its far
// edge as the last texel rather than beyond it. Found out once, on a scratch surface, so a
// fixed SDL is simply used as it is.
bool software_geometry_squeezes();

// A stretched copy split into whole-texel pieces along one axis, so none of them is clipped.
struct Piece {
    int src0, src_n;  // texels
    int dst0, dst1;   // output pixels
};

// Splits texels [s0, s0 + n) stretched over output pixels [d0, d1), clipped to [c0, c1), into at
// most three pieces; returns how many.
int split_axis(int s0, int n, int d0, int d1, int c0, int c1, Piece out[3]);

// SDL's OpenGL renderer keeps a framebuffer for every size a target had, with the texture last
// drawn into left attached: a destroyed target's pixels stay held by the driver until another
// target of its size is drawn into, which may be never. With no target set, this detaches them
// all (SDL attaches a target's texture again whenever it sets one). Other renderers: nothing.
void release_dropped_targets(SDL_Renderer* r);

}  // namespace gx::sdl

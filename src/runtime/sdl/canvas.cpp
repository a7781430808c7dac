/*
 * Renders a draw list into a plain ARGB8888 surface through SDL's software renderer, then lets the
 * picture be read back by the pixel or saved as a PNG. The constructor makes the surface, the SDL
 * renderer on it and the Renderer on that, in this order; if either SDL step fails the Renderer
 * stays null, and draw() tests for that.
 */
#include "runtime/sdl/canvas.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "runtime/host/output_file.h"
#include "runtime/sdl/png_bytes.h"

namespace gx::sdl {

SoftwareCanvas::SoftwareCanvas(std::shared_ptr<const SpriteRegistry> sprites, int w, int h)
    : w_(std::max(w, 1)), h_(std::max(h, 1)) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w_, h_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface_) sdl_ = SDL_CreateSoftwareRenderer(surface_);
    if (!sdl_) {
        std::fprintf(stderr, "canvas: %dx%d: %s\n", w_, h_, SDL_GetError());
        return;
    }
    renderer_ = std::make_unique<Renderer>(sdl_, std::move(sprites));
}

SoftwareCanvas::~SoftwareCanvas() {
    // Torn down in reverse order: the Renderer still holds the SDL renderer, which in turn draws
    // into the surface.
    renderer_.reset();
    if (sdl_) SDL_DestroyRenderer(sdl_);
    if (surface_) SDL_FreeSurface(surface_);
}

void SoftwareCanvas::screenshot_size(const ViewRect& view, int& w, int& h) {
    w = std::max(1, static_cast<int>(std::lround(view.port_w)));
    h = std::max(1, static_cast<int>(std::lround(view.port_h)));
}

void SoftwareCanvas::draw(const DrawList& list) {
    if (!renderer_) return;
    renderer_->draw(list, w_, h_);
    SDL_RenderPresent(sdl_);
}

bool SoftwareCanvas::save_png(const std::string& path, std::string& error) {
    if (!surface_) {
        error = "no canvas";
        return false;
    }
    std::vector<std::uint8_t> png;
    return encode_png(surface_, png, error) &&
           write_whole_file(path, {reinterpret_cast<const char*>(png.data()), png.size()}, error);
}

Rgb SoftwareCanvas::pixel(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= w_ || y >= h_) return kBlack;
    // Rows lie pitch bytes apart, which may be more than w_ * 4, so the row is found in bytes
    // first.
    const auto* row =
        static_cast<const std::uint8_t*>(surface_->pixels) + std::size_t(y) * surface_->pitch;
    std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
    // The alpha in the top byte is dropped: 0xFFE6A046 gives 230, 160, 70.
    return Rgb{static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
               static_cast<std::uint8_t>(p)};
}

}  // namespace gx::sdl

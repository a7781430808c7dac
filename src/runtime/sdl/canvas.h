#pragma once
// The window's renderer on a plain surface in memory: no display, no video subsystem. Headless
// runs, screenshots, tests and CI draw here.
#include <memory>
#include <string>

#include "runtime/draw_list.h"
#include "runtime/sdl/renderer.h"
#include "runtime/sprites.h"

struct SDL_Surface;
struct SDL_Renderer;

namespace gx::sdl {

class SoftwareCanvas {
public:
    // Sizes below one pixel are taken as one.
    SoftwareCanvas(std::shared_ptr<const SpriteRegistry> sprites, int w, int h);
    ~SoftwareCanvas();
    SoftwareCanvas(const SoftwareCanvas&) = delete;
    SoftwareCanvas& operator=(const SoftwareCanvas&) = delete;

    // Screenshots are the port's size rounded: a 518.4 x 921.6 port gives 518 x 922.
    static void screenshot_size(const ViewRect& view, int& w, int& h);

    // False when the surface or its renderer could not be made; draw() then does nothing.
    bool ok() const { return renderer_ != nullptr; }
    int width() const { return w_; }
    int height() const { return h_; }

    void draw(const DrawList& list);
    // Every write checked through the close; false with the reason alone in `error`.
    bool save_png(const std::string& path, std::string& error);
    // The colour of an output pixel; black outside the canvas.
    Rgb pixel(int x, int y) const;
    Renderer& renderer() { return *renderer_; }

private:
    int w_ = 1, h_ = 1;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
};

}  // namespace gx::sdl

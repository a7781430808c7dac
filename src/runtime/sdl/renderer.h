#pragma once
// Turns a draw list into pixels through an SDL_Renderer: the port letterboxed into the output,
// world commands through the view, sprites from an atlas packed on first use, text rasterised at
// the size it appears on screen. The window and the headless canvas share this code.
#include <memory>
#include <string_view>

#include "runtime/draw_list.h"
#include "runtime/sprites.h"

struct SDL_Renderer;

namespace gx::sdl {

// (x, y) -> (a x + c y + tx, b x + d y + ty). Columns (a, b) and (c, d) are where the unit x and
// y vectors go.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    void apply(double x, double y, double& ox, double& oy) const {
        ox = a * x + c * y + tx;
        oy = b * x + d * y + ty;
    }
    // `this` after `inner`: maps p to this(inner(p)).
    Affine operator*(const Affine& inner) const;
    // False (and identity) when the map squashes everything onto a line.
    bool inverse(Affine& out) const;

    static Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Counter-clockwise as seen on screen, where y grows downwards.
    static Affine rotate_ccw(double degrees);
};

// Where the port lands in an output of out_w x out_h pixels: centred, aspect kept, on whole
// pixels. A gap thinner than a pixel is rounding, not letterbox, and is filled, so a 518.4 x 921.6
// port fills a 518 x 922 screenshot edge to edge.
struct PortFit {
    int x = 0, y = 0, w = 0, h = 0;  // output pixels
    double sx = 1, sy = 1;           // output pixels per port pixel
};
PortFit fit_port(double port_w, double port_h, int out_w, int out_h);

// World -> output pixels. The view rectangle is turned counter-clockwise by its angle about its
// centre, so the world on screen turns the other way, as under a camera that rolls.
Affine world_to_output(const ViewRect& view, const PortFit& fit);
// GUI (port pixels) -> output pixels.
Affine gui_to_output(const PortFit& fit);
// Output pixels -> world, the inverse of world_to_output; also right for points on the bars.
void output_to_world(const ViewRect& view, const PortFit& fit, double ox, double oy, double& wx,
                     double& wy);

// Text layout, in unscaled font pixels: lines are this far apart, whatever the size drawn.
inline constexpr double kLinePitch = kFontPixelSize * 1.25;

class Renderer {
public:
    // `renderer` stays owned by the caller and must outlive this.
    Renderer(SDL_Renderer* renderer, std::shared_ptr<const SpriteRegistry> sprites);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Clears the output to black and draws the whole list into it.
    void draw(const DrawList& list, int out_w, int out_h);
    // The fit of the last draw (zero-sized before the first).
    const PortFit& last_fit() const;

    // The block a text makes, in unscaled font pixels, laid out as draw() lays it out: `wrap`
    // as in TextCmd. Zero when the font is missing.
    void measure_text(std::string_view text, double wrap, double& w, double& h);
    // False when the embedded font could not be opened: texts are then skipped.
    bool has_font() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace gx::sdl

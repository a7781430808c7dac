#pragma once
// View maths: the port letterboxed into an output, and the affine maps from the world and the GUI
// to output pixels and back. No SDL here.
#include "runtime/draw_list.h"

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
    friend bool operator==(const PortFit&, const PortFit&) = default;
};
PortFit fit_port(double port_w, double port_h, int out_w, int out_h);

// The whole pixels a port has, as a screenshot of it has them: 518.4 x 921.6 gives 518 x 922.
void port_pixels(const ViewRect& view, int& w, int& h);

// Pixel art scaled by a fraction has uneven pixels (some one screen pixel wide, some two) that
// crawl while the view zooms. So the world is drawn once at its own pixels, one target pixel per
// world pixel whatever the screen, into a target of its own, and that picture is scaled to the
// port: where the screen has two or more pixels to each, first as whole blocks, and only what is
// left of the scale, under two, is smoothed. The cost of drawing does not grow with the density.
struct CrispPlan {
    bool use = false;    // false: one output pixel per world pixel already (or too small to help)
    int w = 0, h = 0;    // the target: the port at one pixel per world pixel
    int m = 1;           // output pixels per target pixel of the blocks, each way; 1: no blocks
    bool smooth = true;  // false: the blocks are the whole scale, nothing is left to smooth
    friend bool operator==(const CrispPlan&, const CrispPlan&) = default;
};
CrispPlan plan_crisp(const ViewRect& view, const PortFit& fit);

// World -> output pixels. The view rectangle is turned counter-clockwise by its angle about its
// centre, so the world on screen turns the other way, as under a camera that rolls.
Affine world_to_output(const ViewRect& view, const PortFit& fit);
// GUI (port pixels) -> output pixels.
Affine gui_to_output(const PortFit& fit);
// Output pixels -> world, the inverse of world_to_output; also right for points on the bars.
void output_to_world(const ViewRect& view, const PortFit& fit, double ox, double oy, double& wx,
                     double& wy);

}  // namespace gx::sdl

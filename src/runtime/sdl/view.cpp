/*
 * Builds the maps between world, GUI and output pixels out of small affine steps. The port is
 * first fitted into the output, and that fit then feeds both forward maps and the crisp scaling
 * plan. The way back inverts the same world map, so pointer positions agree with what was drawn.
 * Everything here is a pure calculation with no shared state.
 */
#include "runtime/sdl/view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gx::sdl {

Affine Affine::operator*(const Affine& in) const {
    // The inner offset passes through the outer linear part: scale by 2 after a move of 3 gives an
    // offset of 6, while the reverse order gives 3.
    return {a * in.a + c * in.b, b * in.a + d * in.b,        a * in.c + c * in.d,
            b * in.c + d * in.d, a * in.tx + c * in.ty + tx, b * in.tx + d * in.ty + ty};
}

bool Affine::inverse(Affine& out) const {
    double det = a * d - b * c;
    // The finite check also catches NaN, which would slip through the comparison.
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
    // Taken from the rounded size rather than s, so the port's edges land exactly on whole pixels;
    // the two axes may differ slightly.
    f.sx = f.w / port_w;
    f.sy = f.h / port_h;
    return f;
}

void port_pixels(const ViewRect& view, int& w, int& h) {
    // Nonsense sizes still give a picture: at least a pixel, at most what any renderer takes.
    auto whole = [](double v) {
        // NaN fails both comparisons and becomes 1, and lround never sees a huge value.
        return v >= 16384 ? 16384 : v >= 1 ? static_cast<int>(std::lround(v)) : 1;
    };
    w = whole(view.port_w);
    h = whole(view.port_h);
}

CrispPlan plan_crisp(const ViewRect& v, const PortFit& fit) {
    CrispPlan p;
    if (fit.w <= 0 || fit.h <= 0 || !(v.w > 0) || !(v.h > 0) || !(v.port_w > 0) || !(v.port_h > 0))
        return p;
    // Output pixels per world pixel; the smaller axis decides, as the view keeps its aspect.
    double s = std::min(fit.sx * v.port_w / v.w, fit.sy * v.port_h / v.h);
    // Within one percent of 1 there is nothing worth rescaling; the plan stays unused.
    if (!std::isfinite(s) || s < 0.5 || std::abs(s - 1) < 0.01) return p;
    p.w = std::max(1, static_cast<int>(std::lround(fit.w / s)));
    p.h = std::max(1, static_cast<int>(std::lround(fit.h / s)));
    if (s >= 2 - 1e-6) {
        // At s = 2.5, m is 2 and 1.25 is left to smooth; at 3, m is 3 and nothing is. The
        // tolerance keeps 2.9999999 from becoming 2.
        p.m = static_cast<int>(std::floor(s + 1e-6));
        p.smooth = std::abs(s / p.m - 1) >= 0.01;
    }
    p.use = true;
    return p;
}

Affine gui_to_output(const PortFit& fit) {
    return Affine::translate(fit.x, fit.y) * Affine::scale(fit.sx, fit.sy);
}

Affine world_to_output(const ViewRect& v, const PortFit& fit) {
    double zx = v.w != 0 ? v.port_w / v.w : 0;
    double zy = v.h != 0 ? v.port_h / v.h : 0;
    // Read from right to left: the view's centre goes to the origin, is turned, zoomed, then moved
    // to the port's centre. Turning or zooming before that first move would pivot about the
    // world's origin.
    return gui_to_output(fit) * Affine::translate(v.port_w / 2, v.port_h / 2) *
           Affine::scale(zx, zy) * Affine::rotate_ccw(-v.angle) *
           Affine::translate(-(v.x + v.w / 2), -(v.y + v.h / 2));
}

void output_to_world(const ViewRect& view, const PortFit& fit, double ox, double oy, double& wx,
                     double& wy) {
    Affine inv;
    // For a view of zero size the inverse fails and leaves the identity, so the output point comes
    // back unchanged.
    world_to_output(view, fit).inverse(inv);
    inv.apply(ox, oy, wx, wy);
}

}  // namespace gx::sdl

/*
 * Tests whether entities' sprite masks touch, and moves an entity up to a solid. Each query turns
 * an entity into a Placed, its mask with position, scale and rotation. overlaps() compares the
 * rotated bounding boxes first and samples pixels only in their shared part. The place and
 * instance queries repeat that test, or a single point test, over solids_ or one kind's list, and
 * skip destroyed entities, which stay listed until reap(). The tested position is passed apart
 * from the entity, so a move can be tried before it is made.
 */
#include "runtime/game.h"

#include <algorithm>
#include <cmath>

#include "runtime/portable_math.h"

namespace gx {

namespace {

// Exact values at the right angles keep axis-aligned motion free of drift; the rest comes out
// the same on every build.
void sincos_deg(double deg, double& s, double& c) {
    pmath::sincos_deg(deg, s, c);
}

struct Placed {
    const Sprite* sprite = nullptr;
    const Mask* mask = nullptr;
    double x = 0, y = 0, xs = 1, ys = 1, s = 0, c = 1;
    bool ok = false;
};

// Leaves ok false when there is nothing to collide with: no valid sprite, no masks, an empty mask
// or a zero scale. Zero scale has to stop here because placed_covers() divides by it.
Placed place(const SpriteRegistry& sprites, const Entity& e, double px, double py) {
    Placed p;
    int si = e.mask_index >= 0 ? e.mask_index : e.sprite_index;
    if (si < 0 || si >= sprites.size()) return p;
    const Sprite& sp = sprites.get(si);
    if (sp.masks.empty() || e.image_xscale == 0 || e.image_yscale == 0) return p;
    int frame = wrap_frame(e.image_index, std::max(1, sp.frame_count()));
    p.sprite = &sp;
    p.mask = &sp.mask(frame);
    if (p.mask->empty()) return p;
    p.x = px;
    p.y = py;
    p.xs = e.image_xscale;
    p.ys = e.image_yscale;
    sincos_deg(e.image_angle, p.s, p.c);
    p.ok = true;
    return p;
}

void placed_bbox(const Placed& p, double& x1, double& y1, double& x2, double& y2) {
    const Mask& m = *p.mask;
    // x2 and y2 are inclusive, hence the + 1 for the far edge: columns 0 to 15 with origin 8 and
    // scale 2 span -16 to 16. A negative scale swaps the ends, which the min and max below sort
    // out.
    double lx[2] = {(m.x1 - p.sprite->xorig) * p.xs, (m.x2 + 1 - p.sprite->xorig) * p.xs};
    double ly[2] = {(m.y1 - p.sprite->yorig) * p.ys, (m.y2 + 1 - p.sprite->yorig) * p.ys};
    x1 = y1 = 1e300;
    x2 = y2 = -1e300;
    for (double dx : lx) {
        for (double dy : ly) {
            double wx = p.x + dx * p.c + dy * p.s;
            double wy = p.y - dx * p.s + dy * p.c;
            x1 = std::min(x1, wx);
            x2 = std::max(x2, wx);
            y1 = std::min(y1, wy);
            y2 = std::max(y2, wy);
        }
    }
}

// Runs the transform of placed_bbox() backwards: shift, rotate back, unscale, add the origin.
// Floor keeps -0.3 in column -1, where a bare cast would pull it into column 0.
bool placed_covers(const Placed& p, double wx, double wy) {
    double rx = wx - p.x, ry = wy - p.y;
    double dx = rx * p.c - ry * p.s;
    double dy = rx * p.s + ry * p.c;
    double lx = dx / p.xs + p.sprite->xorig;
    double ly = dy / p.ys + p.sprite->yorig;
    return p.mask->solid_at(static_cast<int>(std::floor(lx)), static_cast<int>(std::floor(ly)));
}

}  // namespace

bool Game::bbox(const Entity& e, double px, double py, double& x1, double& y1, double& x2,
                double& y2) const {
    Placed p = place(*sprites_, e, px, py);
    if (!p.ok) return false;
    placed_bbox(p, x1, y1, x2, y2);
    return true;
}

bool Game::overlaps(const Entity& e, double px, double py, const Entity& other) const {
    Placed a = place(*sprites_, e, px, py);
    Placed b = place(*sprites_, other, other.x, other.y);
    if (!a.ok || !b.ok) return false;
    double ax1, ay1, ax2, ay2, bx1, by1, bx2, by2;
    placed_bbox(a, ax1, ay1, ax2, ay2);
    placed_bbox(b, bx1, by1, bx2, by2);
    double ix1 = std::max(ax1, bx1), iy1 = std::max(ay1, by1);
    double ix2 = std::min(ax2, bx2), iy2 = std::min(ay2, by2);
    if (ix1 >= ix2 || iy1 >= iy2) return false;
    // Sample world pixel centres inside the shared box: two masks touch when some pixel of the
    // world is covered by both.
    long long i1 = static_cast<long long>(std::floor(ix1 - 0.5)) + 1;
    // The first index whose centre lies past the box's edge: an edge at 10.2 gives 10 (centre
    // 10.5), one at 10.7 gives 11.
    long long j1 = static_cast<long long>(std::floor(iy1 - 0.5)) + 1;
    for (long long j = j1; j + 0.5 < iy2; ++j) {
        double wy = j + 0.5;
        if (wy < iy1) continue;
        for (long long i = i1; i + 0.5 < ix2; ++i) {
            double wx = i + 0.5;
            if (wx < ix1) continue;
            if (placed_covers(a, wx, wy) && placed_covers(b, wx, wy)) return true;
        }
    }
    return false;
}

bool Game::place_free(const Entity& e, double px, double py) const {
    // Which solid blocks makes no difference, so the order they became solid in will do.
    for (const Entity* o : solids_) {
        // reap() removes only destroyed entities from solids_, so one that is no longer solid can
        // still be met here.
        if (o == &e || o->destroyed() || !o->solid) continue;
        if (overlaps(e, px, py, *o)) return false;
    }
    return true;
}

bool Game::place_meeting(const Entity& e, double px, double py, int kind_number) const {
    return instance_place(e, px, py, kind_number) != nullptr;
}

Entity* Game::instance_place(const Entity& e, double px, double py, int kind_number) const {
    // Kind lists are in creation order, so the oldest match is returned.
    for (Entity* o : by_kind(kind_number)) {
        if (o == &e || o->destroyed()) continue;
        if (overlaps(e, px, py, *o)) return o;
    }
    return nullptr;
}

bool Game::point_in(const Entity& e, double px, double py) const {
    Placed p = place(*sprites_, e, e.x, e.y);
    return p.ok && placed_covers(p, px, py);
}

Entity* Game::instance_position(double px, double py, int kind_number) const {
    for (Entity* o : by_kind(kind_number))
        if (!o->destroyed() && point_in(*o, px, py)) return o;
    return nullptr;
}

void Game::move_contact_solid(Entity& e, double direction, double max_distance) {
    if (max_distance <= 0 || !place_free(e, e.x, e.y)) return;
    double s, c;
    sincos_deg(direction, s, c);
    double left = max_distance;
    while (left > 0) {
        // Whole steps, then the remainder: 2.5 is walked as 1, 1 and 0.5. The entity keeps the
        // last free position, so a gap shorter than one step can remain.
        double step = std::min(1.0, left);
        double nx = e.x + c * step, ny = e.y - s * step;
        if (!place_free(e, nx, ny)) break;
        e.x = nx;
        e.y = ny;
        left -= step;
    }
}

}  // namespace gx

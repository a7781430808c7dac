/*
 * Builds the scenery of level 1 once, in a fixed creation order, and then sends in flocks of one
 * to three birds at random intervals. on_create takes the view centre and the ground line as the
 * origin for the layers and draws the first wait and flock size. create_group reads that size, so
 * it must be drawn beforehand; on_step draws the next one after each flock.
 */
#include "scenery/level_creator.h"

#include "core/globals.h"
#include "runtime/numbers.h"
#include "scenery/ambient.h"
#include "scenery/layers.h"

namespace gx {

namespace {

constexpr double kBirdRise = 200;  // birds fly this far above the ground line
constexpr double kBirdDepth = 2;

struct LayerRow {
    int sprite;
    double speed;
    double dx;    // from the view centre
    double gaps;  // above the ground line, in gaps
    double bg_depth;
};

// Level 1 in creation order, split where the mote emitter and the first flock go in between.
constexpr LayerRow kFixedRows[] = {
    {9, 1, 0, 0, -1},
    {11, 1, 0, 0, -1},
    {12, 1, 0, 0, -1},
};
constexpr LayerRow kParallaxRows[] = {
    {28, 1, -55, 19, 6.5},
    {29, 2, -85, 18, 3.5},
    {30, 1, -40, 23, 4.5},
};
constexpr LayerRow kBackRows[] = {
    {21, 1, 75, 20, 3},   {23, 1, 50, 24, 2},  {16, 1, 50, 40, 1.7},
    {18, 1, 60, 36, 1.4}, {8, 1, 0, 58, 1.05},
};

}  // namespace

void O_Level_Creator::on_create(Game& g) {
    const ViewRect& v = g.view();
    visible = false;
    xx = v.x + v.w / 2;
    yy = globals(g).Ground_y;
    gap_ratio = 100;
    // A hundredth of the view height: at 600 a gap is 6, so a row with 19 gaps sits 114 above the
    // ground line.
    gap = v.h / gap_ratio;
    timer_create = kGroupWait + g.rng().real(kGroupWaitSpread);
    nb_random = static_cast<double>(g.rng().whole(1, 3));

    // Other levels get no layers here, but the timer set above still runs in on_step, so flocks
    // come there too.
    if (globals(g).Level != 1) return;
    auto add = [&](const LayerRow& r) {
        Sr_BG_ini(g, *this, scenery_sprite(g, r.sprite), r.speed, xx + r.dx, yy - r.gaps * gap,
                  r.bg_depth);
    };
    for (const LayerRow& r : kFixedRows) add(r);
    g.create<O_Particle_System>(x, y);
    for (const LayerRow& r : kParallaxRows) add(r);
    create_group(g);
    for (const LayerRow& r : kBackRows) add(r);
    // The sky hangs from just above the view's top edge and stays there.
    Sr_BG_ini(g, *this, scenery_sprite(g, 24), 1, xx, v.y - 3 * gap, 1);
}

void O_Level_Creator::create_group(Game& g) {
    const double w = g.view().w;
    const int bird = scenery_sprite(g, 26);
    const double y_start = yy - kBirdRise;
    // xx is the view's centre at creation, so xx + w lies half a view width beyond that view's
    // right edge.
    Sr_BG_ini(g, *this, bird, 1, xx + w, y_start, kBirdDepth);
    if (nb_random >= 2) {
        double x2 = xx + w + 20 + g.rng().real(30);
        Sr_BG_ini(g, *this, bird, 1, x2, y_start, kBirdDepth);
    }
    if (nb_random >= 3) {
        double x3 = xx + w + 40 + g.rng().real(30);
        Sr_BG_ini(g, *this, bird, 1, x3, y_start, kBirdDepth);
    }
}

void O_Level_Creator::on_step(Game& g) {
    if (g.input().key_pressed(Key::B)) {
        const ViewRect& v = g.view();
        Sr_BG_ini(g, *this, scenery_sprite(g, 26), 1, v.x + v.w, yy - kBirdRise, kBirdDepth);
    }
    timer_create -= 1;
    if (approx_lt(timer_create, 1)) {
        create_group(g);
        // Added rather than assigned, so the fraction left in the timer carries over into the next
        // wait.
        timer_create += kGroupWait + g.rng().real(kGroupWaitSpread);
        nb_random = static_cast<double>(g.rng().whole(1, 3));
    }
}

void O_Level_Creator::trace_fields(FieldSink& out) const {
    out.field("xx", xx);
    out.field("yy", yy);
    out.field("gap_ratio", gap_ratio);
    out.field("gap", gap);
    out.field("timer_create", timer_create);
    out.field("nb_random", nb_random);
}

}  // namespace gx

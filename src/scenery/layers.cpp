/*
 * Creates scenery sprites, places them against the view and draws them. Sr_BG_ini makes a layer,
 * and set_sprite picks from the sprite's name the rule it is drawn by. At each end step
 * Sr_BG_Parallax works out the position anew from the anchor and the view, unless bg_depth is 0,
 * so motion kept in x or y would be lost; on_draw sums the drift apart from them. The lens flares
 * also depend on the level's running time, read from the globals.
 */
#include "scenery/layers.h"
#include "core/globals.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace gx {

namespace {

// Birds are never removed and pile up over a long title screen, so the ones far out of the view
// are not sent to the renderer; the margin keeps a rotated or zooming view from catching one.
bool off_view(Game& g, int sprite, double px, double py, double scale) {
    const Sprite& sp = g.sprites().get(sprite);
    const ViewRect& v = g.view();
    // Half the longer side on each edge: a view of 400 by 600 keeps birds up to 300 px outside it.
    double margin = std::max(v.w, v.h) / 2;
    double x1 = px - sp.xorig * scale, y1 = py - sp.yorig * scale;
    double x2 = x1 + sp.width * scale, y2 = y1 + sp.height * scale;
    return x2 < v.x - margin || x1 > v.x + v.w + margin || y2 < v.y - margin ||
           y1 > v.y + v.h + margin;
}

}  // namespace

// Rounds both ends inwards, so 2.3 to 5.7 draws from 3 to 5. For 2.2 to 2.8 that gives 3 and 2, an
// empty range, so both ends become 2. The swap lets the caller pass the ends in either order.
long long whole_between(Random& rng, double a, double b) {
    if (a > b) std::swap(a, b);
    double lo = std::ceil(a), hi = std::floor(b);
    if (lo > hi) lo = hi = std::round(a);  // no whole number between: the nearest one
    return rng.whole(static_cast<long long>(lo), static_cast<long long>(hi));
}

const char* scenery_sprite_name(int number) {
    switch (number) {
        case 8:
            return "S_Sky_Clouds";
        case 9:
            return "S_Lense_Flare_Circle";
        case 11:
            return "S_Lense_Flare_Hexa";
        case 12:
            return "S_Lense_Flare_Hexa_2";
        case 16:
            return "S_Cloud_1";
        case 18:
            return "S_Volcano_2";
        case 21:
            return "S_Hills";
        case 23:
            return "S_Hills_Far";
        case 24:
            return "S_Sky";
        case 26:
            return "S_Bird";
        case 28:
            return "S_Jungle_Near";
        case 29:
            return "S_Jungle_Far";
        case 30:
            return "S_Jungle";
        default:
            return nullptr;
    }
}

// The -1 for an unlisted number is a value set_sprite accepts: such a layer exists but draws
// nothing.
int scenery_sprite(Game& g, int number) {
    const char* name = scenery_sprite_name(number);
    return name ? g.sprite_id(name) : -1;
}

void O_Level_BG::on_create(Game& g) {
    const ViewRect& v = g.view();
    depth = kLayerOwnDepth;
    xx = static_cast<double>(whole_between(g.rng(), v.x, v.w));
    speed_x = 0;
    speed_y = 0;
    speed_add_x = -(10 + g.rng().real(30)) / 10;
    speed_add_y = speed_add_x / 4;
    scale = (6 + g.rng().real(4)) * 0.1;
    // The start frame is drawn now, but the sprite only comes with Sr_BG_ini: keep the share.
    frame_unit = g.rng().real(1);
    image_index = 0;
}

void O_Level_BG::set_sprite(Game& g, int sprite) {
    sprite_index = sprite;
    int n = sprite >= 0 ? g.sprites().get(sprite).frame_count() : 0;
    // A share of 0.5 on 8 frames starts at frame 4; with no sprite n is 0 and so is the frame.
    image_index = frame_unit * n;
    // The draw rule goes with the sprite; picked here once rather than by name every frame.
    rule = DrawRule::plain;
    if (sprite < 0) return;
    const std::string& name = g.sprites().get(sprite).name;
    static const std::pair<const char*, DrawRule> kRules[] = {
        {"S_Grass", DrawRule::grass},
        {"S_Grass_2", DrawRule::grass},
        {"S_Cloud_1", DrawRule::cloud},
        {"S_Sky_Clouds", DrawRule::sky_clouds},
        {"S_Volcano_2", DrawRule::volcano},
        {"S_Bird", DrawRule::bird},
        {"S_Lense_Flare_Hexa", DrawRule::flare_hexa},
        {"S_Lense_Flare_Hexa_2", DrawRule::flare_hexa_2},
        {"S_Lense_Flare_Circle", DrawRule::flare_circle},
    };
    for (const auto& [n_, r] : kRules)
        if (name == n_) rule = r;
}

void O_Level_BG::on_end_step(Game& g) {
    Sr_BG_Parallax(g, *this);
}

void O_Level_BG::on_draw(Game& g) {
    speed_x += speed_add_x;
    speed_y += speed_add_y;
    if (sprite_index < 0) return;
    const double t = globals(g).Run_Time_Level;
    const int s = sprite_index;
    const double f = image_index;
    auto flare = [&](double fx, double fy, double sc, double angle) {
        // Falls in a straight line from 0.1 at t = 0 through 0.06 at t = 10 to nothing at about t
        // = 25.
        double alpha = 0.1 - 0.004 * t;
        if (alpha <= 0) return;  // gone after the start tap
        g.draw_sprite(s, f, fx, fy, sc, sc, angle, kWhite, alpha, Blend::add);
    };
    switch (rule) {
        case DrawRule::grass:
            g.draw_sprite(s, f, xx, y, 0.8, 0.8);
            break;
        case DrawRule::cloud:
            g.draw_sprite(s, f, x, y, 1, 1, 0, kWhite, 0.7);
            break;
        case DrawRule::sky_clouds:
            g.draw_sprite(s, f, xx, y, 1, 1, 0, kWhite, 0.2);
            break;
        case DrawRule::bird:
            // The parallax rule puts x back to the anchor, so the drift is added only here; the
            // test must use the same shifted position as the drawing.
            if (!off_view(g, s, x + speed_x, y + speed_y, scale))
                g.draw_sprite(s, f, x + speed_x, y + speed_y, scale, scale);
            break;
        case DrawRule::flare_hexa:
            flare(x + 1.1 * t, y - 2 * t, 0.7, 0);
            break;
        case DrawRule::flare_hexa_2:
            flare(x + t, y - 0.8 * t, 0.3, 90);
            break;
        case DrawRule::flare_circle:
            flare(x + 2 * t, y - 6 * t, 0.8, 90);
            break;
        case DrawRule::volcano:
        case DrawRule::plain:
            g.draw_sprite(s, f, x, y);
            break;
    }
}

void O_Level_BG::trace_fields(FieldSink& out) const {
    out.field("x_start", x_start);
    out.field("y_start", y_start);
    out.field("bg_depth", bg_depth);
    out.field("xx", xx);
    out.field("speed_x", speed_x);
    out.field("speed_y", speed_y);
    out.field("speed_add_x", speed_add_x);
    out.field("speed_add_y", speed_add_y);
    out.field("scale", scale);
    out.field("frame_unit", frame_unit);
    out.field("rule", static_cast<int>(rule));
}

// on_create has to run first, since set_sprite uses the frame_unit drawn there. The anchor takes
// effect at the layer's next end step; until then it stands at the caller's position.
O_Level_BG* Sr_BG_ini(Game& g, const Entity& caller, int sprite, double image_speed, double x_start,
                      double y_start, double bg_depth) {
    O_Level_BG* e = g.create<O_Level_BG>(caller.x, caller.y);
    e->set_sprite(g, sprite);
    e->image_speed = image_speed;
    e->bg_depth = bg_depth;
    e->x_start = x_start;
    e->y_start = y_start;
    return e;
}

void Sr_BG_Parallax(Game& g, ParallaxEntity& e) {
    if (e.bg_depth > 0) {
        e.x = e.x_start;
        // With y_start 500, view y 100 and bg_depth 2 the layer lies at 550 and so shifts by half
        // the view's motion. A factor of 1 keeps it still on the screen.
        e.y = e.y_start + g.view().y / e.bg_depth;
        // A factor of 2 gives 0.5 and 6.5 about 0.15, so layers with a larger factor are drawn in
        // front.
        e.depth = 1 / e.bg_depth;
    } else if (e.bg_depth < 0) {
        e.x = e.x_start;
        e.y = e.y_start;
    }
}

}  // namespace gx

/*
 * Places, moves and draws the decorative entities: ground, grass, sun glows, light rays and motes.
 * Each picks its position and looks in on_create from the current view, the globals and the shared
 * random generator, so the view and Ground_y must be set before these entities are created. Rays
 * and motes then change over time, while ground, grass and the second glow stay where they were
 * put. Random draws come from one sequence, so reordering or adding a draw changes the values that
 * later draws receive.
 */
#include "scenery/ambient.h"

#include "core/globals.h"
#include "runtime/numbers.h"

namespace gx {

void O_Ground::on_create(Game& g) {
    x = g.view().x + g.view().w / 2;
    y = globals(g).Ground_y;
    sprite_index = g.sprite_id("S_Ground_2");
    depth = kGroundDepth;
}

void O_Ground::on_draw(Game& g) {
    // The level is read at each draw, so the entity also exists on other levels but shows nothing
    // there.
    if (globals(g).Level == 1) g.draw_sprite(sprite_index, image_index, x, y);
}

void O_Grass::on_create(Game& g) {
    const ViewRect& v = g.view();
    x = static_cast<double>(whole_between(g.rng(), v.x, v.w));
    y = globals(g).Ground_y + 5;
    // The start frame is drawn before the tuft picks its sprite; both tufts sway alike.
    double frame_unit = g.rng().real(1);
    sprite = static_cast<double>(g.rng().whole(1, 2));
    sprite_index = g.sprite_id(sprite == 1 ? "S_Grass" : "S_Grass_2");
    // Scales the 0 to 1 draw to the sprite's own frame count: 0.5 with 8 frames starts at frame 4.
    // The guard skips the lookup when no sprite was found.
    if (sprite_index >= 0) image_index = frame_unit * g.sprites().get(sprite_index).frame_count();
    depth = kGrassDepth;
}

void O_Grass::on_draw(Game& g) {
    g.draw_sprite(sprite_index, image_index, x, y, 0.7, 0.7, 0, kWhite, 0.5);
}

void O_Sunlight::on_create(Game& g) {
    const ViewRect& v = g.view();
    x = v.x + v.w / 2;
    x_start = x;
    y_start = v.y;
    bg_depth = 2;
    sprite_index = g.sprite_id("S_Sunlight");
    depth = 1 / bg_depth;
}

void O_Sunlight::on_draw(Game& g) {
    g.draw_sprite(sprite_index, image_index, x, y, 1, 1, 0, kWhite, 1, Blend::add);
}

void O_Sunlight::trace_fields(FieldSink& out) const {
    out.field("x_start", x_start);
    out.field("y_start", y_start);
    out.field("bg_depth", bg_depth);
}

void O_Sunlight_t::on_create(Game& g) {
    const ViewRect& v = g.view();
    x = v.x + g.rng().real(v.w);
    y = v.y;
    sprite_index = g.sprite_id("S_Sunlight");
    depth = kSunDepth;
}

void O_Sunlight_t::on_draw(Game& g) {
    g.draw_sprite(sprite_index, image_index, x, y, 1, 1, 0, kWhite, 1, Blend::add);
}

// Picks a spot from a tenth of the view's width in, up to its right edge: for a view 1000 wide,
// 100 to 1000 from its left side.
void O_Overlay::new_position(Game& g) {
    const ViewRect& v = g.view();
    x_pos = v.x + v.w / 10 + static_cast<double>(whole_between(g.rng(), 0, v.w - v.w / 10));
}

// Rolls one cycle's look: a fade speed of 0.0005 to 0.0014 per step, a peak of 0.1, 0.2 or 0.3,
// and a sideways drift of up to 0.3 px per step either way. At speed 0.001, a peak of 0.2 takes
// about 200 steps to reach. The speed must stay above zero, or on_step would never leave a phase.
void O_Overlay::new_cycle(Game& g) {
    opacity_speed = (g.rng().real(9) / 10 + 0.5) * 0.001;
    opacity_max = static_cast<double>(g.rng().whole(0, 2)) / 10 + 0.1;
    x_direction = g.rng().whole(0, 1) == 0 ? 1 : -1;
    x_move = static_cast<double>(g.rng().whole(0, 30)) / 100 * x_direction;
}

void O_Overlay::on_create(Game& g) {
    visible = true;
    depth = kRayDepth;
    sprite_index = g.sprite_id("S_Overlay_Ray");
    angle = 15;
    timer_first = 300 + g.rng().real(500);
    new_position(g);
    y_start = static_cast<double>(g.rng().whole(0, 100));
    y_pos = 0;
    opacity = 0;
    opacity_fade = 0;
    new_cycle(g);
    timer_new = 0;
}

void O_Overlay::on_step(Game& g) {
    if (g.input().key_pressed(Key::Space)) {
        // The answer may come after this ray is gone, so the callback keeps the id and looks the
        // ray up again instead of holding a pointer.
        EntityId me = id;
        g.prompt_integer("angle?", 0, [me](Game& gg, double answer) {
            if (O_Overlay* ray = gg.get<O_Overlay>(me)) ray->angle = answer;
        });
    }
    timer_first -= 1;
    x_pos += x_move;
    // Height is recomputed from the view each step, so the ray follows the camera vertically,
    // while x_pos drifts on its own in the scene. With the view at 0 and y_start 40 it sits at
    // -340.
    y_pos = g.view().y - y_start - 300;
    if (opacity_fade == 0 && timer_first < 0) {
        opacity += opacity_speed;
        if (opacity > opacity_max) {
            opacity_fade = 1;
            timer_new = 300 + g.rng().real(500);
        }
    }
    // Not an else: the step that passes the peak already takes the first fade-out step too.
    if (opacity_fade == 1) {
        opacity -= opacity_speed;
        // In the dark phase each step goes just below zero and is reset to 0, and that is what
        // keeps timer_new counting down.
        if (opacity < 0) {
            opacity = 0;
            timer_new -= 1;
            if (timer_new < 0) {
                // Done only while the ray is invisible, so its jump to a new place is not seen.
                new_position(g);
                opacity = 0;
                opacity_fade = 0;
                new_cycle(g);
                y_start = static_cast<double>(g.rng().whole(0, 100));
            }
        }
    }
}

void O_Overlay::on_draw(Game& g) {
    if (opacity <= 0) return;  // dark: nothing to add
    g.draw_sprite(sprite_index, image_index, x_pos, y_pos, 1.2, 1.2, angle, kWhite, opacity,
                  Blend::add);
}

void O_Overlay::trace_fields(FieldSink& out) const {
    out.field("angle", angle);
    out.field("timer_first", timer_first);
    out.field("x_pos", x_pos);
    out.field("y_pos", y_pos);
    out.field("y_start", y_start);
    out.field("opacity", opacity);
    out.field("opacity_fade", opacity_fade);
    out.field("opacity_speed", opacity_speed);
    out.field("opacity_max", opacity_max);
    out.field("timer_new", timer_new);
    out.field("x_direction", x_direction);
    out.field("x_move", x_move);
}

void O_Particle_System::on_create(Game& g) {
    visible = false;
    timer_create = 20 + g.rng().real(100);
}

void O_Particle_System::on_step(Game& g) {
    // An extra mote on demand; the timer keeps its own schedule.
    if (g.input().key_pressed(Key::P)) g.create<O_Particle_Single>(x, y);
    timer_create -= 1;
    if (approx_lt(timer_create, 1)) {
        g.create<O_Particle_Single>(x, y);
        // Adding instead of assigning carries the remainder over: 0.4 left plus a roll of 150
        // gives 150.4.
        timer_create += 50 + g.rng().real(200);
    }
}

void O_Particle_Single::on_create(Game& g) {
    const ViewRect& v = g.view();
    x = v.x + g.rng().real(v.w);
    double low = g.rng().real(v.h);
    // Starts anywhere from the view's top to half a view below its bottom: for a height of 600, 0
    // to 900 down. Those below the edge rise into sight later.
    y = v.y + low + g.rng().real(v.h) / 2;
    v_speed = (g.rng().real(20) + 5) * 0.1;
    depth = kMoteDepth;
    scale = (2 + g.rng().real(5)) * 0.1;
    opacity = (3 + g.rng().real(5)) * 0.1;
    number = static_cast<double>(g.rng().whole(1, 2));
    sprite_index = g.sprite_id("S_Mote");
}

void O_Particle_Single::on_step(Game& g) {
    const ViewRect& v = g.view();
    // Removed only once half a view height above the top edge, which leaves room for the view to
    // move up again.
    if (y < v.y - v.h / 2) g.destroy(*this);
}

void O_Particle_Single::on_draw(Game& g) {
    // The mote rises here and not in on_step, so its motion depends on being drawn: one move per
    // draw call.
    y -= v_speed;
    g.draw_sprite(sprite_index, image_index, x, y, scale, scale, 0, kWhite, opacity, Blend::add);
    if (number == 2)
        g.draw_sprite(sprite_index, image_index, x + 20, y + 20, scale / 2, scale / 2, 0, kWhite,
                      opacity, Blend::add);
}

void O_Particle_Single::trace_fields(FieldSink& out) const {
    out.field("v_speed", v_speed);
    out.field("scale", scale);
    out.field("opacity", opacity);
    out.field("number", number);
}

}  // namespace gx

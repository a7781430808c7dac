/*
 * Brings the title in piece by piece and moves each piece from its own Draw. O_Title counts steps
 * and creates the items; each item then advances its motion and fade once per drawn frame, before
 * it is drawn. The global Tap_To_Start picks the phase: at 0 the item slows to a halt and fades
 * in, above 0 it speeds away, fades out and finally destroys itself. The item number, set just
 * after creation, selects the sprite, the fly-out speed and the drawing branch.
 */
#include "screens/title.h"

#include <algorithm>

#include "core/globals.h"
#include "runtime/numbers.h"
#include "screens/screen_text.h"

namespace gx {

namespace {

constexpr double kTitleScale = 0.7;
constexpr double kDinoHoldFrame = 30;  // the dinosaur's resting pose, held once it is reached
constexpr double kPromptScale = 1.4;

}  // namespace

void O_Title::on_create(Game&) {
    timer = 0;
    visible = false;
}

void O_Title::on_step(Game& g) {
    timer += 1;
    int item = timer == 3 ? 1 : timer == 8 ? 2 : timer == 20 ? 3 : 0;
    if (item) title_item_create(g, item, x, y);
}

void O_Title::trace_fields(FieldSink& out) const {
    out.field("timer", timer);
}

O_Title_UI* title_item_create(Game& g, int item, double x, double y) {
    O_Title_UI* e = g.create<O_Title_UI>(x, y);
    e->item = item;
    // The logo shimmers and the dinosaur plays its entrance; the prompt is only text.
    if (item == 1) e->sprite_index = g.sprite_id("S_Title_Gorlax");
    if (item == 2) e->sprite_index = g.sprite_id("S_Title_Dino");
    e->image_index = 0;
    return e;
}

void O_Title_UI::on_create(Game& g) {
    const ViewRect& v = g.view();
    x = v.x + v.w / 2;
    y = v.y + v.h / 3.5;
    depth = -1;
    image_speed = 1;
    image_xscale = image_yscale = kTitleScale;
}

double O_Title_UI::fly_ratio() const {
    return item == 1 ? 1.4 : item == 2 ? 1.3 : 1.2;
}

void O_Title_UI::move(Game& g) {
    if (globals(g).Tap_To_Start == 0) {
        // From 7 the steps shrink to 6.3, 5.67 and so on, about 62 px over 40 frames; the 41st
        // falls below 0.1 and ends the slide. The opacity goes from 0.1 to its cap of 1 in seven
        // frames.
        y_move *= deceleration_ratio;
        if (approx_lt(y_move, 0.1)) y_move = 0;
        y -= y_move;
        opacity = std::min(1.0, opacity * opacity_fade);
        return;
    }
    active += 1;
    // The slide in may have left y_move at 0, which no factor could set moving again.
    if (active == 1) y_move = 0.5;
    y_move *= fly_ratio();
    y -= y_move;
    opacity *= 0.8;
}

double O_Title_UI::prompt_alpha(Game& g) {
    timer_blink += 1;
    // With blink_speed 20 a cycle lasts 21 frames: hidden for counts 1 to 9, shown for 10 to 21,
    // then back to 0.
    opacity_blink = timer_blink < blink_speed / 2 ? 0 : 1;
    if (timer_blink > blink_speed) timer_blink = 0;
    timer += 1;
    // The blink waits until frame 90 and ends at the start tap, so the prompt slides in and out on
    // the steady fade.
    return timer < 90 || globals(g).Tap_To_Start > 0 ? opacity : opacity_blink;
}

void O_Title_UI::on_draw(Game& g) {
    move(g);
    if (globals(g).Tap_To_Start > 0 && approx_lt(y, g.view().y - 600)) {
        // Gone above the view and faded out: its motion would only keep growing from here.
        g.destroy(*this);
        return;
    }
    if (item == 1) {
        g.draw_sprite(sprite_index, image_index, x, y, kTitleScale, kTitleScale, 0, kWhite,
                      opacity);
    } else if (item == 2) {
        timer += 1;
        double frame = timer < kDinoHoldFrame ? image_index : kDinoHoldFrame;
        g.draw_sprite(sprite_index, frame, x, y + gap / 2, kTitleScale, kTitleScale, 0, kWhite,
                      opacity);
    } else if (item == 3) {
        double a = prompt_alpha(g);
        // The shadow shows only near full opacity.
        draw_shadowed_text(g, screen_text(kTapToStart, x, y + gap * 6, kPromptScale, kWhite, a),
                           x - 2, y + gap * 6 + 2, a - 0.8, Unseen::skip);
    }
}

void O_Title_UI::trace_fields(FieldSink& out) const {
    out.field("item", item);
    out.field("y_move", y_move);
    out.field("deceleration_ratio", deceleration_ratio);
    out.field("opacity", opacity);
    out.field("opacity_fade", opacity_fade);
    out.field("active", active);
    out.field("timer", timer);
    out.field("timer_blink", timer_blink);
    out.field("blink_speed", blink_speed);
    out.field("opacity_blink", opacity_blink);
}

}  // namespace gx

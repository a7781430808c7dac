#include "screens/fades.h"

#include <algorithm>

#include "audio/sound_control.h"
#include "runtime/numbers.h"
#include "services/ads_control.h"

namespace gx {

namespace {

constexpr double kFadeDepth = -9999;  // in front of everything else in the world

void draw_overlay(Game& g, double alpha) {
    const ViewRect& v = g.view();
    g.draw_rect(v.x, v.y, v.x + v.w, v.y + v.h, kBlack, std::clamp(alpha, 0.0, 1.0));
}

}  // namespace

void O_Fade_Out::on_create(Game&) {
    intro_fade_out = 1;
    timer = 0;
    depth = kFadeDepth;
}

void O_Fade_Out::on_draw(Game& g) {
    timer += 1;
    if (timer > 5) intro_fade_out -= 0.05;
    // Stepped by 0.05, the alpha lands near zero rather than on it: the 25th frame is clear.
    if (approx_gt(intro_fade_out, 0))
        draw_overlay(g, intro_fade_out);
    else if (approx_lt(intro_fade_out, 0))
        g.destroy(*this);
}

void O_Fade_Out::trace_fields(FieldSink& out) const {
    out.field("intro_fade_out", intro_fade_out);
    out.field("timer", timer);
}

void O_Fade_In::on_create(Game& g) {
    intro_fade_in = 0;
    depth = kFadeDepth;
    game_over_music_fade_out(g);
    // Every fade runs the step, so a second press before the restart counts a second time.
    restart_ad_step(g);
}

void O_Fade_In::on_draw(Game& g) {
    intro_fade_in += 0.1;
    draw_overlay(g, intro_fade_in);
    // Full black on the 10th frame; the 11th asks for the restart, done at the frame's end.
    if (approx_gt(intro_fade_in, 1)) g.restart_scene();
}

void O_Fade_In::trace_fields(FieldSink& out) const {
    out.field("intro_fade_in", intro_fade_in);
}

}  // namespace gx

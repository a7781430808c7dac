#include "screens/tips.h"

#include <algorithm>

#include "screens/screen_text.h"
#include "storage/store_access.h"

namespace gx {

namespace {

void tip_text(Game& g, const char* s, double x, double y, double scale, double alpha) {
    draw_screen_text(g, s, x, y, scale, kWhite, std::min(alpha, 1.0));
}

}  // namespace

void O_Tips::on_create(Game&) {
    time_show = 0;
    opacity = 0;
    step = 0;
    depth = -900;  // over the run, under nothing that can be open by now
}

void O_Tips::on_draw(Game& g) {
    const ViewRect& v = g.view();
    x = v.x + v.w / 2;
    y = v.y + v.h / 2 - 50;
    time_show += 1;

    // A press, or a game controller's button (a pad has no pointer to press with); a key may
    // start the run but must not skip the explanation.
    const Input& in = g.input();
    if (time_show > 30 && (in.pointer_pressed() || in.pad_pressed())) {
        if (step == 0) {
            step = 1;
        } else {
            SiniContext s = store(g);
            vrk_sini_open(s, kSettingsFile);
            vrk_sini_write_real(s, "tips", "activated", 0);
            vrk_sini_close(s);
            g.create_kind(kind::O_Enemies, x, y);  // the wave scheduler, known by number
            g.destroy(*this);                      // this frame still shows "GOOD LUCK" once
        }
    }

    if (time_show > 20) {
        opacity += 0.02;
        g.draw_rect(v.x, y - 54, v.x + v.w, y + 54, kBlack, std::min(opacity, 0.5));
        if (step == 0) {
            tip_text(g, "Tap once to jump", x, y - 20, 1.8, opacity);
            tip_text(g, "Twice to double jump", x, y + 20, 1.8, opacity);
        } else {
            tip_text(g, "GOOD LUCK", x, y, 2.5, opacity);
        }
    }
}

void O_Tips::trace_fields(FieldSink& out) const {
    out.field("time_show", time_show);
    out.field("opacity", opacity);
    out.field("step", step);
}

}  // namespace gx

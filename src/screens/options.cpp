/*
 * Drives the options menu as a small cycle of entities that create and destroy one another. The
 * corner button sets options_on and builds the background and four option buttons; the first three
 * of those swap the buttons for a panel and its exit, while the fourth changes the sound mode in
 * place. The exit removes the panel and tells the background to fade, and the end of that fade
 * creates a new corner button, whose creation sets options_on back to 0. Positions and rectangles
 * are taken from the current view, since the camera can move it.
 */
#include "screens/options.h"

#include <algorithm>

#include "audio/sound_control.h"
#include "build_config.h"
#include "core/globals.h"
#include "runtime/numbers.h"
#include "screens/score_display.h"
#include "screens/screen_text.h"
#include "storage/store_access.h"

namespace gx {

namespace {

constexpr double kTitleScale = 2.34;
constexpr double kHelpTextScale = 1.17;
constexpr double kStatsTextScale = 1.3;

// The buttons' common base has no kind of its own, so the four kinds are named one by one; a new
// button kind needs its line here.
void destroy_option_buttons(Game& g) {
    g.destroy_all<O_Option_Button_1>();
    g.destroy_all<O_Option_Button_2>();
    g.destroy_all<O_Option_Button_3>();
    g.destroy_all<O_Option_Button_4>();
}

// Help, About or Stats: the panel and its exit over the background, which stays.
template <class Panel>
void open_panel(Game& g) {
    // The panel keeps this x and y as its layout origin: the view's centre line and top edge. The
    // corner button goes too, and options_on stays 1 until the background's fade creates its
    // successor.
    const ViewRect& v = g.view();
    g.create<Panel>(v.x + v.w / 2, v.y);
    g.create<O_Options_Exit>(v.x, v.y);
    destroy_option_buttons(g);
    g.destroy_all<O_Options>();
}

// Drawn width and height of the entity's sprite at its scale.
void drawn_size(const Game& g, const Entity& e, double& w, double& h) {
    // An entity without a sprite measures 0 by 0, which also keeps a negative id out of the sprite
    // lookup.
    w = h = 0;
    if (e.sprite_index < 0) return;
    const Sprite& s = g.sprites().get(e.sprite_index);
    w = s.width * e.image_xscale;
    h = s.height * e.image_yscale;
}

}  // namespace

// ---- options button ---------------------------------------------------------------------------

void O_Options::on_create(Game& g) {
    globals(g).options_on = 0;
    sprite_index = g.sprite_id("S_Options");
    image_speed = 0;
    image_xscale = image_yscale = scale;
    image_alpha = 0.3;
    depth = kDepthOptionButtons;
    // Must follow the sprite and scale assignments, because the placement is worked out from the
    // drawn size.
    place(g);
}

void O_Options::place(Game& g) {
    const ViewRect& v = g.view();
    double w, h;
    drawn_size(g, *this, w, h);
    // The margin scales with the button: a sprite drawn 80 px wide is placed 96 px left of the
    // view's right edge.
    x = v.x + v.w - 1.2 * w;
    y = v.y + v.h - 1.2 * h;
}

// After the camera has moved the view in Step, so the button is drawn (and pressed next frame)
// where the corner now is.
void O_Options::on_end_step(Game& g) {
    place(g);
}

void O_Options::on_press(Game& g) {
    if (globals(g).options_on == 0) {
        globals(g).options_on = 1;
        g.create<O_Options_BG>(0, 0);
        g.create<O_Option_Button_1>(0, 0);
        g.create<O_Option_Button_2>(0, 0);
        g.create<O_Option_Button_3>(0, 0);
        g.create<O_Option_Button_4>(0, 0);
    } else {
        // A second press takes the menu away at once, without the background's fade.
        globals(g).options_on = 0;
        g.destroy_all<O_Options_BG>();
        destroy_option_buttons(g);
    }
}

// ---- background -------------------------------------------------------------------------------

void O_Options_BG::on_create(Game&) {
    opacity = 0;
    destroy = 0;
    depth = kDepthOptionsBG;
}

void O_Options_BG::on_step(Game& g) {
    if (destroy == 0) {
        // Reaches the 0.75 ceiling in 15 steps and holds there, so the scene stays dimly visible.
        opacity = std::min(0.75, opacity + 0.05);
        return;
    }
    opacity -= 0.05;
    // From 0.75, the fourteenth step brings the opacity to 0.05 and ends the fade. The position
    // passed to the new button is irrelevant, as it places itself on creation.
    if (approx_lt(opacity, 0.1)) {
        g.create<O_Options>(x, y);
        g.destroy(*this);
    }
}

void O_Options_BG::on_draw(Game& g) {
    const ViewRect& v = g.view();
    g.draw_rect(v.x, v.y, v.x + v.w, v.y + v.h, kBlack, opacity);
}

void O_Options_BG::trace_fields(FieldSink& out) const {
    out.field("opacity", opacity);
    out.field("destroy", destroy);
}

// ---- option buttons ---------------------------------------------------------------------------

void Option_Button::set_up(Game& g, int k, const char* sprite) {
    const ViewRect& v = g.view();
    // Buttons 1 to 4 stand at 20, 40, 60 and 80 percent of the view width.
    x = v.x + v.w * k / 5;
    y = v.y + v.h * 3 / 4;
    // Delays of 0, 2, 4 and 6 make the buttons start on their first, third, fifth and seventh
    // steps.
    delay = (k - 1) * 2;
    position_speed = 25;
    position_speed_velocity = 0.8;
    opacity = 0;
    opacity_speed = 0.08;
    sprite_index = g.sprite_id(sprite);
    // Animation is held still, which lets the sound button use its frame number as a mode display.
    image_speed = 0;
    image_xscale = image_yscale = scale;
    image_alpha = 0;
    depth = kDepthOptionButtons;
}

void Option_Button::on_step(Game&) {
    delay -= 1;
    if (delay < 0) {
        // Back to 0 so that the next decrement goes below zero again and the button keeps moving
        // on every later step.
        delay = 0;
        // The first move is 20 px, then 16, 12.8 and so on, for a total rise approaching 100 px.
        position_speed *= position_speed_velocity;
        y -= position_speed;
        // The alpha takes the value from before the increase, so the first moving step is still
        // invisible and full opacity comes on the fourteenth.
        image_alpha = opacity;
        opacity = std::min(1.0, opacity + opacity_speed);
    }
}

void Option_Button::trace_fields(FieldSink& out) const {
    out.field("delay", delay);
    out.field("position_speed", position_speed);
    out.field("position_speed_velocity", position_speed_velocity);
    out.field("opacity", opacity);
    out.field("opacity_speed", opacity_speed);
}

void O_Option_Button_1::on_press(Game& g) {
    open_panel<O_Option_1>(g);
}

void O_Option_Button_2::on_press(Game& g) {
    open_panel<O_Option_2>(g);
}

void O_Option_Button_3::on_press(Game& g) {
    open_panel<O_Option_3>(g);
}

namespace {

double sound_frame(double sfx) {
    return sfx == kSfxOff ? 1 : sfx == kSfxAll ? 2 : 0;
}

}  // namespace

void O_Option_Button_4::on_create(Game& g) {
    set_up(g, 4, "S_Option_Sound");
    image_index = sound_frame(globals(g).sfx);
}

void O_Option_Button_4::on_step(Game& g) {
    // The base step does the rise and fade-in; without it the button would stay at alpha 0.
    Option_Button::on_step(g);
    // Read again each step, so the picture follows the mode whatever changed it.
    image_index = sound_frame(globals(g).sfx);
}

// Stores the new mode on every press; the menu stays open, so repeated presses step through the
// modes.
void O_Option_Button_4::on_press(Game& g) {
    double mode = sound_mode_next(g);
    SiniContext s = store(g);
    vrk_sini_open(s, kSettingsFile);
    vrk_sini_write_real(s, "options", "sfx", mode);
    vrk_sini_close(s);
}

// ---- panels -------------------------------------------------------------------------------------

void Option_Panel::on_create(Game&) {
    depth = kDepthPanel;
}

// Painted back to front: the page covers the view, the 70 px band covers its top, and the title
// and content go over both.
void Option_Panel::on_draw(Game& g) {
    const ViewRect& v = g.view();
    g.draw_rect(v.x, v.y, v.x + v.w, v.y + v.h, kPanelGrey);
    g.draw_rect(v.x, v.y, v.x + v.w, v.y + 70, kTitleBandGrey);
    draw_shadowed_text(g, screen_text(title(), x, v.y + 35, kTitleScale), x + 5, v.y + 30, 0.3);
    draw_content(g);
}

void O_Option_1::draw_content(Game& g) {
    const ViewRect& v = g.view();
    // cx lies 30 px right of the view's centre, so cx - 30 in the calls below is the true centre
    // line.
    double cx = v.x + v.w / 2 + 30, cy = v.y + v.h / 2;
    g.draw_rect(v.x, cy + 130, v.x + v.w, cy + 145, kTitleBandGrey);
    g.draw_sprite(g.sprite_id("S_Help_Arrow_1"), 0, cx - 30, cy - 155, 0.5, 0.5, 0, kWhite, 0.2);
    g.draw_sprite(g.sprite_id("S_Help_Arrow_2"), 0, cx - 170, cy - 15, 0.5, 0.5, 0, kWhite, 0.2);
    g.draw_sprite(g.sprite_id("S_Enemy_1"), 8, cx - 55, cy + 134, 1.1, 1.1);
    g.draw_sprite(g.sprite_id("S_Enemy_2"), 11, cx + 120, cy + 120, 0.9, 0.9);
    // The tucked jump pose: the sprite's last frame, since it has fewer than eleven.
    int jump = g.sprite_id("S_Jump");
    // A missing sprite has a negative id and gets frame 0 without a lookup. With 8 frames, the
    // minimum of 10 and 7 selects frame 7.
    double jump_frame = jump < 0 ? 0 : std::min(10, g.sprites().get(jump).frame_count() - 1);
    g.draw_sprite(jump, jump_frame, cx - 55, cy - 5);
    draw_screen_text(g, "tap once to jump", cx - 135, cy - 40, kHelpTextScale, kWhite, 1, 80);
    draw_screen_text(g, "tap twice to double jump", cx + 35, cy - 130, kHelpTextScale, kWhite, 1,
                     110);
    draw_screen_text(g, "Each jump over", cx - 30, cy + 170, kHelpTextScale, kWhite, 1, 130);
    draw_screen_text(g, "a dino gives 1 point", cx - 30, cy + 195, kHelpTextScale, kWhite, 1, 180);
}

void O_Option_2::on_create(Game& g) {
    Option_Panel::on_create(g);
    // The intro's logo plays on in the About panel.
    sprite_index = g.sprite_id("S_Intro");
    // Lets image_index advance, which draw_content passes on to draw the moving logo.
    image_speed = 1;
}

void O_Option_2::draw_content(Game& g) {
    // The panel's y is the view's top, so content starts 45 px below the title band.
    double yy = y + 115;
    draw_screen_text(g, "CONCEPT", x, yy, 1.56, kGrey);
    for (int i = 0; i < 3; ++i) draw_screen_text(g, kConceptCredits[i], x, yy + 29 * (i + 1), 1.3);
    draw_screen_text(g, "DEV & DESIGN", x, yy + 154, 1.56, kGrey);
    draw_screen_text(g, kDevDesignCredit, x, yy + 183, 1.3);
    g.draw_sprite(sprite_index, image_index, x, yy + 301, 0.35, 0.35);
    // Under the logo, small: which build this is, for a player's bug report.
    draw_screen_text(g, std::string("version ") + build::version, x, yy + 365, 1.0, kGrey);
}

std::array<StatsRow, 6> stats_rows(const Game& g) {
    const Globals& gl = globals(g);
    // commit_run adds a run to the lifetime sums when it ends, so the current score, and the run
    // time below, are added here for display without being stored.
    double total = gl.score_cumulated + gl.Score;
    return {{
        {"Best Score", num_to_text(gl.highscore)},
        {"Total Score", num_to_text(total)},
        {"Average Score", num_to_text(total / gl.games_nb)},
        {"Total Games", num_to_text(gl.games_nb)},
        {"Total Jumps: ", num_to_text(gl.jumps_nb)},
        {"Time Played", Sr_time_decode(g, gl.time_played + gl.Run_Time_Run)},
    }};
}

// Rows are rebuilt on every draw. Labels lie 55 px apart with the value 23 px under its label, so
// the sixth pair sits at yy + 275 and yy + 298.
void O_Option_3::draw_content(Game& g) {
    double yy = y + 115;
    auto rows = stats_rows(g);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        double ry = yy + 55 * static_cast<double>(r);
        draw_screen_text(g, rows[r].label, x, ry, kStatsTextScale);
        draw_screen_text(g, rows[r].value, x, ry + 23, kStatsTextScale, kGrey);
    }
}

// ---- exit button --------------------------------------------------------------------------------

void O_Options_Exit::on_create(Game& g) {
    sprite_index = g.sprite_id("S_Options_Exit");
    image_speed = 0;
    image_xscale = image_yscale = scale;
    depth = kDepthPanelExit;
    place(g);
}

// A fixed offset from the view's top-left corner, which puts the exit inside the title band.
void O_Options_Exit::place(Game& g) {
    x = g.view().x + 32;
    y = g.view().y + 37;
}

void O_Options_Exit::on_end_step(Game& g) {
    place(g);
}

void O_Options_Exit::on_press(Game& g) {
    // The background has to outlive the panel: its fade is what brings the options button back.
    // Any panel kind may be open, so all three are cleared.
    g.each<O_Options_BG>([](O_Options_BG& bg) { bg.destroy = 1; });
    g.destroy_all<O_Option_1>();
    g.destroy_all<O_Option_2>();
    g.destroy_all<O_Option_3>();
    g.destroy_all<O_Options>();
    g.destroy(*this);
}

}  // namespace gx

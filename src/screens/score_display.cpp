/*
 * Draws the running score and a page of debug values over the view, and turns frame counts into
 * clock text. The entry function at the end checks the globals and calls the two drawing helpers,
 * overlay before score. Drawing the score also changes shared state: it shrinks Score_Size, so the
 * size effect advances once per call.
 */
#include "screens/score_display.h"

#include <algorithm>
#include <cmath>

#include "core/globals.h"
#include "runtime/numbers.h"
#include "screens/game_over.h"
#include "screens/screen_text.h"

namespace gx {

// At 60 frames a second, 223500 frames are 3725 seconds: 62 whole minutes, 1 hour, then 2 minutes
// and 5 seconds left over, giving 01:02:05. Minutes must be reduced before the seconds line uses
// them. Hours do not wrap at 24.
std::string Sr_time_decode(const Game& g, double frames) {
    double seconds = std::floor(frames / g.room_speed());
    double minutes = std::floor(seconds / 60);
    double hours = std::floor(minutes / 60);
    minutes -= hours * 60;
    seconds -= hours * 3600 + minutes * 60;
    auto two = [](double v) {
        std::string s = num_to_text(v);
        return v < 10 ? "0" + s : s;
    };
    return two(hours) + ":" + two(minutes) + ":" + two(seconds);
}

namespace {

void overlay(Game& g) {
    const Globals& gl = globals(g);
    const ViewRect& v = g.view();
    System* sys = g.services().system;
    // Either service may be absent; the ad status is then empty and the display size reads 0.
    std::string ad = g.services().ads ? g.services().ads->interstitial_status() : std::string();
    double total = gl.score_cumulated + gl.Score;
    const std::string lines[16] = {
        "Wave: " + num_to_text(gl.debug_wave),
        "Invicibility: " + num_to_text(gl.debug_invicible),
        "Current Wave: " + num_to_text(gl.debug_wave_nb),
        "Room Speed: " + num_to_text(g.room_speed()),
        "Level Time: " + num_to_text(gl.Run_Time_Level),
        "wave nb: " + num_to_text(gl.Wave_Current),
        "Width: " + num_to_text(sys ? sys->display_width() : 0) +
            "   Height: " + num_to_text(sys ? sys->display_height() : 0),
        "highscore: " + num_to_text(gl.highscore),
        "game_nb: " + num_to_text(gl.games_nb),
        "jumps_nb: " + num_to_text(gl.jumps_nb),
        "run_time: " + Sr_time_decode(g, gl.Run_Time_Run),
        "time_played: " + Sr_time_decode(g, gl.time_played + gl.Run_Time_Run),
        "Score Cumul: " + num_to_text(total),
        "Average Score: " + num_to_text(total / gl.games_nb),
        "Ad Load: " + ad,
        "Interstitial COunt: " + num_to_text(gl.Ad_Interstitial_Count),
    };
    for (int k = 1; k <= 16; ++k) {
        TextCmd t;
        t.text = lines[k - 1];
        t.x = v.x + 30;
        t.y = v.y + 30.0 * k;
        t.xscale = t.yscale = 2;
        t.colour = kBlack;
        t.halign = HAlign::left;
        t.valign = VAlign::middle;
        g.draw_text(std::move(t));
    }
}

void score(Game& g) {
    Globals& gl = globals(g);
    const ViewRect& v = g.view();
    const auto* over = g.first<O_Game_Over>();
    // Fades in over 15 frames to the 0.3 cap. After game over the cap holds until the controller's
    // timer reaches 10, then the value falls to 0 at 25.
    double a = over ? 0.5 - over->timer * 0.02 : gl.Run_Time_Level * 0.02;
    a = std::min(a, 0.3);
    gl.Score_Size -= 0.2;
    if (gl.Score_Size < 0) gl.Score_Size = 0;
    // A Score_Size of 2 is drawn at 1.8 and is back to normal size after five draws; smaller
    // values never shrink the text below scale 4.
    double s = std::max(gl.Score_Size, 1.0);

    const double shadow_x = v.x + v.w / 2 + 3, shadow_y = v.y + v.h / 25 + 3;
    draw_shadowed_text(
        g,
        screen_text(num_to_text(gl.Score), shadow_x - 3, shadow_y - 3, 4 * s, kScoreColour, 3 * a),
        shadow_x, shadow_y, a - 0.1);
}

}  // namespace

void draw_score_and_overlay(Game& g) {
    // A debug_info of 0 is what turns the overlay on.
    if (globals(g).debug_info == 0) overlay(g);
    if (globals(g).Run_Time_Level > 0) score(g);
}

}  // namespace gx

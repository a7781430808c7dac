#include "screens/game_over.h"

#include "audio/sound_control.h"
#include "core/globals.h"
#include "screens/game_over_ui.h"
#include "services/online.h"
#include "storage/store_access.h"

namespace gx {

namespace {

// Controller frames (before the common delay) on which panel items 0 to 6 appear.
constexpr double kItemFrames[] = {17, 20, 21, 23, 28, 33, 38};

}  // namespace

void commit_run(Game& g) {
    Globals& gl = globals(g);
    SiniContext s = store(g);
    vrk_sini_open(s, kSettingsFile);
    // The in-memory best stays as loaded: the panel compares against it, the next scene reloads.
    if (gl.Score > gl.highscore) vrk_sini_write_real(s, "stats", "highscore", gl.Score);
    gl.score_cumulated += gl.Score;
    vrk_sini_write_real(s, "stats", "score_cumulated", gl.score_cumulated);
    gl.games_nb += 1;
    vrk_sini_write_real(s, "stats", "games_nb", gl.games_nb);
    gl.jumps_nb += gl.jumps_nb_count;
    vrk_sini_write_real(s, "stats", "jumps_nb", gl.jumps_nb);
    gl.time_played += gl.Run_Time_Run;
    vrk_sini_write_real(s, "stats", "time_played", gl.time_played);
    post_run_score(g);
    vrk_sini_close(s);
    upload_run_record(g);
}

void O_Game_Over::on_create(Game& g) {
    timer = 0;
    add = 5;
    visible = false;
    commit_run(g);
}

void O_Game_Over::on_step(Game& g) {
    timer += 1;
    for (int item = 0; item < 7; ++item) {
        if (timer != kItemFrames[item] + add) continue;
        if (item == 0) game_over_music_start(g);
        auto* ui = g.create<O_Game_Over_UI>(x, y);
        ui->item = item;
    }
}

void O_Game_Over::trace_fields(FieldSink& out) const {
    out.field("timer", timer);
    out.field("add", add);
}

}  // namespace gx

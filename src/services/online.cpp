/*
 * Sends the finished run held in the globals to two outside services, the platform leaderboard and
 * the backend, and returns without a word when the service it needs is absent. Both calls read the
 * same per-run values, so they have to come before anything resets those for the next run.
 */
#include "services/online.h"

#include "build_config.h"
#include "core/globals.h"

namespace gx {

namespace {

Platform platform_of(Game& g) {
    // With no system service the run counts as Platform::other, which picks leaderboard_other and
    // the record text "Other".
    return g.services().system ? g.services().system->platform() : Platform::other;
}

const char* record_platform(Platform p) {
    switch (p) {
        case Platform::ios:
            return "iOS";
        case Platform::android:
            return "Android";
        default:
            return "Other";
    }
}

}  // namespace

void post_run_score(Game& g) {
    Leaderboard* board = g.services().leaderboard;
    if (!board || !board->available()) return;
    const char* id =
        platform_of(g) == Platform::ios ? build::leaderboard_ios : build::leaderboard_other;
    board->post_score(id, globals(g).Score);
}

void upload_run_record(Game& g) {
    ParseApi* backend = g.services().backend;
    if (!backend) return;
    const Globals& gl = globals(g);
    int record = backend->create_object(kStatsClass);
    backend->set_field(record, "gx_score", gl.Score);
    // One game per record: the lifetime totals stay on the device.
    backend->set_field(record, "gx_games_nb", 1.0);
    // This is the run's own jump count; commit_run adds it into jumps_nb, the lifetime total.
    backend->set_field(record, "gx_jumps_nb", gl.jumps_nb_count);
    backend->set_field(record, "gx_time_played", gl.Run_Time_Run);
    backend->set_field(record, "gx_platform", std::string(record_platform(platform_of(g))));
    backend->save(record);
}

}  // namespace gx

#pragma once
// Where a finished game goes beyond the device: its score to the platform leaderboard and one
// small record to the backend. Both are fire-and-forget.
#include "runtime/game.h"

namespace gx {

inline constexpr const char* kStatsClass = "GX_stats";

// Posts the run's score to this platform's leaderboard, only while the service is available;
// a skipped post is never made later.
void post_run_score(Game& g);
// Uploads the record of this one game: score, 1 game, its jumps, its frames, the platform.
void upload_run_record(Game& g);

}  // namespace gx

#pragma once
// The game-over controller: created once per run by the fighter, one frame after the deadly
// contact. It commits the run to the lifetime statistics, sends it to the leaderboard and the
// backend, then starts the game-over music and builds the panel one item at a time.
#include "core/kinds.h"
#include "runtime/game.h"

namespace gx {

class O_Game_Over : public Entity {
public:
    GX_KIND(O_Game_Over, kind::O_Game_Over);

    double timer = 0;  // frames since creation; the score display fades out on it
    double add = 5;    // common delay of every scheduled frame below

    void on_create(Game& g) override;
    void on_step(Game& g) override;
    void trace_fields(FieldSink& out) const override;
};

// The commit of a finished run: the store's statistics, the leaderboard post, the backend record.
void commit_run(Game& g);

}  // namespace gx

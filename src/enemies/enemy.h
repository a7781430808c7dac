#pragma once
// The enemies: they wait off-screen right, run left along their row, cry once, score when they
// get past the fighter and vanish far to the left. They never act on contact themselves: the
// fighter's contact handler does the killing.
#include "core/kinds.h"
#include "runtime/game.h"

namespace gx {

class O_Enemy : public Entity {
public:
    GX_KIND(O_Enemy, kind::O_Enemy);

    double speed = 0;                 // running speed, px per frame, negative (leftwards)
    double creation_delay = 0;        // frames to wait before running
    double creation_delay_timer = 0;  // Steps since creation
    double wave_end = 0;              // 1 while this enemy is yet to re-arm the scheduler
    double sfx_create = 0;            // 1 once released
    double sfx_timer = 0;             // Steps since the release, the release Step being 1
    double sfx_stop = 0;              // 1 once the voice has been given
    double add_score_timer = 0;       // consecutive Steps at or left of the fighter; 11+: scored

    void on_create(Game& g) override;
    void on_step(Game& g) override;
    void trace_fields(FieldSink& out) const override;
};

// Draw depth of enemies: in front of the scenery, just behind the fighter.
inline constexpr double kEnemyDepth = -5;
// Frames of an enemy's animation per game frame at its entry's top speed.
inline constexpr double kEnemyRunAnimation = 1.4;

// Spawns one enemy of `kind` (a number of enemy_kinds(); any other number makes an enemy with no
// sprite) waiting `delay_units` × delay_adjust frames off-screen.
// Its speed and scale are drawn in [min, max) and its y between the two bounds, in either order.
// `wave_end` 1 makes it re-arm the wave scheduler. Returns the enemy (the game owns it).
O_Enemy* S_Enemy_Create(Game& g, double speed_min, double speed_max, double scale_min,
                        double scale_max, double y_min, double y_max, double delay_units, int kind,
                        int wave_end);

}  // namespace gx

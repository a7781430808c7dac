#pragma once
// The scenery builder: lays out the level's layers once at scene start, then keeps sending
// flocks of birds across the sky for as long as the scene lasts.
#include "runtime/game.h"

namespace gx {

class O_Level_Creator : public Entity {
public:
    GX_KIND(O_Level_Creator, 7);

    double xx = 0;            // view centre x when the builder was made
    double yy = 0;            // the ground line
    double gap_ratio = 100;   // divisor of the view height
    double gap = 0;           // view height / gap_ratio: the layer list's vertical unit
    double timer_create = 0;  // frames until the next flock
    double nb_random = 1;     // size of the next flock, 1 to 3

    void on_create(Game& g) override;
    void on_step(Game& g) override;
    void trace_fields(FieldSink& out) const override;

    // A flock of `nb_random` birds, the first one a view width right of the builder's centre.
    void create_group(Game& g);
};

// Flocks, in frames: the first after 400 to 800, each later one 400 to 800 after the last.
inline constexpr double kGroupWait = 400;
inline constexpr double kGroupWaitSpread = 400;

}  // namespace gx

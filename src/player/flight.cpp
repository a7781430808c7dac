#include "player/flight.h"

#include <algorithm>

#include "player/ground.h"
#include "player/player.h"
#include "runtime/motion.h"

namespace gx {

void FighterFlight::step(bool tap, double ground_y) {
    // Sr_Gravity, with the fighter's mask taken to end at its origin, as it does standing.
    double gravity = 0;
    if (y + vspeed + 0.5 > ground_y) {
        if (vspeed > 0) y = std::min(y + vspeed, ground_y);
        vspeed = 0;
        grounded = true;
        jump = 0;
    } else {
        grounded = false;
        gravity = kGravity;
        vspeed += kGravity;
        y += vspeed;
        if (vspeed > 0) vspeed *= kFallMultiplier;
    }
    if (y > ground_y) {
        y = ground_y;
        grounded = true;
    }
    if (!grounded && y + vspeed > ground_y) {
        y = ground_y;
        vspeed = 0;
    }
    // The tap.
    if (tap && jump < 2) {
        ++jump;
        vspeed = kJumpSpeed;
    }
    // The runtime's motion: friction, the gravity Sr_Gravity left, the move.
    double hspeed = 0;  // the living fighter never moves sideways
    apply_friction(hspeed, vspeed, kFighterFriction);
    vspeed += gravity;
    y += vspeed;
}

}  // namespace gx

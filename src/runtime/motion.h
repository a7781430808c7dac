#pragma once
// The motion phase's friction, for whoever must foresee motion exactly as the frame makes it.
#include <algorithm>

#include "runtime/portable_math.h"

namespace gx {

// Shortens the velocity (hspeed, vspeed) by `friction` towards zero, keeping its direction.
inline void apply_friction(double& hspeed, double& vspeed, double friction) {
    if (friction == 0) return;
    // The same length on every build: the C libraries round hypot differently.
    double speed = pmath::hypot(hspeed, vspeed);
    if (speed > 0) {
        double left = std::max(0.0, speed - friction);
        hspeed *= left / speed;
        vspeed *= left / speed;
    }
}

}  // namespace gx

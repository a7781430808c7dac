#pragma once
// The fighter's vertical flight over the flat ground, worked out without a game: what its Step
// (Sr_Gravity, then a tap) and the runtime's motion make of it, frame by frame. A planner (the
// built-in player) looks ahead with it; the player tests hold it to the real fighter.
namespace gx {

struct FighterFlight {
    double y = 0, vspeed = 0;
    int jump = 0;  // jumps since the last ground contact
    bool grounded = false;

    // One frame, with a tap in it or not, over the ground line `ground_y`.
    void step(bool tap, double ground_y);
};

}  // namespace gx

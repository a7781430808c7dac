#pragma once
// The fighter: the one thing the player controls. It never walks; a tap jumps, a second tap in
// the air double jumps, and touching an enemy kills it.
#include "runtime/game.h"

namespace gx {

class O_Player : public Entity {
public:
    GX_KIND(O_Player, 8);

    // The states of `dead`.
    static constexpr double kAlive = 0, kHit = 1, kDeathHandled = 2;

    double x_max = 0;             // the forward nudge stops once x reaches this
    double dead = 0;              // kAlive, kHit (this frame), kDeathHandled
    double jump = 1;              // jumps since the last ground contact
    double grounded = 0;          // 1 on the ground
    double timer_particules = 0;  // frames since the fighter last stood on the ground
    // Sr_Sprite's animation state.
    double sprite_current = 0, sprite_previous = 0;
    double sprite_start = 0, sprite_stop = 15;
    double sprite_speed = 1;
    double sprite_loop = 1;

    void on_create(Game& g) override;
    void on_step(Game& g) override;
    void on_contact(Game& g, Entity& other) override;
    std::span<const int> contact_kinds() const override;
    void trace_fields(FieldSink& out) const override;
};

// The speed of every jump, ground or air, whatever the fighter's speed was (px per frame,
// upwards), and the friction that brakes the fighter's motion every frame.
inline constexpr double kJumpSpeed = -14;
inline constexpr double kFighterFriction = 0.25;

// Sr_Sprite's animations.
inline constexpr int kAnimStand = 1, kAnimJump = 2, kAnimDoubleJump = 3, kAnimDeadInAir = 4,
                     kAnimDeadOnGround = 5;

// Sets the caller's sprite and frame for this game frame: animation `number` (kAnimStand to
// kAnimDeadOnGround), frames `start` to `stop` (0: the last), `speed` frames per game frame,
// looping when `loop` is 1.
void Sr_Sprite(Game& g, O_Player& e, int number, double start, double stop, double speed,
               double loop);

}  // namespace gx

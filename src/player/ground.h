#pragma once
// The ground the fighter stands on, the routine that makes it fall and land, and the marker the
// camera follows.
#include "runtime/game.h"

namespace gx {

// One flat solid across the whole scene, its top edge on the ground line.
class O_Solid : public Entity {
public:
    GX_KIND(O_Solid, 6);
    // Invisible: the ground strip draws the ground; this only holds the fighter up.
    void on_create(Game& g) override;
};

// Follows the fighter's vertical motion at a quarter of its speed; part of the scene's layout.
class O_Camera_Follow : public Entity {
public:
    GX_KIND(O_Camera_Follow, 96);
    void on_create(Game& g) override;
    void on_step(Game& g) override;
};

class O_Player;
// Landing, falling and staying inside the view, for the fighter, first thing in its Step.
void Sr_Gravity(Game& g, O_Player& e);

// Falling constants: gravity per frame, and the speed-up of every falling frame.
inline constexpr double kGravity = 0.5;
inline constexpr double kFallMultiplier = 1.2;

}  // namespace gx

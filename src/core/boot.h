#pragma once
// Boot and intro: launch-wide state, the display configuration, and the logo.
#include <optional>

#include "runtime/game.h"

namespace gx {

// A seed fixed from outside (tools and tests) instead of the clock's seconds.
struct LaunchOptions {
    std::optional<std::uint32_t> seed;
};

class O_Game_ini : public Entity {
public:
    GX_KIND(O_Game_ini, 1);
    double timer = 0;  // frames since creation
    void on_create(Game& g) override;
    void on_step(Game& g) override;
    void trace_fields(FieldSink& out) const override { out.field("timer", timer); }
};

class O_Intro : public Entity {
public:
    GX_KIND(O_Intro, 2);
    double timer = 0;        // frames left to hold the last frame
    double timer_start = 0;  // 1 once the animation has ended
    void on_create(Game& g) override;
    void on_step(Game& g) override;
    void on_animation_end(Game& g) override;
    void trace_fields(FieldSink& out) const override {
        out.field("timer", timer);
        out.field("timer_start", timer_start);
    }
};

// Chooses the display configuration for the platform and sets the view of every later scene.
void Sr_Screen_Resolution(Game& g);

}  // namespace gx

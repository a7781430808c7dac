#pragma once
// Dust at the fighter's feet and the trail it leaves while rising.
#include "runtime/game.h"

namespace gx {

// A puff that plays its animation once, half see-through, and goes.
class DustPuff : public Entity {
public:
    void on_animation_end(Game& g) override { g.destroy(*this); }

protected:
    void start(Game& g, const char* sprite, double speed);
};

class O_Jump_Dust : public DustPuff {
public:
    GX_KIND(O_Jump_Dust, 19);
    void on_create(Game& g) override { start(g, "S_Jump_Dust", 1.6); }
};

class O_Fall_Dust : public DustPuff {
public:
    GX_KIND(O_Fall_Dust, 20);
    void on_create(Game& g) override { start(g, "S_Fall_Dust", 1.7); }
};

class O_Particle : public Entity {
public:
    GX_KIND(O_Particle, 21);
    double delta = 0.1;  // alpha lost per frame
    void on_create(Game& g) override;
    void on_step(Game& g) override;
    void trace_fields(FieldSink& out) const override { out.field("delta", delta); }
};

}  // namespace gx

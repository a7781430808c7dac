#pragma once
// Dust at the fighter's feet and the trail it leaves while rising.
#include "core/kinds.h"
#include "runtime/game.h"

namespace gx {

class O_Jump_Dust : public Entity {
public:
    static constexpr int kind_number = kind::O_Jump_Dust;
    static constexpr const char* kind_name = "O_Jump_Dust";
    void on_create(Game& g) override;
    void on_animation_end(Game& g) override { g.destroy(*this); }
};

class O_Fall_Dust : public Entity {
public:
    static constexpr int kind_number = kind::O_Fall_Dust;
    static constexpr const char* kind_name = "O_Fall_Dust";
    void on_create(Game& g) override;
    void on_animation_end(Game& g) override { g.destroy(*this); }
};

class O_Particle : public Entity {
public:
    static constexpr int kind_number = kind::O_Particle;
    static constexpr const char* kind_name = "O_Particle";
    double delta = 0.1;  // alpha lost per frame
    void on_create(Game& g) override;
    void on_step(Game& g) override;
    void trace_fields(FieldSink& out) const override { out.field("delta", delta); }
};

}  // namespace gx

#pragma once
// The game-over controller: created once per run by the fighter, one frame after the deadly
// contact.
#include "core/kinds.h"
#include "runtime/game.h"

namespace gx {

class O_Game_Over : public Entity {
public:
    static constexpr int kind_number = kind::O_Game_Over;
    static constexpr const char* kind_name = "O_Game_Over";
    double timer = 0;  // frames since creation
    void on_create(Game&) override {
        timer = 0;
        visible = false;
    }
    void on_step(Game&) override { timer += 1; }
    void trace_fields(FieldSink& out) const override { out.field("timer", timer); }
};

}  // namespace gx

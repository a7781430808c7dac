#pragma once
// The first-run tips: a dark band explaining the one control before any enemy comes. A press
// turns it into "GOOD LUCK", a second press records that the tips were seen and starts the
// waves.
#include "core/kinds.h"
#include "runtime/game.h"

namespace gx {

class O_Tips : public Entity {
public:
    GX_KIND(O_Tips, kind::O_Tips);
    static constexpr bool kOverlay = true;  // over the world at its depth

    double time_show = 0;  // frames drawn
    double opacity = 0;    // grows without a cap; alphas above 1 draw as 1
    double step = 0;       // 0 the how-to text, 1 "GOOD LUCK"

    void on_create(Game& g) override;
    void on_draw(Game& g) override;
    void trace_fields(FieldSink& out) const override;
};

}  // namespace gx

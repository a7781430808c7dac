#pragma once
// The two black overlays that frame every game: the opening fade from black at each scene
// start, and the restart fade to black that ends a game and starts the next.
#include "runtime/game.h"

namespace gx {

class O_Fade_Out : public Entity {
public:
    GX_KIND(O_Fade_Out, 4);
    static constexpr bool kOverlay = true;  // over the world at its depth

    double intro_fade_out = 1;  // overlay alpha: black for 5 frames, then down 0.05 a frame
    double timer = 0;           // frames drawn

    void on_create(Game& g) override;
    void on_draw(Game& g) override;
    void trace_fields(FieldSink& out) const override;
};

class O_Fade_In : public Entity {
public:
    GX_KIND(O_Fade_In, 22);
    static constexpr bool kOverlay = true;  // over the world at its depth

    double intro_fade_in = 0;  // overlay alpha, up 0.1 a frame; past 1 the scene restarts

    void on_create(Game& g) override;
    void on_draw(Game& g) override;
    void trace_fields(FieldSink& out) const override;
};

}  // namespace gx

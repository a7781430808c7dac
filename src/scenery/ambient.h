#pragma once
// Light and life that play no part in the game: the ground strip, grass tufts, the sun's glow,
// slow light rays and rising motes.
#include "runtime/game.h"
#include "scenery/layers.h"

namespace gx {

class O_Ground : public Entity {
public:
    GX_KIND(O_Ground, 27);
    void on_create(Game& g) override;
    void on_draw(Game& g) override;
};

class O_Grass : public Entity {
public:
    GX_KIND(O_Grass, 28);
    double sprite = 1;  // 1 S_Grass, 2 S_Grass_2
    void on_create(Game& g) override;
    void on_draw(Game& g) override;
    void trace_fields(FieldSink& out) const override { out.field("sprite", sprite); }
};

// The sun's glow at the top of the view, lagging behind it by half.
class O_Sunlight : public ParallaxEntity {
public:
    GX_KIND(O_Sunlight, 29);
    void on_create(Game& g) override;
    void on_end_step(Game& g) override { Sr_BG_Parallax(g, *this); }
    void on_draw(Game& g) override;
    void trace_fields(FieldSink& out) const override;
};

// A second glow, left where the view's top edge was at scene start.
class O_Sunlight_t : public Entity {
public:
    GX_KIND(O_Sunlight_t, 30);
    void on_create(Game& g) override;
    void on_draw(Game& g) override;
};

// One light ray from above the view that fades in, fades out, waits in the dark and comes back
// somewhere else.
class O_Overlay : public Entity {
public:
    GX_KIND(O_Overlay, 33);

    double angle = 15;            // degrees
    double timer_first = 0;       // counts down all life; the first fade-in waits for it
    double x_pos = 0, y_pos = 0;  // where the ray is drawn
    double y_start = 0;           // extra height above the base line, 0 to 100 px
    double opacity = 0;
    double opacity_fade = 0;   // 0 fading in (or waiting to), 1 fading out (or dark)
    double opacity_speed = 0;  // alpha per frame
    double opacity_max = 0.1;  // this cycle's peak
    double timer_new = 0;      // dark frames left after a fade-out
    double x_direction = 1;
    double x_move = 0;  // drift per frame, px

    void on_create(Game& g) override;
    void on_step(Game& g) override;
    void on_draw(Game& g) override;
    void trace_fields(FieldSink& out) const override;

private:
    void new_position(Game& g);
    void new_cycle(Game& g);
};

class O_Particle_System : public Entity {
public:
    GX_KIND(O_Particle_System, 31);
    double timer_create = 0;  // frames until the next mote
    void on_create(Game& g) override;
    void on_step(Game& g) override;
    void trace_fields(FieldSink& out) const override { out.field("timer_create", timer_create); }
};

class O_Particle_Single : public Entity {
public:
    GX_KIND(O_Particle_Single, 32);
    double v_speed = 0;  // rising, px per drawn frame
    double scale = 1;
    double opacity = 1;
    double number = 1;  // 2: with a smaller companion
    void on_create(Game& g) override;
    void on_step(Game& g) override;
    void on_draw(Game& g) override;
    void trace_fields(FieldSink& out) const override;
};

// Draw depths the layout kinds choose for themselves: the ground strip in front of every layer
// and behind play, the grass over the feet, rays between the jungle and the ground.
inline constexpr double kGroundDepth = 0;
inline constexpr double kGrassDepth = -11;
inline constexpr double kSunDepth = 0.95;
inline constexpr double kRayDepth = 0.1;
inline constexpr double kMoteDepth = -999;

}  // namespace gx

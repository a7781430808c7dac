#pragma once
// The jungle's scenery layers: one sprite each, held at an anchor in the world and shifted
// vertically by a fraction of the view's motion, so far layers lag behind near ones.
#include "runtime/game.h"

namespace gx {

// Anything that follows the view by the parallax rule: a scenery layer, the sun glow.
class ParallaxEntity : public Entity {
public:
    double x_start = 0, y_start = 0;  // anchor in the world
    // Above 0: parallax (y moves by view y / bg_depth); below 0: fixed in the world; 0: left alone.
    double bg_depth = 0;
};

class O_Level_BG : public ParallaxEntity {
public:
    GX_KIND(O_Level_BG, 26);

    double xx = 0;                    // x of the draw rules that ignore the anchor
    double speed_x = 0, speed_y = 0;  // drift so far, px
    double speed_add_x = 0;           // drift per drawn frame, (-4, -1] px
    double speed_add_y = 0;           // a quarter of that, upwards
    double scale = 1;                 // a bird's drawing scale, [0.6, 1)
    double frame_unit = 0;            // the random start frame as a share of the sprite's frames

    void on_create(Game& g) override;
    void on_end_step(Game& g) override;
    void on_draw(Game& g) override;
    void trace_fields(FieldSink& out) const override;

    // Gives the layer its sprite and starts it on its random frame.
    void set_sprite(Game& g, int sprite);

    enum class DrawRule {
        plain,
        grass,
        cloud,
        sky_clouds,
        volcano,
        bird,
        flare_hexa,
        flare_hexa_2,
        flare_circle
    };
    DrawRule rule = DrawRule::plain;  // chosen by the sprite
};

// Kind-own draw depth of a layer, which the parallax rule never sets on fixed layers: the lens
// flares among them glint over everything but the motes.
inline constexpr double kLayerOwnDepth = -950;

// Creates one layer at the caller's position and configures it.
O_Level_BG* Sr_BG_ini(Game& g, const Entity& caller, int sprite, double image_speed, double x_start,
                      double y_start, double bg_depth);

// Places the entity by its anchor and depth factor from the view of this frame (End Step).
void Sr_BG_Parallax(Game& g, ParallaxEntity& e);

// The numbered scenery art of the level list by name; nullptr for a number it does not use.
const char* scenery_sprite_name(int number);
int scenery_sprite(Game& g, int number);

// A whole number from a to b, both included, when the ends are view coordinates that need not
// be whole themselves.
long long whole_between(Random& rng, double a, double b);

}  // namespace gx

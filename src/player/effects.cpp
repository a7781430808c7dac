#include "player/effects.h"

#include "runtime/numbers.h"

namespace gx {

namespace {
constexpr double kEffectDepth = -9;  // just in front of the enemies, behind the fighter
}

void DustPuff::start(Game& g, const char* sprite, double speed) {
    sprite_index = g.sprite_id(sprite);
    image_speed = speed;
    image_alpha = 0.7;
    depth = kEffectDepth;
    if (sprite_index < 0) g.destroy(*this);  // without its art it would never end
}

void O_Particle::on_create(Game& g) {
    sprite_index = g.sprite_id("S_Particle");
    image_speed = 0;
    image_alpha = 1;
    delta = 0.1;
    depth = kEffectDepth;
}

void O_Particle::on_step(Game& g) {
    image_alpha -= delta;
    if (approx_le(image_alpha, 0)) g.destroy(*this);
}

}  // namespace gx

/*
 * Carries the fighter through a frame and picks the picture for it. on_step lets Sr_Gravity settle
 * `grounded` and `jump` first; the tap, the death, the animation and the particles then read those
 * fields. A contact with an enemy marks `dead` as kHit, and the next step throws the body back,
 * creates the game-over object and moves on to kDeathHandled. Sr_Sprite keeps its state in the
 * fighter's own fields and advances it once per call.
 */
#include "player/player.h"

#include <cmath>

#include "audio/sound_control.h"
#include "core/globals.h"
#include "core/kinds.h"
#include "player/effects.h"
#include "player/ground.h"

namespace gx {

namespace {

const char* animation_sprite(int number) {
    switch (number) {
        case kAnimStand:
            return "S_Stand";
        case kAnimJump:
            return "S_Jump";
        case kAnimDoubleJump:
            return "S_Jump_Double";
        case kAnimDeadInAir:
            return "S_Dead";
        case kAnimDeadOnGround:
            return "S_Dead_Ground";
        default:
            return nullptr;
    }
}

}  // namespace

void O_Player::on_create(Game& g) {
    const ViewRect& v = g.view();
    x = v.x + v.w / 3.6;
    y = globals(g).Ground_y;
    // In a view 1008 wide the fighter starts 280 from the left edge and x_max lies at 360, so 80
    // ground jumps use up the nudge.
    x_max = v.x + v.w / 2.8;
    dead = kAlive;
    jump = 1;
    grounded = 0;
    timer_particules = 0;
    friction = kFighterFriction;
    sprite_index = g.sprite_id("S_Stand");
    image_speed = 0;
    // No animation has the number 0, so the first Sr_Sprite call sees a change and starts at its
    // first frame.
    sprite_current = sprite_previous = 0;
    sprite_start = 0;
    sprite_stop = 15;
    sprite_speed = 1;
    depth = -10;
}

void O_Player::on_step(Game& g) {
    Sr_Gravity(g, *this);

    // Gravity has already run, so a tap in the landing frame finds `jump` at 0 and counts as a
    // ground jump.
    if (dead == kAlive && g.input().tapped() && globals(g).Tap_To_Start >= 1 &&
        !g.first_of(kind::O_Tips) && jump < 2) {
        if (jump == 0) {
            g.create<O_Jump_Dust>(x, y);
            Sr_SFX_Jump(g, kJumpFirst);
            if (x < x_max) x += 1;
        } else if (jump == 1) {
            Sr_SFX_Jump(g, kJumpDouble);
        }
        jump += 1;
        vspeed = kJumpSpeed;
        globals(g).jumps_nb_count += 1;
    }

    if (dead == kHit) {
        vspeed = -static_cast<double>(g.rng().whole(5, 8));
        hspeed = -static_cast<double>(g.rng().whole(5, 8));
        g.create_kind(kind::O_Game_Over, x, y);  // the screens' controller, known by number
        // Leaving kHit at once keeps the throw and the game-over object to a single step.
        dead = kDeathHandled;
    }

    if (dead == kAlive) {
        if (jump == 0)
            Sr_Sprite(g, *this, kAnimStand, 0, 0, 1, 1);
        else if (jump == 1)
            Sr_Sprite(g, *this, kAnimJump, 0, 0, 1, 0);
        else
            Sr_Sprite(g, *this, kAnimDoubleJump, 0, 0, 1, 0);
    } else {
        Sr_Sprite(g, *this, grounded == 0 ? kAnimDeadInAir : kAnimDeadOnGround, 0, 0, 1, 0);
    }

    timer_particules += 1;
    if (grounded == 1) timer_particules = 0;
    // `grounded` still holds 1 in the frame of a ground jump, so the timer reads 0 there and 1 to
    // 4 in the next four: five particles.
    if (vspeed < 0 && timer_particules < 5) {
        auto* p = g.create<O_Particle>(std::floor(x + g.rng().real(16)), y + 20);
        p->vspeed = 1;
        p->gravity = 0.1;
        p->delta = 0.1;
    }
}

std::span<const int> O_Player::contact_kinds() const {
    static const int kinds[] = {kind::O_Enemy};
    return kinds;
}

void O_Player::on_contact(Game& g, Entity&) {
    // Once hit, further contacts neither replay the sound nor restart the death.
    if (globals(g).debug_invicible == 0 && dead == kAlive) {
        dead = kHit;
        Sr_SFX_Die(g);
    }
}

void Sr_Sprite(Game& g, O_Player& e, int number, double start, double stop, double speed,
               double loop) {
    e.sprite_current = number;
    if (const char* name = animation_sprite(number)) {
        int s = g.sprite_id(name);
        if (s >= 0) e.sprite_index = s;
    }
    int frames = e.sprite_index >= 0 ? g.sprites().get(e.sprite_index).frame_count() : 1;
    e.sprite_start = start;
    e.sprite_stop = stop == 0 ? frames - 1 : stop;
    e.sprite_speed = speed;
    e.sprite_loop = loop;
    if (e.sprite_previous != e.sprite_current) e.image_index = e.sprite_start;
    // A one-shot holds its stop frame. A loop goes back to `start` as soon as the index reaches
    // `stop`: with stop 15 and speed 1, 14 is followed by 0.
    if (std::floor(e.image_index) == e.sprite_stop && loop == 0) {
        e.image_index = e.sprite_stop;
    } else {
        e.image_index += e.sprite_speed;
        if (e.image_index >= e.sprite_stop && loop == 1) e.image_index = e.sprite_start;
    }
    e.sprite_previous = e.sprite_current;
}

void O_Player::trace_fields(FieldSink& out) const {
    out.field("x_max", x_max);
    out.field("dead", dead);
    out.field("jump", jump);
    out.field("grounded", grounded);
    out.field("timer_particules", timer_particules);
    out.field("sprite_current", sprite_current);
    out.field("sprite_previous", sprite_previous);
    out.field("sprite_start", sprite_start);
    out.field("sprite_stop", sprite_stop);
    out.field("sprite_speed", sprite_speed);
    out.field("sprite_loop", sprite_loop);
}

}  // namespace gx

#include "player/ground.h"

#include <cmath>

#include "audio/sound_control.h"
#include "core/globals.h"
#include "player/effects.h"
#include "player/player.h"

namespace gx {

void O_Solid::on_create(Game& g) {
    x = 0;
    y = globals(g).Ground_y;
    sprite_index = g.sprite_id("S_Solid");
    image_speed = 0;
    solid = true;
    visible = false;
    depth = 20;
    if (sprite_index >= 0) image_xscale = g.scene().width / g.sprites().get(sprite_index).width;
}

void O_Camera_Follow::on_create(Game& g) {
    // Where the view's centre belongs: mid play area, on the ground line, which the camera rig
    // keeps two thirds down the view.
    x = g.view().x + g.view().w / 2;
    y = globals(g).Ground_y;
    vspeed = 0;
    visible = false;
}

void O_Camera_Follow::on_step(Game& g) {
    const O_Player* p = g.first<O_Player>();
    if (!p) return;
    if (p->grounded == 0) {
        vspeed = p->vspeed / 4;
    } else {
        // At rest with the fighter: a speed left from the jump would carry it below the ground.
        y = p->y;
        vspeed = 0;
    }
}

void Sr_Gravity(Game& g, O_Player& e) {
    Entity* ground = g.first_of(O_Solid::kind_number);

    // 1. Landing or falling.
    if (g.place_meeting(e, e.x, e.y + e.vspeed + 1, O_Solid::kind_number)) {
        g.move_contact_solid(e, 270, e.vspeed);
        e.vspeed = 0;
        e.gravity = 0;
        // Settling on the ground before the run has started is silent and raises no dust.
        if (e.grounded == 0 && globals(g).Run_Time_Level > 1) {
            g.create<O_Fall_Dust>(e.x, e.y);
            Sr_SFX_Jump(g, kJumpLanding);
        }
        e.grounded = 1;
        e.jump = 0;
    } else {
        e.grounded = 0;
        e.gravity = kGravity;
        e.vspeed += kGravity;
        e.y += e.vspeed;
        if (e.vspeed > 0) e.vspeed *= kFallMultiplier;
    }

    // 2. Never below the ground line.
    if (ground && e.y > ground->y) {
        e.y = ground->y;
        e.grounded = 1;
    }

    // 3-5. Solid contacts.
    if (!g.place_free(e, e.x + e.hspeed, e.y)) {
        g.move_contact_solid(e, e.hspeed <= 0 ? 180 : 0, std::fabs(e.hspeed));
        e.hspeed = 0;
    }
    if (!g.place_free(e, e.x, e.y + e.vspeed)) {
        g.move_contact_solid(e, e.vspeed <= 0 ? 90 : 270, std::fabs(e.vspeed));
        e.vspeed = 0;
    }
    if (!g.place_free(e, e.x + e.hspeed, e.y + e.vspeed)) e.hspeed = 0;

    // 6. Inside the view, right edge first.
    double half = 0;
    if (e.sprite_index >= 0)
        half = g.sprites().get(e.sprite_index).width * std::fabs(e.image_xscale) / 2;
    const ViewRect& v = g.view();
    if (e.x > v.x + v.w - half) {
        e.x = v.x + v.w - half;
        e.hspeed = 0;
    }
    if (e.x < v.x + half) {
        e.x = v.x + half;
        e.hspeed = 0;
    }
}

}  // namespace gx

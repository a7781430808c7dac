#include "enemies/enemy.h"

#include "core/globals.h"
#include "enemies/enemy_kinds.h"
#include "player/player.h"
#include "runtime/numbers.h"

namespace gx {

namespace {

// One of the kind's looks (none for a number no kind has); the draw is made only for a kind of
// several.
std::string_view look_of(Game& g, int number) {
    const EnemyKind* k = enemy_kind(number);
    if (!k || k->looks.empty()) return {};
    const auto n = static_cast<long long>(k->looks.size());
    return k->looks[n > 1 ? static_cast<std::size_t>(g.rng().whole(0, n - 1)) : 0];
}

}  // namespace

O_Enemy* S_Enemy_Create(Game& g, double speed_min, double speed_max, double scale_min,
                        double scale_max, double y_min, double y_max, double delay_units, int kind,
                        int wave_end) {
    // The draws keep this order so a seed replays the same waves.
    const double extra = g.rng().real(speed_max - speed_min);
    const double s = speed_min + extra;
    const double scale = scale_min + g.rng().real(scale_max - scale_min);
    const double y = y_min + (y_max - y_min) * g.rng().real(1);
    // Slower draws of an entry move their legs proportionally slower. A zero top speed would
    // divide by zero; it can only mean equal bounds, which run the animation at full rate.
    const double ratio = speed_max != 0 ? speed_min / speed_max + extra / speed_max : 1;
    const double delay = delay_units * globals(g).delay_adjust;
    const std::string_view look = look_of(g, kind);
    const int sprite = look.empty() ? -1 : g.sprite_id(look);

    const ViewRect& v = g.view();
    O_Enemy* e = g.create<O_Enemy>(v.x + 2 * v.w, y);
    e->sprite_index = sprite;
    e->speed = -s;
    e->image_xscale = e->image_yscale = scale;
    e->image_speed = ratio * kEnemyRunAnimation;
    e->creation_delay = delay;
    e->wave_end = wave_end;
    const int frames = sprite >= 0 ? g.sprites().get(sprite).frame_count() : 0;
    e->image_index = g.rng().real(frames);
    return e;
}

void O_Enemy::on_create(Game& g) {
    const ViewRect& v = g.view();
    // One view width beyond the right edge: out of sight, even while the camera zooms out.
    x = v.x + 2 * v.w;
    depth = kEnemyDepth;
    hspeed = 0;
    vspeed = 0;
    gravity = 0;
    friction = 0;
    speed = 0;
    creation_delay = 0;
    creation_delay_timer = 0;
    wave_end = 0;
    sfx_create = 0;
    sfx_timer = 0;
    sfx_stop = 0;
    add_score_timer = 0;
}

void O_Enemy::on_step(Game& g) {
    const ViewRect& v = g.view();
    Globals& gl = globals(g);

    // Far enough left that even the biggest enemy is out of sight.
    const double w = (sprite_index >= 0 ? g.sprites().get(sprite_index).width : 0) * image_xscale;
    if (x < v.x - 2 * w * image_xscale - 200) {
        g.destroy(*this);
        return;
    }

    // The line is half the view's height in from the left, so on tall phones the next wave is
    // under way before this one comes into sight.
    if (wave_end == 1 && x < v.x + v.h / 2) {
        gl.wave = 0;
        gl.wave_timer = 0;
        wave_end = 0;
    }

    creation_delay_timer += 1;
    if (approx_gt(creation_delay_timer, creation_delay)) {
        hspeed = speed;
        sfx_create = 1;
    }

    if (sfx_create == 1 && sfx_stop == 0) {
        sfx_timer += 1;
        if (sfx_timer > 20) {
            Sr_SFX_Enemies(g, *this);
            sfx_stop = 1;
        }
    }

    // Without a fighter there is nobody to get past.
    const O_Player* p = g.first<O_Player>();
    if (!p) return;
    if (x > p->x)
        add_score_timer = 0;
    else
        add_score_timer += 1;
    // A point ten frames after passing, so a late hit still costs the run rather than scoring.
    if (add_score_timer == 10 && p->dead < O_Player::kHit) {
        gl.Score += 1;
        gl.Score_Size = 2;
        add_score_timer = 11;
    }
}

void O_Enemy::trace_fields(FieldSink& out) const {
    out.field("speed", speed);
    out.field("creation_delay", creation_delay);
    out.field("creation_delay_timer", creation_delay_timer);
    out.field("wave_end", wave_end);
    out.field("sfx_create", sfx_create);
    out.field("sfx_timer", sfx_timer);
    out.field("sfx_stop", sfx_stop);
    out.field("add_score_timer", add_score_timer);
}

}  // namespace gx

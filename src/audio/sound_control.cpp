#include "audio/sound_control.h"
#include "core/globals.h"

namespace gx {

void Sr_Sound(Game& g, int sound, double loop) {
    if (globals(g).sfx == 1 || globals(g).sfx == 2) g.sound_play(sound, kSoundPriority, loop != 0);
}

void Sr_SFX_Jump(Game& g, int kind) {
    Random& r = g.rng();
    if (kind == 1) {
        static const int jumps[] = {10, 15, 17};
        Sr_Sound(g, jumps[r.whole(0, 2)], 0);
        long long voice = r.whole(0, 10);
        if (voice <= 6) Sr_Sound(g, 18 + static_cast<int>(voice), 0);
    } else if (kind == 2) {
        static const int jumps[] = {6, 15, 17};
        Sr_Sound(g, jumps[r.whole(0, 2)], 0);
        if (r.whole(0, 6) == 0) Sr_Sound(g, r.whole(0, 1) == 0 ? 21 : 23, 0);
    } else if (kind == 3) {
        Sr_Sound(g, 11 + static_cast<int>(r.whole(0, 4)), 0);
    }
}

void Sr_SFX_Enemies(Game& g, const Entity& enemy) {
    Random& r = g.rng();
    int s = enemy.sprite_index;
    auto is = [&](const char* name) { return s >= 0 && s == g.sprite_id(name); };
    bool flyer = is("S_Enemy_3") || is("S_Enemy_3_alt");

    // Stage A: a shared cry.
    if (flyer) {
        if (r.whole(0, 4) > 0) Sr_Sound(g, 28 + static_cast<int>(r.whole(0, 2)), 0);
    } else {
        if (r.whole(0, 9) > 1) Sr_Sound(g, 31 + static_cast<int>(r.whole(0, 4)), 0);
    }

    // Stage B: the kind's own voice.
    if (is("S_Enemy_1")) {
        if (r.whole(0, 9) > 3) Sr_Sound(g, 36 + static_cast<int>(r.whole(0, 4)), 0);
    } else if (is("S_Enemy_2")) {
        if (r.whole(0, 9) > 3) Sr_Sound(g, 50 + static_cast<int>(r.whole(0, 1)), 0);
    } else if (flyer) {
        if (r.whole(0, 5) == 1) {
            static const int cries[] = {27, 25, 26};
            Sr_Sound(g, cries[r.whole(0, 2)], 0);
        }
    } else if (is("S_Enemy_4")) {
        if (r.whole(0, 9) > 3) Sr_Sound(g, 41 + static_cast<int>(r.whole(0, 2)), 0);
    } else if (is("S_Enemy_5")) {
        if (r.whole(0, 9) > 3) Sr_Sound(g, 44 + static_cast<int>(r.whole(0, 2)), 0);
    } else if (is("S_Enemy_6")) {
        if (r.whole(0, 9) > 3) Sr_Sound(g, 47 + static_cast<int>(r.whole(0, 2)), 0);
    }
}

void Sr_SFX_Die(Game& g) {
    static const int deaths[] = {53, 56, 57};
    Sr_Sound(g, deaths[g.rng().whole(0, 2)], 0);
}

void sound_scene_start(Game& g) {
    if (!g.sound_is_playing(Sd_Jungle)) Sr_Sound(g, Sd_Jungle, 1);
    if (globals(g).sfx == 1 && !g.sound_is_playing(Sd_Music_1)) Sr_Sound(g, Sd_Music_1, 1);
    if (globals(g).sfx == 2) Sr_Sound(g, Sd_No_Music_Cue, 0);
}

double sound_mode_next(Game& g) {
    if (globals(g).sfx == 0) {
        globals(g).sfx = 1;
        Sr_Sound(g, Sd_Jungle, 1);
        Sr_Sound(g, Sd_Music_1, 1);
    } else if (globals(g).sfx == 1) {
        g.sound_stop_all();
        globals(g).sfx = 2;
        Sr_Sound(g, Sd_Jungle, 1);
        Sr_Sound(g, Sd_No_Music_Cue, 0);
    } else {
        globals(g).sfx = 0;
        g.sound_stop_all();
    }
    return globals(g).sfx;
}

void game_over_music_start(Game& g) {
    // A player who turned the music (or all sound) off hears no game-over music either.
    if (globals(g).sfx != 1) return;
    g.sound_gain(Sd_GameOver, 0, 0);
    g.sound_play(Sd_GameOver, kSoundPriority, false);
    g.sound_gain(Sd_GameOver, 1, 3000);
}

void game_over_music_fade_out(Game& g) {
    g.sound_gain(Sd_GameOver, 0, 3000);
}

}  // namespace gx

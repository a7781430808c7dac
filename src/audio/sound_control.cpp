/*
 * Turns jumps, enemies, deaths and scene starts into sound numbers and passes them to one gate,
 * which reads the global `sfx` at each call. The effect routines make their random draws before
 * the gate is asked, so a muted run uses up the same draws as a loud one. The toggle changes the
 * mode and restarts the loops that belong to it, while the start of the game-over music tests the
 * mode itself and plays directly.
 */
#include "audio/sound_control.h"
#include "core/globals.h"

namespace gx {

void Sr_Sound(Game& g, int sound, double loop) {
    const double sfx = globals(g).sfx;
    if (sfx == kSfxAll || sfx == kSfxNoMusic) g.sound_play(sound, kSoundPriority, loop != 0);
}

void Sr_SFX_Jump(Game& g, int kind) {
    Random& r = g.rng();
    if (kind == kJumpFirst) {
        static const int jumps[] = {Sd_Jump_Hop, Sd_Bounce, Sd_Jump_Spring};
        Sr_Sound(g, jumps[r.whole(0, 2)], 0);
        // A draw of 6 plays 18 + 6 = 24, the last voice; 7 to 10 leave the jump without one.
        long long voice = r.whole(0, 10);  // a voice on 7 jumps in 11
        if (voice < kVoiceCount) Sr_Sound(g, Sd_Voices + static_cast<int>(voice), 0);
    } else if (kind == kJumpDouble) {
        static const int jumps[] = {Sd_Double_Jump, Sd_Bounce, Sd_Jump_Spring};
        Sr_Sound(g, jumps[r.whole(0, 2)], 0);
        if (r.whole(0, 6) == 0) Sr_Sound(g, r.whole(0, 1) == 0 ? Sd_Voice_Yah : Sd_Voice_Hiyah, 0);
    } else if (kind == kJumpLanding) {
        Sr_Sound(g, Sd_Landings + static_cast<int>(r.whole(0, kLandingCount - 1)), 0);
    }
}

void Sr_SFX_Enemies(Game& g, const Entity& enemy) {
    Random& r = g.rng();
    int s = enemy.sprite_index;
    // The s >= 0 test keeps an enemy without a sprite from matching a name whose lookup is
    // negative too.
    auto is = [&](const char* name) { return s >= 0 && s == g.sprite_id(name); };
    bool flyer = is("S_Enemy_3") || is("S_Enemy_3_alt");

    // One of a family of `count` sounds from `first`; the draw is made whatever the gate says.
    auto one_of = [&](int first, int count) {
        return first + static_cast<int>(r.whole(0, count - 1));
    };

    // Stage A: a shared cry.
    if (flyer) {
        if (r.whole(0, 4) > 0) Sr_Sound(g, one_of(Sd_Squawks, kSquawkCount), 0);
    } else {
        if (r.whole(0, 9) > 1) Sr_Sound(g, one_of(Sd_Growls, kGrowlCount), 0);
    }

    // Stage B: the kind's own voice.
    if (is("S_Enemy_1")) {
        // Draws 4 to 9 pass, 6 in 10, on top of whatever stage A played, so one enemy can start
        // two sounds.
        if (r.whole(0, 9) > 3) Sr_Sound(g, one_of(Sd_Raptor, kRaptorCount), 0);
    } else if (is("S_Enemy_2")) {
        if (r.whole(0, 9) > 3) Sr_Sound(g, one_of(Sd_Horned, kHornedCount), 0);
    } else if (flyer) {
        if (r.whole(0, 5) == 1) {
            static const int cries[] = {Sd_Squawk_Cry, Sd_Squawk_Screech, Sd_Squawk_Kekkek};
            Sr_Sound(g, cries[r.whole(0, 2)], 0);
        }
    } else if (is("S_Enemy_4")) {
        if (r.whole(0, 9) > 3) Sr_Sound(g, one_of(Sd_Plated, kPlatedCount), 0);
    } else if (is("S_Enemy_5")) {
        if (r.whole(0, 9) > 3) Sr_Sound(g, one_of(Sd_Dome, kDomeCount), 0);
    } else if (is("S_Enemy_6")) {
        if (r.whole(0, 9) > 3) Sr_Sound(g, one_of(Sd_Small, kSmallCount), 0);
    }
}

void Sr_SFX_Die(Game& g) {
    static const int deaths[] = {Sd_Death_Wah, Sd_Death_Bonk, Sd_Death_Splat};
    Sr_Sound(g, deaths[g.rng().whole(0, 2)], 0);
}

void sound_scene_start(Game& g) {
    if (!g.sound_is_playing(Sd_Jungle)) Sr_Sound(g, Sd_Jungle, 1);
    const double sfx = globals(g).sfx;
    // The gate alone would let the music through in kSfxNoMusic as well, hence the stricter test
    // here.
    if (sfx == kSfxAll && !g.sound_is_playing(Sd_Music_1)) Sr_Sound(g, Sd_Music_1, 1);
    if (sfx == kSfxNoMusic) Sr_Sound(g, Sd_No_Music_Cue, 0);
}

double sound_mode_next(Game& g) {
    double& sfx = globals(g).sfx;
    if (sfx == kSfxOff) {
        // The mode changes first: with `sfx` still kSfxOff the gate would drop both loops.
        sfx = kSfxAll;
        Sr_Sound(g, Sd_Jungle, 1);
        Sr_Sound(g, Sd_Music_1, 1);
    } else if (sfx == kSfxAll) {
        // Stopping everything is what ends the music, but it ends the ambience too, so that is
        // started again below.
        g.sound_stop_all();
        sfx = kSfxNoMusic;
        Sr_Sound(g, Sd_Jungle, 1);
        Sr_Sound(g, Sd_No_Music_Cue, 0);
    } else {
        sfx = kSfxOff;
        g.sound_stop_all();
    }
    return sfx;
}

void game_over_music_start(Game& g) {
    // A player who turned the music (or all sound) off hears no game-over music either.
    if (globals(g).sfx != kSfxAll) return;
    // Silenced before it plays, so the start is not heard at the gain an earlier fade-in left.
    g.sound_gain(Sd_GameOver, 0, 0);
    g.sound_play(Sd_GameOver, kSoundPriority, false);
    g.sound_gain(Sd_GameOver, 1, 3000);
}

void game_over_music_fade_out(Game& g) {
    g.sound_gain(Sd_GameOver, 0, 3000);
}

}  // namespace gx

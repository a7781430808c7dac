#pragma once
// The sound gate and the effect routines. Every sound the game starts passes the gate, except
// the game-over music; every random draw is made whether or not the gate is open, so a seed
// gives the same run in every sound mode.
#include <span>
#include <string>
#include <string_view>

#include "runtime/audio/sound_def.h"
#include "runtime/game.h"

namespace gx {

// A sound of the bank (assets/sounds/) as the game plays it: by its number, with the name the
// bank gives that number, so that a bank renumbered under the game is caught at its first start
// (check_bank_sounds) instead of being heard as the wrong sound.
struct BankSound {
    int number;
    std::string_view name;
};

// The sounds the game starts by name; the effect routines' families are in sound_control.cpp
// and the enemies' voices in their table (enemies/enemy_kinds.h).
inline constexpr int Sd_Jungle = 0;
inline constexpr int Sd_No_Music_Cue = 1;
inline constexpr int Sd_Music_1 = 2;
inline constexpr int Sd_Intro = 60;
inline constexpr int Sd_GameOver = 61;
inline constexpr int kSoundPriority = 10;

// The sound modes the gate reads from the global `sfx`; the toggle goes round them in this order.
inline constexpr double kSfxOff = 0;
inline constexpr double kSfxAll = 1;
inline constexpr double kSfxNoMusic = 2;

// The jump sounds' kinds.
inline constexpr int kJumpFirst = 1;
inline constexpr int kJumpDouble = 2;
inline constexpr int kJumpLanding = 3;

// Plays `sound` (looped when `loop` is not 0) when `sfx` is kSfxAll or kSfxNoMusic.
void Sr_Sound(Game& g, int sound, double loop);
// kJumpFirst, kJumpDouble or kJumpLanding; anything else plays nothing.
void Sr_SFX_Jump(Game& g, int kind);
void Sr_SFX_Die(Game& g);

// Ambience and music at a scene start; the playing tests keep a restart from doubling loops.
void sound_scene_start(Game& g);
// The sound toggle: 0 -> 1 -> 2 -> 0 with the sound actions of each step. Returns the new mode.
// Storing it is the caller's business.
double sound_mode_next(Game& g);

// Game-over music, outside the gate: from silence, fading in; and fading out on restart. It is
// music, so it plays only in the all-sound mode.
void game_over_music_start(Game& g);
void game_over_music_fade_out(Game& g);

// Every sound this folder plays, with the bank's name for it.
std::span<const BankSound> effect_sounds();

// Holds `played` against the bank's definitions: a line for every sound the bank lacks or gives
// to another name; empty when all match.
std::string check_bank_sounds(std::span<const BankSound> played, std::span<const SoundDef> bank);

}  // namespace gx

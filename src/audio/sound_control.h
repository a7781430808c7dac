#pragma once
// The sound gate and the effect routines. Every sound the game starts passes the gate, except
// the game-over music; every random draw is made whether or not the gate is open, so a seed
// gives the same run in every sound mode.
#include "runtime/game.h"

namespace gx {

inline constexpr int Sd_Jungle = 0;
inline constexpr int Sd_No_Music_Cue = 1;
inline constexpr int Sd_Music_1 = 2;
inline constexpr int Sd_Intro = 60;
inline constexpr int Sd_GameOver = 61;
inline constexpr int kSoundPriority = 10;

// Plays `sound` (looped when `loop` is not 0) when `sfx` is 1 or 2.
void Sr_Sound(Game& g, int sound, double loop);
// 1 first jump, 2 double jump, 3 landing; anything else plays nothing.
void Sr_SFX_Jump(Game& g, int kind);
// The voice of `enemy`, told apart by its sprite.
void Sr_SFX_Enemies(Game& g, const Entity& enemy);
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

}  // namespace gx

#pragma once
// The sound gate and the effect routines. Every sound the game starts passes the gate, except
// the game-over music; every random draw is made whether or not the gate is open, so a seed
// gives the same run in every sound mode.
#include "runtime/game.h"

namespace gx {

// Sound numbers of the bank (assets/sounds/). A family is its first number and its size; the
// effect routines pick one of it.
inline constexpr int Sd_Jungle = 0;
inline constexpr int Sd_No_Music_Cue = 1;
inline constexpr int Sd_Music_1 = 2;
inline constexpr int Sd_Double_Jump = 6;
inline constexpr int Sd_Jump_Hop = 10;
inline constexpr int Sd_Landings = 11;  // 11 to 15: soft, low, grass, double, and the bounce
inline constexpr int kLandingCount = 5;
inline constexpr int Sd_Bounce = 15;
inline constexpr int Sd_Jump_Spring = 17;
inline constexpr int Sd_Voices = 18;  // 18 to 24: the fighter's jump voices
inline constexpr int kVoiceCount = 7;
inline constexpr int Sd_Voice_Yah = 21;
inline constexpr int Sd_Voice_Hiyah = 23;
inline constexpr int Sd_Squawk_Screech = 25;
inline constexpr int Sd_Squawk_Kekkek = 26;
inline constexpr int Sd_Squawk_Cry = 27;
inline constexpr int Sd_Squawks = 28;  // 28 to 30: the flyers' shared cries
inline constexpr int kSquawkCount = 3;
inline constexpr int Sd_Growls = 31;  // 31 to 35: the walkers' shared growls
inline constexpr int kGrowlCount = 5;
inline constexpr int Sd_Raptor = 36;  // 36 to 40
inline constexpr int kRaptorCount = 5;
inline constexpr int Sd_Plated = 41;  // 41 to 43
inline constexpr int Sd_Dome = 44;    // 44 to 46
inline constexpr int Sd_Small = 47;   // 47 to 49
inline constexpr int kPlatedCount = 3, kDomeCount = 3, kSmallCount = 3;
inline constexpr int Sd_Horned = 50;  // 50 and 51
inline constexpr int kHornedCount = 2;
inline constexpr int Sd_Death_Wah = 53;
inline constexpr int Sd_Death_Bonk = 56;
inline constexpr int Sd_Death_Splat = 57;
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

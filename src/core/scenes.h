#pragma once
// The game's scenes, in order, and the registry of its kinds.
#include <string>

#include "runtime/game.h"

namespace gx {

inline constexpr const char* kSceneBoot = "R_Boot";
inline constexpr const char* kSceneIntro = "R_Intro";
inline constexpr const char* kSceneLevel = "R_Level_1";

// The game scene's own frame rate; the run raises it during long runs.
inline constexpr double kLevelSpeed = 60;
// The game scene is wider and taller than any view so the camera can roam and zoom out.
inline constexpr double kLevelWidth = 2160;
inline constexpr double kLevelHeight = 1920;

// Gives the game its globals and registers every kind and scene; the game is ready for start().
// A fault of the build itself stops it with std::logic_error: two kinds on one number or name,
// or a sound the game plays by a number the bank gives to another sound or to none.
void register_game(Game& g);

// The sounds the game plays by number held against the bank packed into the build: a line for
// each that does not match, empty when all do.
std::string sound_numbers_mismatch();

}  // namespace gx

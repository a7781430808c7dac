#pragma once
// The game's scenes, in order, and the registry of its kinds.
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
void register_game(Game& g);

}  // namespace gx

#pragma once
// The in-run score at the top of the view and the developers' overlay, drawn by the controller.
#include <string>

#include "runtime/game.h"

namespace gx {

inline constexpr Rgb kScoreColour{245, 200, 147};

// Frames as "HH:MM:SS" at the frame rate in force now; hours are not limited.
std::string Sr_time_decode(const Game& g, double frames);

// The controller's Draw: the overlay (while debug_info is 0), then the score (once the run has
// started).
void draw_score_and_overlay(Game& g);

}  // namespace gx

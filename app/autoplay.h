#pragma once
// A built-in player for long unattended runs: starts the run and gets past screens that wait
// for a press.
#include "runtime/game.h"

namespace gx {

class Autoplay {
public:
    // Feeds the input of the frame about to run.
    void before_frame(Game& g);

private:
    // The title and the first-run tips; true while they take the frame.
    bool get_past_screens(Game& g);
    void press_restart(Game& g);

    double waited_ = 0;
    // A restart was pressed and no restart fade has come of it yet.
    bool restart_pressed_ = false;
};

}  // namespace gx

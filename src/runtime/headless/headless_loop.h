#pragma once
// The headless backend: the window's frame loop with no window, no clock, no device and no
// process of the OS. Frames run back to back; nothing is shown or heard, and nobody is asked.
#include <cstdint>

#include "runtime/game.h"
#include "runtime/loop_hooks.h"

namespace gx::headless {

// Runs frames until `frames` have run since launch or the game asks to quit. Nobody is there to
// answer a prompt: one that the game's prompter (a script) does not answer takes its default.
// SIGINT or SIGTERM ends the run after the frame under way, so that the caller can still save
// and report; a second one ends the process at once. Returns the signal that ended the run
// early, or 0.
int run(Game& game, const LoopHooks& hooks, std::uint64_t frames);

}  // namespace gx::headless

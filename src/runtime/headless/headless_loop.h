#pragma once
// The headless backend: the window's frame loop with no window, no clock, no device and no
// process of the OS. Frames run back to back; nothing is shown or heard, and nobody is asked.
#include <cstdint>

#include "runtime/game.h"
#include "runtime/loop_hooks.h"

namespace gx::headless {

// Runs frames until `frames` have run since launch or the game asks to quit. Nobody is there to
// answer a prompt: one that the game's prompter (a script) does not answer takes its default.
void run(Game& game, const LoopHooks& hooks, std::uint64_t frames);

}  // namespace gx::headless

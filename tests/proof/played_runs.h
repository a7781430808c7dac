#pragma once
// Launches played by the built-in player on recording services, each run recorded as the app
// records it: the proofs that the replay tests hold against the verifier.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/game.h"
#include "runtime/services.h"

namespace gx::test {

struct LaunchPlan {
    std::uint32_t seed = 1;
    Platform platform = Platform::linux;
    bool browser = false;
    double display_w = 1920, display_h = 1080;
    double sfx = 1;  // the sound mode, set as the game scene first starts
    int games = 3;   // game overs to play
    // The player gives up (stops tapping) this many frames into each run, at most: runs of
    // modest length, of which each ends in a game over.
    int longest_play = 900;
    // What else a person would do: the pointer wanders between taps, some jumps are key
    // presses (keys that only jump) or a game controller's buttons, and a few presses land on
    // the game-over panel's icons.
    bool restless = true;
};

struct PlayedRun {
    std::string proof;
    double score = 0;
    std::uint64_t frames = 0;  // the run's frame of its game over
};

// Plays the launch; each run's proof as the recorder gave it at the game over. `each_frame`,
// when set, sees every frame of every run after it ran (run index from 0, the run's frame).
std::vector<PlayedRun> play_launch(
    const LaunchPlan& plan,
    const std::function<void(Game&, std::size_t run, std::uint64_t frame)>& each_frame = {});

// A hash of the game's state as the trace shows it, without the frame number and the sound
// commands: two games that play the same run from the same state agree on it frame by frame.
std::uint64_t run_state_hash(const Game& g);

}  // namespace gx::test

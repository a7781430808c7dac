#pragma once
// The verifier: plays a proof's run again in a fresh game of this build, from the state its
// scene started from and with the input it recorded, and accepts the proof only when the game
// itself posts the claimed score in the claimed frame. It needs no window, display, sound
// device, network or file: the game runs on in-memory services, and the art is the one packed
// into the program.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "proof/proof.h"
#include "runtime/game.h"

namespace gx::proof {

struct Verdict {
    bool ok = false;
    double score = 0;          // ok: the score the replay posted
    std::uint64_t frames = 0;  // ok: the frame it posted it in
    std::string reason;        // not ok: why the proof is refused
};

struct ReplayOptions {
    // Lean: the replay draws nothing (Game::set_lean), which changes none of its outcome.
    bool lean = true;
    // After each replayed frame (1 is the run's first), for tests that follow the replay.
    std::function<void(Game&, std::uint64_t frame)> after_frame;
};

// Replays a proof that read, whatever its sim; the verdict on its claim.
Verdict replay(const Proof& p, const ReplayOptions& options = {});

// Reads, checks and replays proof text: the verifier.
Verdict verify(std::string_view text, const ReplayOptions& options = {});

// The verdict as the verifier prints it: {"ok":true,"score":S,"frames":F} or
// {"ok":false,"reason":"..."}, one line without its end.
std::string verdict_json(const Verdict& v);
// The worker's answer to a request: the same with the request's id first (null when the
// request had none that could be read).
std::string worker_answer(const std::optional<std::string>& id, const Verdict& v);

}  // namespace gx::proof

// The proof reader on any text, and the replay of what it takes when the run is short: it
// either reads a proof, which writes back to the same proof, or says in a message of bounded
// size why not; and a replay of any state a proof can carry ends with a verdict, never a crash.
#include <string>

#include "fuzz_support.h"
#include "proof/proof.h"
#include "proof/verify.h"

namespace {

// Replays of at most this many frames: enough to reach the game scene's first enemies.
constexpr std::uint64_t kMostReplayed = 600;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gx::proof::ReadResult r = gx::proof::read_proof(gx::fuzz::as_text(data, size));
    if (!r.proof) {
        GX_FUZZ_CHECK(!r.error.empty());
        GX_FUZZ_CHECK(r.error.size() < 400);
        return 0;
    }
    const gx::proof::Proof& p = *r.proof;
    GX_FUZZ_CHECK(p.frames >= 1 && p.frames <= gx::proof::kMaxFrames);
    for (std::size_t i = 0; i < p.events.size(); ++i) {
        GX_FUZZ_CHECK(p.events[i].frame >= 1 && p.events[i].frame <= p.frames);
        if (i) GX_FUZZ_CHECK(p.events[i - 1].frame <= p.events[i].frame);
    }
    const std::string again = gx::proof::write_proof(p);
    gx::proof::ReadResult back = gx::proof::read_proof(again);
    GX_FUZZ_CHECK(back.proof.has_value());
    GX_FUZZ_CHECK(gx::proof::write_proof(*back.proof) == again);
    if (p.frames <= kMostReplayed) {
        gx::proof::Verdict v = gx::proof::replay(p);
        GX_FUZZ_CHECK(v.ok ? v.score == p.score && v.frames == p.frames : !v.reason.empty());
    }
    return 0;
}

// A fixed seed gives the same game: the golden hash catches any unintended change of behaviour,
// and the sound mode never changes what happens.
#include <gtest/gtest.h>

#include "app/autoplay.h"
#include "app/trace.h"
#include "support/harness.h"

namespace gx {
namespace {

using test::Harness;

// Runs `frames` frames with the built-in player; `sfx` is set as the game scene starts.
std::string played(int frames, double sfx, std::uint64_t* hash = nullptr) {
    Harness h;
    Autoplay player;
    h.to_level();
    h.gl().sfx = sfx;
    for (int i = 0; i < frames; ++i) {
        player.before_frame(h.game());
        h.frame();
    }
    if (hash) *hash = state_hash(h.game());
    std::string line = trace_line(h.game(), false);
    auto from = line.find("\"entities\"");
    auto to = line.find("\"sounds\"");
    return line.substr(from, to - from) + " score " + std::to_string(h.gl().Score);
}

TEST(Determinism, TheSoundModeNeverChangesTheRun) {
    std::string loud = played(2500, 1);
    EXPECT_EQ(played(2500, 0), loud);
    EXPECT_EQ(played(2500, 2), loud);
}

TEST(Determinism, AScriptedRunKeepsItsGoldenHash) {
    // Update only with a reason in the commit: every change of behaviour changes this value.
    constexpr std::uint64_t kGolden = 4498691456205828225ull;
    std::uint64_t hash = 0;
    played(4000, 1, &hash);
    std::uint64_t again = 0;
    played(4000, 1, &again);
    EXPECT_EQ(hash, again);
    EXPECT_EQ(hash, kGolden) << "new hash: " << hash;
}

}  // namespace
}  // namespace gx

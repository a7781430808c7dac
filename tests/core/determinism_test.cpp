// A fixed seed gives the same game: the golden hash catches any unintended change of behaviour,
// and neither the sound mode nor the sound bank's threads ever change what happens.
#include <gtest/gtest.h>

#include <cmath>

#include "app/autoplay.h"
#include "app/trace.h"
#include "runtime/audio/mixer.h"
#include "runtime/audio/sound_bank.h"
#include "runtime/audio/synth.h"
#include "support/harness.h"

namespace gx {
namespace {

using test::Harness;
using test::HarnessOptions;

// Update only with a reason in the commit: every change of behaviour changes this value.
constexpr std::uint64_t kGolden = 4498691456205828225ull;
constexpr int kGoldenFrames = 4000;

// Runs `frames` frames with the built-in player; `sfx` is set as the game scene starts.
std::string played(int frames, double sfx, std::uint64_t* hash = nullptr,
                   AudioOut* audio = nullptr) {
    HarnessOptions options;
    options.audio = audio;
    Harness h(options);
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
    std::uint64_t hash = 0;
    played(kGoldenFrames, 1, &hash);
    std::uint64_t again = 0;
    played(kGoldenFrames, 1, &again);
    EXPECT_EQ(hash, again);
    EXPECT_EQ(hash, kGolden) << "new hash: " << hash;
}

// The window's audio path without the device: the game's sounds go to the mixer over a real
// bank, and simulated time moves its voices on.
class MixerAudio : public AudioOut {
public:
    explicit MixerAudio(std::shared_ptr<const SoundBank> bank) : mixer_(std::move(bank)) {}
    void play(int sound, int priority, bool loop) override { mixer_.play(sound, priority, loop); }
    bool is_playing(int sound) override { return mixer_.is_playing(sound); }
    void stop_all() override { mixer_.stop_all(); }
    void gain(int sound, double volume, double ms) override { mixer_.gain(sound, volume, ms); }
    void advance(double ms) override {
        owed_ += ms * mixer_.bank().sample_rate() / 1000.0;
        double whole = std::floor(owed_);
        owed_ -= whole;
        mixer_.skip(static_cast<std::size_t>(whole));
    }

private:
    Mixer mixer_;
    double owed_ = 0;
};

// The bank renders on worker threads, which is the only concurrency in the game: rendered on
// one thread or on several, before the run or while it goes on, the run keeps its golden hash.
TEST(Determinism, TheGoldenHashHoldsWithTheSoundBankOnOneOrSeveralThreads) {
    std::vector<SoundDef> defs;
    std::string error;
    ASSERT_TRUE(parse_embedded_sounds(defs, error)) << error;
    const struct {
        const char* name;
        int threads;
        bool background;
    } cases[] = {
        {"one thread, rendered first", 1, false},
        {"four threads, rendered first", 4, false},
        {"one thread, rendering during the run", 1, true},
        {"four threads, rendering during the run", 4, true},
    };
    for (const auto& c : cases) {
        auto bank = c.background ? build_sound_bank_async(defs, c.threads)
                                 : build_sound_bank(defs, c.threads);
        MixerAudio audio(bank);
        std::uint64_t hash = 0;
        played(kGoldenFrames, 1, &hash, &audio);
        EXPECT_EQ(hash, kGolden) << c.name;
    }
}

}  // namespace
}  // namespace gx

// The game's own sounds, as rendered from assets/sounds/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "runtime/audio/synth.h"

namespace {

const gx::SoundBank& game_bank() {
    static const std::shared_ptr<const gx::SoundBank> bank = [] {
        std::string error;
        auto b = gx::load_sound_bank(error);
        EXPECT_EQ(error, "");
        return b;
    }();
    return *bank;
}

// The bank keeps 16-bit samples; these measure the levels they stand for.
double seconds(std::span<const gx::Pcm> s) {
    return static_cast<double>(s.size()) / gx::kSampleRate;
}

double rms(std::span<const gx::Pcm> s) {
    double sum = 0;
    for (gx::Pcm v : s) sum += static_cast<double>(gx::pcm_level(v)) * gx::pcm_level(v);
    return s.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(s.size()));
}

float peak(std::span<const gx::Pcm> s) {
    float p = 0;
    for (gx::Pcm v : s) p = std::max(p, std::abs(gx::pcm_level(v)));
    return p;
}

struct Played {
    int number;
    double min_s, max_s;
    bool loop;
};

// Every number the game plays, with the length its use calls for.
const Played kPlayed[] = {
    {0, 20, 60, true},      // jungle ambience
    {1, 0.1, 1.0, false},   // cue of the no-music mode
    {2, 30, 120, true},     // the music
    {6, 0.05, 0.6, false},  // double jump
    {10, 0.05, 0.6, false}, {15, 0.05, 0.6, false}, {17, 0.05, 0.6, false},  // jumps
    {11, 0.05, 0.6, false}, {12, 0.05, 0.6, false}, {13, 0.05, 0.6, false},
    {14, 0.05, 0.6, false},  // landings
    {18, 0.1, 0.8, false},  {19, 0.1, 0.8, false},  {20, 0.1, 0.8, false},
    {21, 0.1, 0.8, false},  {22, 0.1, 0.8, false},  {23, 0.1, 0.8, false},
    {24, 0.1, 0.8, false},  // the fighter's voice
    {25, 0.1, 1.2, false},  {26, 0.1, 1.2, false},  {27, 0.1, 1.2, false},
    {28, 0.1, 1.2, false},  {29, 0.1, 1.2, false},  {30, 0.1, 1.2, false},  // the flyer
    {31, 0.1, 1.2, false},  {32, 0.1, 1.2, false},  {33, 0.1, 1.2, false},
    {34, 0.1, 1.2, false},  {35, 0.1, 1.2, false},  // any ground enemy
    {36, 0.1, 1.2, false},  {37, 0.1, 1.2, false},  {38, 0.1, 1.2, false},
    {39, 0.1, 1.2, false},  {40, 0.1, 1.2, false},                          // raptor
    {41, 0.1, 1.2, false},  {42, 0.1, 1.2, false},  {43, 0.1, 1.2, false},  // plated
    {44, 0.1, 1.2, false},  {45, 0.1, 1.2, false},  {46, 0.1, 1.2, false},  // dome-headed
    {47, 0.1, 1.2, false},  {48, 0.1, 1.2, false},  {49, 0.1, 1.2, false},  // small fast
    {50, 0.1, 1.2, false},  {51, 0.1, 1.2, false},                          // horned
    {53, 0.3, 2.0, false},  {56, 0.3, 2.0, false},  {57, 0.3, 2.0, false},  // death
    {60, 1.5, 2.5, false},                                                  // intro logo
    {61, 6, 10, false},                                                     // game-over music
};

class PlayedSound : public testing::TestWithParam<Played> {};

TEST_P(PlayedSound, IsThereAudibleAndShapedForItsUse) {
    const Played& p = GetParam();
    const gx::KeptSound* s = game_bank().get(p.number);
    ASSERT_NE(s, nullptr) << "sound " << p.number;
    EXPECT_EQ(s->loop, p.loop);
    const std::vector<gx::Pcm> samples = s->decoded();
    EXPECT_GE(seconds(samples), p.min_s);
    EXPECT_LE(seconds(samples), p.max_s);
    EXPECT_GT(rms(samples), 0.003) << "too quiet to hear";
    // The peak of the sound alone stays below full scale.
    EXPECT_LT(peak(samples), 0.99f);
}

INSTANTIATE_TEST_SUITE_P(Game, PlayedSound, testing::ValuesIn(kPlayed), [](const auto& info) {
    return "sound_" + std::to_string(info.param.number);
});

TEST(SoundBank, NumbersTheGameNeverPlaysStaySilent) {
    std::vector<int> played;
    for (const Played& p : kPlayed) played.push_back(p.number);
    for (int n : game_bank().numbers())
        EXPECT_NE(std::find(played.begin(), played.end(), n), played.end()) << "stray sound " << n;
}

// Two sounds that are (nearly) the same waveform were copied and renumbered by mistake.
TEST(SoundBank, EverySoundIsItsOwn) {
    std::vector<const gx::KeptSound*> sounds;
    std::vector<std::vector<gx::Pcm>> samples;
    for (int n : game_bank().numbers()) {
        sounds.push_back(game_bank().get(n));
        samples.push_back(game_bank().samples(n));
    }
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        for (std::size_t j = i + 1; j < sounds.size(); ++j) {
            const auto& a = samples[i];
            const auto& b = samples[j];
            const std::size_t n = std::min(a.size(), b.size());
            double ab = 0, aa = 0, bb = 0;
            for (std::size_t k = 0; k < n; ++k) {
                ab += static_cast<double>(a[k]) * b[k];
                aa += static_cast<double>(a[k]) * a[k];
                bb += static_cast<double>(b[k]) * b[k];
            }
            const double corr = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
            EXPECT_LT(std::abs(corr), 0.9)
                << sounds[i]->number << " (" << sounds[i]->name << ") and " << sounds[j]->number
                << " (" << sounds[j]->name << ") sound alike";
        }
    }
}

// How loud a sound is while it sounds: its loudest 50 ms.
double loudness(std::span<const gx::Pcm> s) {
    const std::size_t w = gx::kSampleRate / 20;
    double best = 0;
    for (std::size_t i = 0; i + w <= s.size(); i += w / 2)
        best = std::max(best, rms(s.subspan(i, w)));
    return best;
}

// Effects sit above the ambience, and the music stays under the effects.
TEST(SoundBank, LevelsLeaveTheEffectsOnTop) {
    const double ambience = rms(game_bank().samples(0));
    const double music = rms(game_bank().samples(2));
    for (const Played& p : kPlayed) {
        if (p.loop || p.number == 61) continue;
        const double e = loudness(game_bank().samples(p.number));
        SCOPED_TRACE(p.number);
        EXPECT_GT(e, 4 * ambience);
        EXPECT_GT(e, 2 * music);
    }
}

// The seam of a loop: the step from its last sample to its first is no bigger than the steps
// around it. (Levels may change there: the music's first beat is its loudest.)
void expect_seamless(std::span<const gx::Pcm> s, const std::string& what) {
    ASSERT_GT(s.size(), 10000u) << what;
    const std::size_t n = s.size();
    const std::size_t around = 2000;
    double largest = 0;
    for (std::size_t i = 1; i < around; ++i) {
        largest = std::max(largest, static_cast<double>(std::abs(s[i] - s[i - 1])));
        largest = std::max(largest, static_cast<double>(std::abs(s[n - i] - s[n - i - 1])));
    }
    const double seam = std::abs(s[0] - s[n - 1]);
    EXPECT_LE(seam, largest) << what << ": click at the seam";
}

TEST(SoundBank, LoopsJoinWithoutAClick) {
    expect_seamless(game_bank().samples(0), "jungle");
    expect_seamless(game_bank().samples(2), "music");
}

TEST(SoundBank, RendersTheSameOnAnyNumberOfThreads) {
    std::vector<gx::SoundDef> defs;
    std::string error;
    ASSERT_TRUE(gx::parse_embedded_sounds(defs, error)) << error;
    auto one = gx::build_sound_bank(defs, 1);
    auto many = gx::build_sound_bank_async(defs, 4);
    many->wait();
    ASSERT_TRUE(many->complete());
    ASSERT_EQ(one->numbers(), many->numbers());
    for (int n : one->numbers()) {
        auto a = one->samples(n), b = many->samples(n);
        ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << n;
    }
}

TEST(SoundBank, AsyncBankKnowsItsSoundsBeforeTheyAreReady) {
    std::vector<gx::SoundDef> defs;
    std::string error;
    ASSERT_TRUE(gx::parse_embedded_sounds(defs, error)) << error;
    auto bank = gx::build_sound_bank_async(defs, 1);
    EXPECT_TRUE(bank->has(0));
    EXPECT_TRUE(bank->has(61));
    EXPECT_FALSE(bank->has(3));  // never defined
    bank->wait();
    EXPECT_TRUE(bank->ready(0));
    EXPECT_NE(bank->get(61), nullptr);
}

TEST(SoundBank, SteppedBankPlaysEffectsFirstAndEndsAsTheThreadedOne) {
    std::vector<gx::SoundDef> defs;
    std::string error;
    ASSERT_TRUE(gx::parse_embedded_sounds(defs, error)) << error;
    gx::SoundBankStepper stepper(defs);
    auto bank = stepper.bank();
    EXPECT_TRUE(bank->has(0));
    EXPECT_FALSE(bank->ready(0));
    // The smallest budget still renders one sound a step, and the jungle loop comes last.
    EXPECT_TRUE(stepper.step(0));
    EXPECT_FALSE(bank->ready(0));
    int steps = 1;
    while (stepper.step(0)) ++steps;
    ++steps;
    EXPECT_TRUE(bank->complete());
    EXPECT_EQ(steps, static_cast<int>(bank->numbers().size()));
    EXPECT_FALSE(stepper.step(5));
    auto one = gx::build_sound_bank(defs, 1);
    ASSERT_EQ(one->numbers(), bank->numbers());
    for (int n : one->numbers()) {
        auto a = one->samples(n), b = bank->samples(n);
        ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << n;
    }
}

TEST(SoundBank, DroppingAnAsyncBankWhileItRendersIsSafe) {
    std::vector<gx::SoundDef> defs;
    std::string error;
    ASSERT_TRUE(gx::parse_embedded_sounds(defs, error)) << error;
    auto bank = gx::build_sound_bank_async(defs, 2);
    bank.reset();  // joins the worker; nothing may run on after this
}

}  // namespace

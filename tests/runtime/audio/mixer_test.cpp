// The mixer on a bank of flat test sounds, so every output sample says exactly which voices
// and gains were at work: each at the level the bank keeps it at, in 16-bit steps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "runtime/audio/mixer.h"

namespace {

// Plays sounds of known value through the mixer and compares the samples that come out with sums
// worked out by hand. Time in a mixer moves only when samples are rendered or skipped, so a test
// can place a start, a stop or a fade on an exact sample; this conversion from milliseconds finds
// where a fade should end. Most tests share test_bank and the render helper, with tables for
// fades, voice stealing and the limiter. The later ones add a second thread, compare packed sounds
// with plain ones and play a sound before it is ready.
std::size_t samples_for_ms(double ms) {
    return static_cast<std::size_t>(std::llround(ms * gx::kSampleRate / 1000.0));
}

// The level a sound of `value` plays at, as the bank keeps it.
float level(float value) {
    // Going to 16 bits and back rounds the value the way the bank does, so sums can be compared
    // closely; the raw 0.1f could be off by a rounding step.
    return gx::pcm_level(gx::to_pcm(value));
}

// With the same value throughout, a sample tells which voices are sounding but not how far along
// they are, so expected sums need no positions.
gx::Sound flat(int number, float value, std::size_t length) {
    gx::Sound s;
    s.number = number;
    s.name = "flat";
    s.samples.assign(length, value);
    return s;
}

// 1: a short one-shot, 2: a loop, 3 and 4: long one-shots, 61: long, like the game-over music.
std::shared_ptr<const gx::SoundBank> test_bank() {
    // The levels differ so that a sum shows who is playing, and even together they come to about
    // 0.41, under the 0.5 that kLimits expects soft_limit to pass unchanged. The ten-second sounds
    // outlast the longest fade tested, 3000 ms.
    auto bank = std::make_shared<gx::SoundBank>();
    bank->add(flat(1, 0.1f, 1000));
    bank->add(flat(2, 0.05f, 441));
    bank->add(flat(3, 0.02f, 10 * gx::kSampleRate));
    bank->add(flat(4, 0.04f, 10 * gx::kSampleRate));
    bank->add(flat(61, 0.2f, 10 * gx::kSampleRate));
    return bank;
}

// The buffer starts at -1 so that a sample the mixer failed to write, or added to instead of
// setting, shows up even where silence is expected.
std::vector<float> render(gx::Mixer& m, std::size_t n) {
    std::vector<float> out(n, -1.0f);
    m.render(out.data(), n);
    return out;
}

TEST(Mixer, OneShotsEndAndLoopsKeepPlaying) {
    gx::Mixer m(test_bank());
    m.play(1, 10, false);
    m.play(2, 10, true);
    EXPECT_TRUE(m.is_playing(1));
    EXPECT_TRUE(m.is_playing(2));
    // Stops one sample short of the one-shot's 1000, so the next buffer has to carry exactly one
    // more of it.
    auto out = render(m, 999);
    EXPECT_FLOAT_EQ(out[0], level(0.1f) + level(0.05f));
    EXPECT_TRUE(m.is_playing(1));
    // Twenty lengths of the 441-sample loop and a bit more, so the loop wraps many times inside a
    // single buffer.
    out = render(m, 20 * 441 + 7);
    EXPECT_FLOAT_EQ(out[0], level(0.1f) + level(0.05f));  // the one-shot's last sample
    EXPECT_FLOAT_EQ(out[1], level(0.05f));                // only the loop is left
    EXPECT_FLOAT_EQ(out.back(), level(0.05f));
    EXPECT_FALSE(m.is_playing(1));
    EXPECT_TRUE(m.is_playing(2));
}

// Number 5 is not in the bank, and the other two lie below and far above its numbers. The voice
// count shows that not even a loop of an unknown sound takes up a voice.
TEST(Mixer, EmptyAndUnknownSoundsDoNothing) {
    gx::Mixer m(test_bank());
    m.play(5, 10, false);
    m.play(-1, 10, true);
    m.play(100000, 10, true);
    EXPECT_FALSE(m.is_playing(5));
    EXPECT_EQ(m.voices_playing(), 0);
    EXPECT_EQ(render(m, 10), std::vector<float>(10, 0.0f));
}

TEST(Mixer, StopAllSilencesEverything) {
    gx::Mixer m(test_bank());
    m.play(2, 10, true);
    m.play(3, 10, false);
    m.stop_all();
    EXPECT_FALSE(m.is_playing(2));
    EXPECT_FALSE(m.is_playing(3));
    EXPECT_EQ(render(m, 100), std::vector<float>(100, 0.0f));
}

// Gains are factors on the sound's level, and a fade of 0 ms takes effect at once. The name
// becomes the test's name.
struct FadeCase {
    const char* name;
    double from;  // set at once before the sound starts
    double to;
    double ms;
};

const FadeCase kFades[] = {
    {"fade_in_3000", 0.0, 1.0, 3000}, {"fade_out_3000", 1.0, 0.0, 3000},
    {"half_down_100", 1.0, 0.5, 100}, {"up_from_quarter_10", 0.25, 0.75, 10},
    {"at_once", 0.5, 0.3, 0},
};

class Fade : public testing::TestWithParam<FadeCase> {};

// The game-over music's way: volume set first, then started, then faded over milliseconds.
TEST_P(Fade, IsLinearAndArrivesAfterItsMilliseconds) {
    const FadeCase& c = GetParam();
    gx::Mixer m(test_bank());
    m.gain(61, c.from, 0);
    m.play(61, 10, false);
    m.gain(61, c.to, c.ms);
    const std::size_t n = samples_for_ms(c.ms);
    auto out = render(m, n + 100);
    for (std::size_t i : {std::size_t{0}, n / 4, n / 2, n * 3 / 4}) {
        // A fade of 0 ms has n equal to 0, so all its points are skipped here, before the division
        // by n. Such a case is checked only by the samples after the fade, beginning with out[0].
        if (i >= n) continue;
        // The first sample still has the old gain, and sample n is the first at the new one. For
        // half_down_100 the midpoint has gain 1 + (0.5 - 1) / 2 = 0.75.
        const double expected = level(0.2f) * (c.from + (c.to - c.from) * static_cast<double>(i) /
                                                            static_cast<double>(n));
        EXPECT_NEAR(out[i], expected, 1e-5) << "sample " << i;
    }
    EXPECT_NEAR(out[n], level(0.2f) * c.to, 1e-6);
    EXPECT_NEAR(out.back(), level(0.2f) * c.to, 1e-6);
    EXPECT_DOUBLE_EQ(m.current_gain(61), c.to);
}

INSTANTIATE_TEST_SUITE_P(Mixer, Fade, testing::ValuesIn(kFades),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mixer, FadeOutOverThreeSecondsEndsSilent) {
    gx::Mixer m(test_bank());
    m.play(61, 10, false);
    m.gain(61, 0, 3000);
    render(m, samples_for_ms(2990));
    EXPECT_GT(m.current_gain(61), 0.0);
    render(m, samples_for_ms(10));
    // Asks for exactly zero rather than nearly: a tiny leftover gain would keep the samples that
    // follow from being true silence.
    EXPECT_EQ(m.current_gain(61), 0.0);
    auto out = render(m, 1000);
    EXPECT_EQ(out, std::vector<float>(1000, 0.0f));
    EXPECT_TRUE(m.is_playing(61)) << "a faded-out voice still runs to its end";
}

TEST(Mixer, ANewFadeStartsFromWhereTheOldOneIs) {
    gx::Mixer m(test_bank());
    m.play(61, 10, false);
    m.gain(61, 0, 1000);
    render(m, samples_for_ms(500));
    EXPECT_NEAR(m.current_gain(61), 0.5, 1e-9);
    m.gain(61, 1, 1000);
    render(m, samples_for_ms(500));
    // The second fade runs from 0.5 to 1, so halfway it stands at 0.75. Starting again from 0
    // would give 0.5, and from the original 1 it would not move at all.
    EXPECT_NEAR(m.current_gain(61), 0.75, 1e-9);
}

TEST(Mixer, GainBelongsToTheNumberAndOutlivesStopAll) {
    gx::Mixer m(test_bank());
    m.gain(3, 0.5, 0);
    m.stop_all();
    m.play(3, 10, false);
    m.play(4, 10, false);
    auto out = render(m, 10);
    // Sound 3 plays at the half gain set before stop_all, while sound 4 keeps full gain, so the
    // setting neither got lost nor spread to another number.
    EXPECT_FLOAT_EQ(out[0], level(0.02f) * 0.5f + level(0.04f));
    // A fade goes on while nothing of its number plays.
    m.stop_all();
    m.gain(3, 0.0, 1000);
    render(m, samples_for_ms(500));
    m.play(3, 10, false);
    out = render(m, 1);
    // The fade goes from 0.5 to 0 over 1000 ms and half of that passed in silence, leaving 0.25
    // when the voice starts.
    EXPECT_NEAR(out[0], level(0.02f) * 0.25, 1e-6);
}

TEST(Mixer, TwoVoicesOfOneSoundShareItsGain) {
    gx::Mixer m(test_bank());
    m.play(1, 10, false);
    m.play(1, 10, false);
    m.gain(1, 0.5, 0);
    // Two voices at half gain add up to one at full. The gain is set after both have started, so
    // it has to reach voices already playing.
    EXPECT_FLOAT_EQ(render(m, 1)[0], level(0.1f));
}

struct Steal {
    const char* name;
    struct Start {
        int sound, priority;
        bool loop;
    };
    std::vector<Start> before;  // fill the two voices, oldest first
    Start incoming;
    std::vector<int> playing_after;  // by sound number
};

// Two voices only, so that every start past the second has to take one or be dropped.
// 1-4 and 61 are the test bank's sounds; which one plays where is all that matters.
const Steal kSteals[] = {
    {"oldest_equal_one_shot", {{3, 10, false}, {4, 10, false}}, {61, 10, false}, {4, 61}},
    {"lowest_priority_first", {{3, 7, false}, {4, 3, false}}, {61, 10, false}, {3, 61}},
    {"one_shot_before_a_loop", {{2, 10, true}, {3, 10, false}}, {61, 10, false}, {2, 61}},
    {"loop_of_equal_priority_kept", {{2, 10, true}, {3, 20, false}}, {61, 10, false}, {2, 3}},
    {"loop_of_lower_priority_taken", {{2, 5, true}, {3, 20, false}}, {61, 10, false}, {3, 61}},
    {"no_voice_for_a_lower_priority", {{3, 5, false}, {4, 6, false}}, {61, 1, false}, {3, 4}},
    {"a_loop_takes_a_one_shot", {{3, 10, false}, {4, 10, false}}, {2, 10, true}, {2, 4}},
};

// The cases set out who gives way: the voice of lowest priority goes first, among equal one-shots
// the oldest, and a one-shot before a loop of the same priority. A loop gives way to a one-shot of
// higher priority but not to one of equal priority; if no voice may be taken, the new sound is
// dropped.
class VoiceStealing : public testing::TestWithParam<Steal> {};

TEST_P(VoiceStealing, TakesTheRightVoice) {
    gx::Mixer m(test_bank(), 2);
    for (const auto& s : GetParam().before) m.play(s.sound, s.priority, s.loop);
    m.play(GetParam().incoming.sound, GetParam().incoming.priority, GetParam().incoming.loop);
    std::vector<int> playing;
    // Numbers are collected in rising order, so playing_after has to be listed that way too.
    for (int n : {1, 2, 3, 4, 61})
        if (m.is_playing(n)) playing.push_back(n);
    EXPECT_EQ(playing, GetParam().playing_after);
}

INSTANTIATE_TEST_SUITE_P(Mixer, VoiceStealing, testing::ValuesIn(kSteals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mixer, ABusyWaveNeverCutsTheLoops) {
    gx::Mixer m(test_bank());
    m.play(2, 10, true);  // music and ambience, at the game's one priority
    m.play(61, 10, true);
    // Alternates sounds 1 and 3. Nothing is rendered in between, so no one-shot can end by itself
    // and room comes only from taking voices.
    for (int i = 0; i < 200; ++i) m.play(1 + i % 2 * 2, 10, false);
    EXPECT_TRUE(m.is_playing(2));
    EXPECT_TRUE(m.is_playing(61));
    EXPECT_EQ(m.voices_playing(), gx::Mixer::kDefaultVoices);
}

// Where the two bounds are equal the value must pass unchanged, as for 0.5 and -0.75; louder input
// only has to land inside the range. For negative input at_least is the bound nearer to -1.
struct LimitCase {
    float in;
    float at_least, at_most;
};

const LimitCase kLimits[] = {
    {0.0f, 0.0f, 0.0f},         {0.5f, 0.5f, 0.5f},    {-0.75f, -0.75f, -0.75f},
    {0.9f, 0.8f, 0.9f},         {1.0f, 0.85f, 0.999f}, {-3.0f, -0.99999f, -0.95f},
    {1000.0f, 0.95f, 0.99999f},
};

class SoftLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(SoftLimit, LeavesQuietSoundAloneAndNeverClips) {
    float y = gx::soft_limit(GetParam().in);
    EXPECT_GE(y, GetParam().at_least);
    EXPECT_LE(y, GetParam().at_most);
    EXPECT_LT(std::abs(y), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Mixer, SoftLimit, testing::ValuesIn(kLimits));

// The 32 voices add up to about 28.8 before limiting.
TEST(Mixer, ManyLoudVoicesStayBelowFullScale) {
    auto bank = std::make_shared<gx::SoundBank>();
    bank->add(flat(1, 0.9f, 5000));
    gx::Mixer m(bank);
    for (int i = 0; i < 32; ++i) m.play(1, 10, false);
    for (float v : render(m, 100)) EXPECT_LT(v, 1.0f);
}

TEST(Mixer, SkipMovesTimeWithoutSound) {
    gx::Mixer m(test_bank());
    m.play(1, 10, false);
    m.gain(2, 0, 100);
    // Exactly the length of sound 1, so its voice ends without a sample having been asked for. The
    // skip after it carries the fade of sound 2 to its end, though that sound never played.
    m.skip(1000);
    EXPECT_FALSE(m.is_playing(1));
    m.skip(samples_for_ms(100));
    EXPECT_EQ(m.current_gain(2), 0.0);
}

TEST(Mixer, TheGameThreadMayCallWhileTheAudioThreadRenders) {
    gx::Mixer m(test_bank());
    // Atomic because the audio thread reads it while this one writes it. It has to be set before
    // the join, or the thread would go on rendering and the join would never return.
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> buf(512);
        while (!stop) m.render(buf.data(), buf.size());
    });
    for (int i = 0; i < 2000; ++i) {
        m.play(i % 5 == 0 ? 2 : 1, 10, i % 5 == 0);
        // Mixes immediate gains with fades of 5 and 10 ms over numbers 0 to 3, whether or not they
        // are playing. No samples are compared, as the interleaving differs from run to run.
        m.gain(i % 4, (i % 10) / 10.0, i % 3 * 5.0);
        if (i % 97 == 0) m.stop_all();
        (void)m.is_playing(2);
    }
    stop = true;
    audio.join();
}

// Two loops and a one-shot of waves and noise, lengths off the packed blocks, kept packed
// from `pack_from` samples on.
std::shared_ptr<const gx::SoundBank> wave_bank(std::size_t pack_from) {
    auto bank = std::make_shared<gx::SoundBank>(pack_from);
    // The fixed seed gives two banks built by separate calls the same noise. One generator serves
    // the three sounds in turn, so changing their order or lengths changes the later ones.
    std::mt19937 noise(7);
    auto add = [&](int number, bool loop, std::size_t length, double hz) {
        gx::Sound s;
        s.number = number;
        s.name = "wave";
        s.loop = loop;
        s.samples.resize(length);
        for (std::size_t i = 0; i < length; ++i)
            s.samples[i] = static_cast<float>(
                0.3 * std::sin(2 * 3.14159265 * hz * static_cast<double>(i) / gx::kSampleRate) +
                0.05 * (static_cast<double>(noise()) / noise.max() - 0.5));
        bank->add(s);
    };
    add(0, true, 3 * gx::kPackBlock + 123, 110);
    add(2, true, 20 * gx::kPackBlock + 1, 220);
    add(5, false, 2 * gx::kPackBlock + 17, 880);
    return bank;
}

// Packed sounds play sample for sample as plain ones: loops wrapping round many times, fades,
// one-shots starting, buffers of any length, time skipped, everything stopped and restarted.
TEST(Mixer, PackedSoundsMixExactlyAsPlainOnes) {
    // The limits make the difference: from 0 samples on packs every sound of the bank, and the
    // largest size_t packs none.
    gx::Mixer packed(wave_bank(0)), plain(wave_bank(std::numeric_limits<std::size_t>::max()));
    ASSERT_TRUE(packed.bank().get(0)->is_packed());
    ASSERT_FALSE(plain.bank().get(0)->is_packed());
    // Whatever is done to one mixer has to be done to the other at the same point in time, or the
    // sample comparison further down means nothing.
    auto both = [&](auto f) {
        f(packed);
        f(plain);
    };
    auto start_loops = [](gx::Mixer& m) {
        m.play(0, 10, true);
        m.play(2, 10, true);
    };
    both([&](gx::Mixer& m) {
        m.gain(2, 0, 0);
        start_loops(m);
        m.gain(2, 1, 1500);
        m.gain(0, 0.3, 700);
    });
    // Seven lengths, while the events below come round every 7, 11, 13 and 60 buffers, so most of
    // them meet buffers of different sizes as the run goes on.
    const std::size_t lengths[] = {512, 441, 4096, 17, 1000, 3, 8192};
    std::size_t played = 0;
    for (int i = 0; played < 3 * (20 * gx::kPackBlock + 1); ++i) {
        const std::size_t n = lengths[i % 7];
        played += n;
        if (i % 7 == 3) both([](gx::Mixer& m) { m.play(5, 10, false); });
        if (i % 13 == 0) both([&](gx::Mixer& m) { m.gain(0, (i % 5) / 4.0, 200); });
        if (i % 60 == 59)
            both([&](gx::Mixer& m) {
                m.stop_all();
                start_loops(m);
            });
        if (i % 11 == 5) {
            // Skipped time counts towards the total but gives nothing to compare; a position that
            // went astray here shows in the next rendered buffer.
            both([&](gx::Mixer& m) { m.skip(n); });
            continue;
        }
        const std::vector<float> a = render(packed, n), b = render(plain, n);
        // Exact equality, not nearness. It stops at the first difference, since the samples after
        // it would only repeat the news.
        for (std::size_t k = 0; k < n; ++k)
            ASSERT_EQ(a[k], b[k]) << "buffer " << i << ", sample " << k;
    }
    EXPECT_EQ(packed.voices_playing(), plain.voices_playing());
}

TEST(Mixer, ASoundStillRenderingPlaysOnceReady) {
    std::vector<gx::SoundDef> defs(1);
    defs[0].number = 9;
    defs[0].patches.resize(1);
    defs[0].patches[0].amp = gx::Curve{{{0, 1}, {0.05, 1}}};
    defs[0].events.resize(1);
    auto bank = gx::build_sound_bank_async(defs, 1);
    gx::Mixer m(bank);
    // Started before the wait, when the sound may still be rendering. Only after the wait is a
    // buffer asked for, so what is heard does not depend on how fast the build runs.
    m.play(9, 10, true);
    EXPECT_TRUE(m.is_playing(9)) << "counts as playing from the start";
    bank->wait();
    auto out = render(m, 4410);
    float loudest = 0;
    // Looks for the loudest sample of the buffer, since any single one may fall where the wave is
    // near zero.
    for (float v : out) loudest = std::max(loudest, std::abs(v));
    EXPECT_GT(loudest, 0.1f);
}

}  // namespace

// The sound text format and the synthesizer, on small sounds written here.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/audio/synth.h"

namespace {

// A gtest ASSERT needs a function returning void, so a refused text is recorded with EXPECT and
// the parser's own message, and the caller still gets whatever defs holds.
std::vector<gx::SoundDef> parse_ok(const std::string& text) {
    std::vector<gx::SoundDef> defs;
    std::string error;
    EXPECT_TRUE(gx::parse_sounds(text, "test.txt", defs, error)) << error;
    return defs;
}

// The error is looked for anywhere in the parser's message, so a row may leave out the file and
// line when only the wording matters.
struct BadText {
    const char* text;
    const char* error;  // part of the message, with the line
};

// Lines are counted from 1, so in "sound 4 a\nlayer\n  wave wobble\n" the bad wave is reported at
// test.txt:3. The nested repeat asks for 100 x 100 x 100 = 1,000,000 notes, ten times the 100000
// named in its message.
const BadText kBadTexts[] = {
    {"layer\n", "test.txt:1: layer outside a sound"},
    {"peak -3\n", "test.txt:1: 'peak' before any sound"},
    {"sound 4 a\npeak -3\n", "sound 4 has no layer or track"},
    {"sound 4 a\nlayer\n  wave wobble\n", "test.txt:3: unknown wave 'wobble'"},
    {"sound 4 a\nlayer\n  pitch 0:300 0.1:-5\n", "test.txt:3: pitch must be above 0"},
    {"sound 4 a\nlayer\n  amp 0:0 0.2:1 0.1:0\n", "test.txt:3: breakpoint times must rise"},
    {"sound 4 a\nlayer\n  adsr 0.1 0.1 1\n", "test.txt:3: adsr takes 4 value(s)"},
    {"sound 4 a\nlayer\n  tail 1\n", "test.txt:3: 'tail' is a sound setting"},
    {"sound 4 a\nlayer\n  lowpass 300 q\n", "test.txt:3: unexpected 'q'"},
    {"sound 4 a\ntrack nobody\n", "test.txt:2: no instrument 'nobody'"},
    {"instrument i\nsound 4 a\ntrack i\n  seq H4:1\n", "test.txt:4: bad note 'H4'"},
    {"instrument i\nsound 4 a\ntrack i\n  seq C4\n", "test.txt:4: note 'C4' needs :beats"},
    {"instrument i\nsound 4 a\ntrack i\n  seq [ C4:1\n", "test.txt:4: '[' without ']'"},
    {"instrument i\nsound 4 a\ntrack i\n  seq C4:1 ]x2\n", "test.txt:4: ']' without '['"},
    {"sound x a\n", "test.txt:1: sound takes a number from 0 to 9999 and a name"},
    // Numbers that used to overflow the integers they become (found by fuzzing).
    {"sound 14444444444444444444444444444444 a\n", "sound takes a number from 0 to 9999"},
    {"instrument i\nsound 4 a\ntrack i\n  scatter 1e40\n", "scatter takes a whole number"},
    {"instrument i\nsound 4 a\ntrack i\n  seed -1\n", "seed takes a whole number"},
    {"sound 4 a\nlayer\n  seed 5e9\n", "test.txt:3: seed takes a whole number"},
    {"instrument i\nsound 4 a\ntrack i\n  seq C2147483647:1\n", "bad note 'C2147483647'"},
    {"instrument i\nsound 4 a\ntrack i\n  seq [ [ [ C4:1 ]x100 ]x100 ]x100\n",
     "a sequence of more than 100000 notes"},
    {"sound 4 a\nloop 0\n", "test.txt:2: loop must be above 0"},
    {"sound 4 a\necho 0.2 1.5 0.3\n", "echo feedback must be in [0, 1)"},
};

class BadSoundText : public testing::TestWithParam<BadText> {};

TEST_P(BadSoundText, IsRefusedWithItsLine) {
    std::vector<gx::SoundDef> defs;
    std::string error;
    EXPECT_FALSE(gx::parse_sounds(GetParam().text, "test.txt", defs, error));
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
    EXPECT_TRUE(defs.empty()) << "a broken file adds nothing";
}

INSTANTIATE_TEST_SUITE_P(Parser, BadSoundText, testing::ValuesIn(kBadTexts));

// Start in seconds from the beginning of the sound, and pitch in hertz with A4 at 440.
struct Note {
    double at, freq;
};

// The text after "seq" and the events it must give, in order. A rest adds no event but moves time
// on: in "C4:1 r:1 A4:0.5" the A4 lands at 1.0 s. Notes joined by + share one start and become
// separate events.
struct Sequence {
    const char* seq;
    std::vector<Note> notes;
};

// At 120 beats a minute a beat is half a second. x plays the instrument's own pitch (freq 0).
const Sequence kSequences[] = {
    {"C4:1 r:1 A4:0.5", {{0, 261.626}, {1.0, 440}}},
    {"E4+G4:2 A3:1", {{0, 329.628}, {0, 391.995}, {1.0, 220}}},
    {"[ A4:0.5 ]x3 x:1", {{0, 440}, {0.25, 440}, {0.5, 440}, {0.75, 0}}},
    {"[ [ A4:1 ]x2 r:1 ]x2", {{0, 440}, {0.5, 440}, {1.5, 440}, {2.0, 440}}},
    {"C#4:1/3 Db4:1/3 Bb3:1/3 | A4:1",
     {{0, 277.183}, {1 / 6.0, 277.183}, {2 / 6.0, 233.082}, {0.5, 440}}},
    {"A-1:1 A8:1", {{0, 13.75}, {0.5, 7040}}},
};

class TrackSequence : public testing::TestWithParam<Sequence> {};

// The trailing comment in the text checks that # after a space ends the line, while the # inside
// C#4 stays a sharp.
TEST_P(TrackSequence, PlacesItsNotes) {
    auto defs =
        parse_ok(std::string("instrument i\n  wave sine\nsound 7 t\ntempo 120\ntrack i\n  seq ") +
                 GetParam().seq + "  # C#4 in a comment is not a note\n");
    ASSERT_EQ(defs.size(), 1u);
    const auto& events = defs[0].events;
    // The counts must agree before the loop, since it indexes both lists with one counter.
    ASSERT_EQ(events.size(), GetParam().notes.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_NEAR(events[i].at, GetParam().notes[i].at, 1e-9) << i;
        // The expected pitches are rounded to three decimals, hence a much wider tolerance than
        // for the times.
        EXPECT_NEAR(events[i].freq, GetParam().notes[i].freq, 0.01) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Parser, TrackSequence, testing::ValuesIn(kSequences));

// Each setting moves a different field of the one event, so a setting applied to the wrong field
// shows up. At tempo 60 a beat is one second, which keeps the expected numbers easy to follow.
TEST(Parser, TrackSettingsShapeItsNotes) {
    auto defs = parse_ok(
        "instrument i\nsound 7 t\ntempo 60\ntrack i\n  at 2\n  transpose 12\n  legato 0.5\n"
        "  gain -6\n  seq A4:2@0.5\n");
    ASSERT_EQ(defs[0].events.size(), 1u);
    const gx::EventDef& e = defs[0].events[0];
    EXPECT_DOUBLE_EQ(e.at, 2.0);
    // Twelve semitones above A4 doubles 440 to 880.
    EXPECT_NEAR(e.freq, 880, 1e-9);
    // The note is 2 beats, so 2 s, and legato 0.5 holds the gate open for half of that.
    EXPECT_DOUBLE_EQ(e.gate, 1.0);
    // The note's own @0.5 is multiplied by the track gain: -6 dB is a factor of about 0.501,
    // giving about 0.251.
    EXPECT_NEAR(e.level, 0.5 * std::pow(10.0, -6 / 20.0), 1e-12);
}

// The sequence lists two notes but scatter asks for 25, so the event count comes from scatter and
// not from the length of the sequence.
TEST(Parser, ScatterPlacesSeededNotesInsideTheLoop) {
    const char* text =
        "instrument i\nsound 7 t\nloop 10\ntrack i\n  scatter 25\n  seed 3\n  seq C5:0.1 E5:0.1\n";
    // The same text is parsed twice in one process, so any random state carried from one parse to
    // the next would make the two lists differ.
    auto a = parse_ok(text), b = parse_ok(text);
    ASSERT_EQ(a[0].events.size(), 25u);
    for (std::size_t i = 0; i < 25; ++i) {
        EXPECT_GE(a[0].events[i].at, 0.0);
        // The end is excluded because 10.0 s is already the start of the next pass of the loop.
        EXPECT_LT(a[0].events[i].at, 10.0);
        EXPECT_EQ(a[0].events[i].at, b[0].events[i].at) << "scatter must be deterministic";
    }
}

TEST(Parser, LayerTakesAnInstrumentAndOverridesIt) {
    auto defs = parse_ok(
        "instrument i\n  wave saw\n  lowpass 900\nsound 7 t\nlayer i\n  wave square\n  at 0.3\n");
    const gx::PatchDef& p = defs[0].patches[0];
    EXPECT_EQ(p.wave, gx::Wave::Square);
    // The lowpass is written only in the instrument, so finding one filter here shows that the
    // layer inherited it, while the layer's own wave replaced the saw.
    ASSERT_EQ(p.filters.size(), 1u);
    EXPECT_DOUBLE_EQ(defs[0].events[0].at, 0.3);
}

// Points are (time, value) pairs, t is the time asked for, and log selects interpolation by ratio
// instead of by difference.
struct CurveCase {
    std::vector<std::pair<double, double>> points;
    double t;
    bool log;
    double expected;
};

// Halfway from 100 to 400 is (100 + 400) / 2 = 250 in linear mode and sqrt(100 * 400) = 200 in log
// mode. In the step row two points share time 0.1, and at 0.15 the later one counts, so the value
// lies between 0 and 0.
const CurveCase kCurves[] = {
    {{{0, 100}, {1, 400}}, 0.5, false, 250},
    {{{0, 100}, {1, 400}}, 0.5, true, 200},  // geometric: an octave up is halfway
    {{{0, 100}, {1, 400}}, -1, false, 100},  // held before the first point
    {{{0, 100}, {1, 400}}, 5, true, 400},    // held after the last
    {{{0, 3}}, 2, false, 3},
    {{{0, 0}, {0.1, 1}, {0.1, 0}, {0.2, 0}}, 0.15, false, 0},  // a step
};

class CurveAt : public testing::TestWithParam<CurveCase> {};

TEST_P(CurveAt, Interpolates) {
    gx::Curve c{GetParam().points};
    EXPECT_NEAR(c.at(GetParam().t, GetParam().log), GetParam().expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Synth, CurveAt, testing::ValuesIn(kCurves));

// Zero counts as not negative, so a rise through -1, 0, 1 is one crossing and not two. A plain
// wave crosses twice in each cycle.
int zero_crossings(const std::vector<float>& s) {
    int n = 0;
    for (std::size_t i = 1; i < s.size(); ++i) n += (s[i - 1] < 0) != (s[i] < 0);
    return n;
}

struct PitchCase {
    const char* wave;
    double hz;
};

class RenderedPitch : public testing::TestWithParam<PitchCase> {};

TEST_P(RenderedPitch, MatchesTheRequestedFrequency) {
    // The flat amp curve from 0 to 1 s makes the sound last one second at a steady level, so
    // crossings per sound are also crossings per second.
    auto defs = parse_ok(std::string("sound 7 t\npeak -6\nlayer\n  wave ") + GetParam().wave +
                         "\n  pitch " + std::to_string(GetParam().hz) + "\n  amp 0:1 1:1\n");
    gx::Sound s = gx::render_sound(defs[0]);
    ASSERT_NEAR(s.samples.size(), static_cast<double>(gx::kSampleRate), 1);
    // A 441 Hz sine should give about 882 crossings. The margin of 3 leaves room for partial
    // cycles at the ends.
    EXPECT_NEAR(zero_crossings(s.samples), 2 * GetParam().hz, 3);
    float peak = 0;
    for (float v : s.samples) peak = std::max(peak, std::abs(v));
    // The peak setting is in decibels below full scale: -6 becomes about 0.501, whatever the wave.
    EXPECT_NEAR(peak, std::pow(10.0, -6 / 20.0), 1e-4) << "scaled to its peak setting";
}

INSTANTIATE_TEST_SUITE_P(Synth, RenderedPitch,
                         testing::Values(PitchCase{"sine", 441}, PitchCase{"triangle", 220},
                                         PitchCase{"saw", 110}, PitchCase{"square", 330}));

// Both renders start from one definition and are compared sample for sample without tolerance, so
// a noise generator that kept its state between renders would fail.
TEST(Synth, NoiseIsTheSameEveryTime) {
    auto defs = parse_ok("sound 7 t\nlayer\n  wave noise\n  lowpass 2000\n  amp 0:1 0.2:0\n");
    EXPECT_EQ(gx::render_sound(defs[0]).samples, gx::render_sound(defs[0]).samples);
}

TEST(Synth, AnEchoLengthensAOneShotByItsTail) {
    auto defs = parse_ok("sound 7 t\ntail 0.5\necho 0.1 0.5 0.5\nlayer\n  amp 0:1 0.1:0\n");
    gx::Sound s = gx::render_sound(defs[0]);
    // The layer ends at 0.1 s and the tail adds 0.5 s, giving 0.6 s.
    EXPECT_NEAR(s.samples.size(), 0.6 * gx::kSampleRate, 2);
    double late = 0;  // the echo rings after the layer is over
    // The window opens 100 samples after the dry layer has ended and closes at 0.2 s, so it covers
    // the first repeat, which begins 0.1 s after the original.
    for (std::size_t i = gx::kSampleRate / 10 + 100; i < gx::kSampleRate / 5; ++i)
        late = std::max(late, static_cast<double>(std::abs(s.samples[i])));
    EXPECT_GT(late, 0.05);
}

// Loops built every way the format allows: a note across the end, a noise bed that runs under
// the whole loop, an echo that rings round the seam.
const char* const kLoops[] = {
    "sound 7 t\nloop 1\nlayer\n  at 0.8\n  wave saw\n  pitch 220\n  adsr 0.01 0.1 0.8 0.1\n  len "
    "0.4\n",
    "sound 7 t\nloop 1\nxfade 0.3\nlayer\n  len 1\n  wave noise\n  lowpass 0:300 0.5:2000 1:300\n",
    "sound 7 t\nloop 1\nxfade 0.3\nlayer\n  len 1\n  wave sine\n  pitch 333.3\n",
    "instrument p\n  wave triangle\n  amp 0:0 0.01:1 0.3:0\nsound 7 t\nloop 2\ntempo 60\n"
    "echo 0.25 0.5 0.5\ntrack p\n  seq [ C5:0.25 E5:0.25 G5:0.25 r:0.25 ]x2\n",
};

class LoopSeam : public testing::TestWithParam<const char*> {};

TEST_P(LoopSeam, HasNoStepBiggerThanItsNeighbours) {
    auto defs = parse_ok(GetParam());
    gx::Sound s = gx::render_sound(defs[0]);
    ASSERT_TRUE(s.loop);
    const std::size_t n = s.samples.size();
    // The length is exactly the loop setting: a note that runs on to 1.2 s in a 1 s loop must not
    // make the sound longer.
    ASSERT_EQ(n, static_cast<std::size_t>(std::lround(defs[0].loop * gx::kSampleRate)));
    double largest = 0;
    // The yardstick is the largest step among the 499 sample pairs on each side of the seam. A
    // fixed limit would not do, since a saw jumps by itself and filtered noise hardly moves.
    for (std::size_t i = 1; i < 500; ++i) {
        largest = std::max(largest, static_cast<double>(std::abs(s.samples[i] - s.samples[i - 1])));
        largest = std::max(largest,
                           static_cast<double>(std::abs(s.samples[n - i] - s.samples[n - i - 1])));
    }
    // On repeat the last sample is followed by the first, so this difference is the step heard at
    // the seam.
    EXPECT_LE(std::abs(s.samples[0] - s.samples[n - 1]), largest + 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Synth, LoopSeam, testing::ValuesIn(kLoops));

// A bed that runs under the whole loop is crossfaded into its own start; the crossfade must not
// dip or swell the level.
TEST(Synth, ABedKeepsItsLevelThroughTheSeamCrossfade) {
    auto defs =
        parse_ok("sound 7 t\nloop 4\nxfade 1\nlayer\n  len 4\n  wave noise\n  lowpass 1500\n");
    gx::Sound s = gx::render_sound(defs[0]);
    // Root mean square of n samples starting at from, a measure of level that does not depend on
    // the sign of the noise.
    auto rms = [&](std::size_t from, std::size_t n) {
        double e = 0;
        for (std::size_t i = from; i < from + n; ++i)
            e += static_cast<double>(s.samples[i]) * s.samples[i];
        return std::sqrt(e / static_cast<double>(n));
    };
    const std::size_t w = gx::kSampleRate / 10;
    const double whole = rms(0, s.samples.size());
    // Windows of a tenth of a second overlap by half, so a dip on the border of one window falls
    // inside the next.
    for (std::size_t from = 0; from + w <= s.samples.size(); from += w / 2) {
        // Mixing two unrelated noises at half gain each leaves about 0.71 of the level, which this
        // bound catches. Both at full gain would give about 1.41, beyond the upper bound. The room
        // between the bounds is for the natural wander of noise over short windows.
        EXPECT_GT(rms(from, w), 0.8 * whole) << "at " << from;
        EXPECT_LT(rms(from, w), 1.25 * whole) << "at " << from;
    }
}

TEST(Synth, ANoteAcrossTheLoopEndCarriesOnAtTheStart) {
    // The saw starts at 0.8 s and sounds for 0.5 s, so the first 0.3 s of the loop hold its end.
    auto defs =
        parse_ok("sound 7 t\nloop 1\nlayer\n  at 0.8\n  wave saw\n  pitch 220\n  amp 0:1 0.5:1\n");
    gx::Sound s = gx::render_sound(defs[0]);
    auto energy = [&](std::size_t from, std::size_t to) {
        double e = 0;
        for (std::size_t i = from; i < to; ++i) e += std::abs(s.samples[i]);
        return e / static_cast<double>(to - from);
    };
    // The first quarter second lies wholly inside the 0.3 s carried over from the end.
    EXPECT_GT(energy(0, gx::kSampleRate / 4), 0.1);
    // From 0.4 to 0.7 s the carried-over part has finished and the note has not yet begun, so
    // there must be silence.
    EXPECT_LT(energy(gx::kSampleRate * 4 / 10, gx::kSampleRate * 7 / 10), 1e-6);
}

// Two definitions share number 7. The later one replaces the earlier, and the number is listed
// once.
TEST(SoundBank, ALaterDefinitionOfANumberWins) {
    auto defs = parse_ok("sound 7 a\nlayer\n  amp 0:1 0.1:1\nsound 7 b\nlayer\n  amp 0:1 0.2:1\n");
    auto bank = gx::build_sound_bank(defs);
    ASSERT_NE(bank->get(7), nullptr);
    EXPECT_EQ(bank->get(7)->name, "b");
    EXPECT_EQ(bank->numbers(), std::vector<int>{7});
}

}  // namespace

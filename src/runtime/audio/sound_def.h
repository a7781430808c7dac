#pragma once
// What a sound is made of, as the parameter texts describe it: patches (voices), the events that
// play them, and the sound's own settings.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gx {

inline constexpr int kSampleRate = 44100;

// A value over time: breakpoints (seconds, value), held before the first and after the last.
struct Curve {
    std::vector<std::pair<double, double>> points;
    bool empty() const { return points.empty(); }
    double end() const { return points.empty() ? 0.0 : points.back().first; }
    // `log` interpolates geometrically, which is how pitches and cutoffs should glide.
    double at(double t, bool log = false) const;
    static Curve constant(double v) { return Curve{{{0.0, v}}}; }
};

enum class Wave { Sine, Triangle, Square, Saw, Noise, Crackle };
enum class FilterKind { Lowpass, Highpass, Bandpass };

struct FilterDef {
    FilterKind kind = FilterKind::Lowpass;
    Curve freq;  // Hz
    double q = 0.707;
};

struct FormantDef {
    Curve freq;  // Hz
    double q = 5;
    double gain_db = 0;
};

// One synthesizer voice: an oscillator (or noise) through an envelope and filters.
struct PatchDef {
    Wave wave = Wave::Sine;
    Curve pitch;  // Hz; layers and unpitched hits ("x") play it, notes play their own pitch
    Curve bend;   // semitones added to whichever pitch plays
    Curve duty;   // square waves, 0..1
    Curve amp;    // envelope by breakpoints; when empty the ADSR below shapes the note
    double attack = 0.005, decay = 0.05, sustain = 1.0, release = 0.05;
    double decay_tau = 0;  // extra exponential fall, time constant in s (0: none)
    double vibrato_rate = 0, vibrato_depth = 0;  // Hz, semitones
    double tremolo_rate = 0, tremolo_depth = 0;  // Hz, 0..1
    double fm_ratio = 0;                         // modulator frequency / carrier frequency
    Curve fm_index;                              // radians of phase deviation
    double jitter_rate = 0, jitter_depth = 0;    // random pitch wander: Hz, semitones
    std::vector<FormantDef> formants;            // parallel band-passes (a vowel), then...
    std::vector<FilterDef> filters;              // ...these in series
    double gain_db = 0;
    std::uint32_t seed = 0;
};

// One sounding thing inside a sound: a layer, or a note of a track.
struct EventDef {
    int patch = 0;       // index into SoundDef::patches
    double at = 0;       // start, s
    double gate = -1;    // held length for the ADSR, s; < 0: the amp curve's length
    double freq = 0;     // Hz; 0 plays the patch's pitch curve
    double level = 1.0;  // linear, velocity times track gain
    std::uint32_t seed = 0;
};

struct EchoDef {
    double delay = 0;  // s; 0 is off
    double feedback = 0;
    double mix = 0;
    double damp = 6000;  // lowpass in the feedback path, Hz
};

struct SoundDef {
    int number = -1;
    std::string name;
    double peak_db = -6;  // the rendered sound is scaled so that its peak sits here
    double loop = 0;      // seamless loop of this many seconds; 0: played once
    double xfade = 1.0;   // seam crossfade of continuous layers in a loop, s
    double tail = 0;      // extra time after the last event of a one-shot (echo tails), s
    double tempo = 120;   // beats per minute for tracks
    EchoDef echo;
    std::vector<PatchDef> patches;
    std::vector<EventDef> events;
};

}  // namespace gx

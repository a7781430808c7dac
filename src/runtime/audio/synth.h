#pragma once
// Every sound of the game is rendered at start-up from the parameter texts in assets/sounds/
// (the format is described in docs/sounds.md). The result is a bank of mono float samples at
// 44100 Hz, addressed by sound number.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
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

// Parses one parameter file. Appends its sounds to `out`; on an error returns false with
// "file:line: message" in `error` and appends nothing of that file.
bool parse_sounds(std::string_view text, std::string_view file, std::vector<SoundDef>& out,
                  std::string& error);

struct Sound {
    int number = -1;
    std::string name;
    bool loop = false;
    std::vector<float> samples;  // mono, kSampleRate; a loop's last sample leads into its first
};

Sound render_sound(const SoundDef& def);

// Sounds by number. A bank may still be rendering on background threads while the game runs:
// a sound is then present (`has`) before it is `ready`, and `get` returns it once it is.
class SoundBank {
public:
    SoundBank() = default;
    ~SoundBank();  // waits for a background render to stop
    SoundBank(const SoundBank&) = delete;
    SoundBank& operator=(const SoundBank&) = delete;

    // Adds a finished sound; only while the bank is not yet shared.
    void add(Sound sound);
    // nullptr for numbers that hold no sound, and for sounds not rendered yet.
    const Sound* get(int number) const;
    std::span<const float> samples(int number) const;
    // The number will hold a sound, rendered or not.
    bool has(int number) const;
    bool ready(int number) const;
    bool complete() const;
    void wait() const;
    // Numbers of every rendered, non-empty sound, ascending.
    std::vector<int> numbers() const;
    int sample_rate() const { return kSampleRate; }

private:
    struct Slot {
        Sound sound;
        std::atomic<bool> ready{false};
    };
    friend std::shared_ptr<const SoundBank> build_sound_bank(std::span<const SoundDef>, int);
    friend std::shared_ptr<const SoundBank> build_sound_bank_async(std::vector<SoundDef>, int);
    void prepare(std::span<const SoundDef> defs);
    void render(std::span<const SoundDef> defs, int threads, bool shortest_first);

    std::vector<std::unique_ptr<Slot>> slots_;  // by number; fixed once rendering starts
    std::atomic<int> pending_{0};
    std::atomic<bool> cancel_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable done_;
    std::thread worker_;
};

// Renders every sound before returning, on up to `threads` threads (0: one per core, at most
// eight).
std::shared_ptr<const SoundBank> build_sound_bank(std::span<const SoundDef> defs, int threads = 0);
// Returns at once and renders in the background, shortest sounds first, so the effects are
// ready within a few milliseconds and the long loops follow.
std::shared_ptr<const SoundBank> build_sound_bank_async(std::vector<SoundDef> defs,
                                                        int threads = 0);

// Every sound defined in assets/sounds/*.txt packed into the build. A file that fails to
// parse is left out and reported in `error`; the rest still loads, so the game never goes
// without sound for one typo.
bool parse_embedded_sounds(std::vector<SoundDef>& defs, std::string& error);
// The game's bank: parse_embedded_sounds, then build_sound_bank (or the async one).
std::shared_ptr<const SoundBank> load_sound_bank(std::string& error, bool background = false);

}  // namespace gx

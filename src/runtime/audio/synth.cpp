// The sound parameter texts and the synthesizer that renders them. The format is described in
// docs/sounds.md; in short, a file is lines of "keyword values...", grouped into blocks:
//
//   sound 10 hop            one sound: number and name, then its own settings
//     peak -4                 dBFS the rendered sound is scaled to
//   layer                   one voice of that sound, at a time with a length
//     wave square / pitch 0:300 0.1:700 / amp 0:0 0.01:1 0.2:0 / lowpass 3000
//   instrument pluck        a named voice for tracks (same keywords as a layer)
//   track pluck             notes of an instrument: seq C4:1 E4:0.5 [G4:0.25]x4 ...
//
// "#" at the start of a word begins a comment (so C#4 is a note, not a comment).
#include "runtime/audio/synth.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>

#include "runtime/assets.h"

namespace gx {

namespace {

constexpr double kPi = std::numbers::pi;
// At 44.1 kHz this is about 0.36 ms. A larger block renders faster but makes sweeps coarser; only
// the amplitude is interpolated within a block.
constexpr int kControlBlock = 16;  // samples between updates of pitch, filters and envelope

// Amplitude, not power: -6 dB gives about 0.5 and 20 dB gives 10.
double db_to_lin(double db) {
    return std::pow(10.0, db / 20.0);
}

// xorshift32: cheap, deterministic and good enough for noise.
struct Rng {
    std::uint32_t s;
    // A state of zero would stay zero through every shift and xor, so a zero seed is replaced.
    explicit Rng(std::uint32_t seed) : s(seed ? seed : 0x9e3779b9u) {}
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    double bipolar() {
        // Reading the 32 bits as a signed number gives an even spread over [-1, 1).
        return static_cast<double>(static_cast<std::int32_t>(next())) * (1.0 / 2147483648.0);
    }
    // Uses the upper 24 bits, so the largest result is 16777215/16777216 and 1.0 itself never
    // comes out.
    double unit() { return (next() >> 8) * (1.0 / 16777216.0); }
};

// Scrambles two numbers into one seed, so that neighbouring inputs such as takes 1 and 2 start
// unrelated noise. The arguments are not interchangeable. The result is never 0.
std::uint32_t mix_seed(std::uint32_t a, std::uint32_t b) {
    std::uint32_t h = a * 0x85ebca6bu ^ (b + 0x9e3779b9u + (a << 6) + (a >> 2));
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    return h ? h : 1u;
}

// Sine by table: std::sin per sample would be most of the bank's render time.
struct SineTable {
    static constexpr int kSize = 4096;
    // One entry more than the table size, so that the interpolation can read v[i + 1] when i is
    // 4095.
    float v[kSize + 1];
    SineTable() {
        for (int i = 0; i <= kSize; ++i) v[i] = static_cast<float>(std::sin(2.0 * kPi * i / kSize));
    }
    float operator()(double phase) const {  // phase in cycles, in [0, 1)
        // A phase of 0.25 lands on entry 1024, the top of the wave. A phase of exactly 1 would
        // read past the end, so callers must wrap it first.
        double x = phase * kSize;
        int i = static_cast<int>(x);
        float f = static_cast<float>(x - i);
        return v[i] + (v[i + 1] - v[i]) * f;
    }
};
const SineTable& sine() {
    // C++ guarantees that a local static is built once even when several render threads arrive
    // together. Afterwards the table is only read, so it needs no lock.
    static const SineTable table;
    return table;
}

// Smooths the corner of a stepped wave so that high notes don't alias into hiss.
double poly_blep(double t, double dt) {
    // The argument t is the phase since the jump and dt the phase step per sample. The correction
    // is -1 right after the jump, +1 right before it and zero more than one sample away. A saw
    // that would be -1 at phase 0 thus becomes 0, the middle of its jump.
    if (dt <= 0) return 0;
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0;
}

// Topology-preserving state-variable filter: stays stable while its cutoff sweeps.
struct Svf {
    // The first two values are the filter's memory and carry over from sample to sample; the rest
    // are coefficients. They start at zero, so set() has to be called before the first step().
    double ic1 = 0, ic2 = 0;
    double a1 = 0, a2 = 0, a3 = 0, k = 1;
    void set(double freq, double q) {
        // The tangent below grows without limit towards half the sample rate, so the cutoff stops
        // at 0.45 of it, 19845 Hz. The memory is left untouched, which lets a cutoff move in the
        // middle of a note.
        freq = std::clamp(freq, 10.0, kSampleRate * 0.45);
        double g = std::tan(kPi * freq / kSampleRate);
        // The damping is the inverse of q: a high q means little damping and a sharp peak. The
        // lower limit on q keeps the division finite.
        k = 1.0 / std::max(q, 0.05);
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    // One sample through the filter as `kind`.
    double step(FilterKind kind, double v0) {
        // The three responses come from the same two values: v2 is the low-pass, v1 the unscaled
        // band-pass, and the high-pass is what remains of the input. The memory is updated once
        // per call, so each sample must pass through step() exactly once.
        double v3 = v0 - ic2;
        double v1 = a1 * ic1 + a2 * v3;
        double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        switch (kind) {
            case FilterKind::Lowpass:
                return v2;
            case FilterKind::Highpass:
                return v0 - k * v1 - v2;
            case FilterKind::Bandpass:
                // Multiplying by the damping brings the peak to a gain of one whatever the q, so a
                // narrower band does not get louder.
                return k * v1;
        }
        return v2;
    }
    // Band-pass with a peak gain of one: a formant.
    double band(double v0) { return step(FilterKind::Bandpass, v0); }
};

// ---------------------------------------------------------------------------------------------
// Rendering

double adsr_on(const PatchDef& p, double t) {
    // Level while the note is held: up to 1 during the attack, down to the sustain level during
    // the decay, then constant. An attack or decay of zero is skipped by its comparison, so
    // neither division sees a zero.
    if (t < p.attack) return p.attack > 0 ? t / p.attack : 1.0;
    t -= p.attack;
    // With attack 0.005, decay 0.05 and sustain 0.5, time 0.03 is halfway through the decay and
    // gives 1 - 0.5 * 0.5 = 0.75.
    if (t < p.decay) return 1.0 + (p.sustain - 1.0) * (t / p.decay);
    return p.sustain;
}

// Breakpoints take over completely when there are any, and the gate then plays no part. Otherwise
// the ADSR runs until the gate and releases after it; an infinite gate never reaches the release.
double envelope(const PatchDef& p, double gate, double t) {
    if (!p.amp.empty()) return p.amp.at(t);
    if (t < gate) return adsr_on(p, t);
    // The release falls from the level reached at the gate, not from the sustain level, so a note
    // let go during its attack does not jump.
    double held = adsr_on(p, gate);
    double r = t - gate;
    // The comparison comes first, so a release of zero ends the note at once instead of dividing
    // by zero.
    return r >= p.release ? 0.0 : held * (1.0 - r / p.release);
}

// How long the voice is held when the event gives no gate of its own: to the end of the amp curve,
// or through attack and decay.
double natural_gate(const PatchDef& p, const EventDef& e) {
    if (!p.amp.empty()) return e.gate >= 0 ? e.gate : p.amp.end();
    return e.gate >= 0 ? e.gate : p.attack + p.decay;
}

// The time the event takes up in seconds, which sets the size of its buffer. An amp curve is never
// cut short by a smaller gate. With the default ADSR it is 0.005 + 0.05 + 0.05 = 0.105 s.
double natural_length(const PatchDef& p, const EventDef& e) {
    double gate = natural_gate(p, e);
    if (!p.amp.empty()) return std::max(gate, p.amp.end());
    return gate + p.release;
}

// Renders `n` samples of one event into `out` (overwritten). `gate` may be infinite for layers
// that run under a whole loop.
void render_event(const PatchDef& p, const EventDef& e, double gate, std::size_t n, float* out) {
    // All randomness of the event comes from this generator, so equal events give equal samples.
    // NoteCache relies on that. The filters below are also new for each event and carry nothing
    // over from the last one.
    Rng rng(e.seed);
    const SineTable& sin_t = sine();
    std::vector<Svf> formants(p.formants.size());
    std::vector<Svf> filters(p.filters.size());
    std::vector<double> formant_gain(p.formants.size());
    for (std::size_t i = 0; i < p.formants.size(); ++i)
        formant_gain[i] = db_to_lin(p.formants[i].gain_db);
    // Noise with a pitch holds each random value for one cycle; without a pitch it takes a new
    // value every sample.
    const bool pitched_noise = !p.pitch.empty() || e.freq > 0;
    const double level = db_to_lin(p.gain_db);  // the event's own level is applied by the caller

    double phase = 0, mphase = 0;
    double held_noise = rng.bipolar();
    // The jitter moves in straight lines between random targets, and jitter_t is the position
    // between the current two, from 0 to 1.
    double jitter_from = 0, jitter_to = rng.bipolar(), jitter_t = 0;

    auto amp_at = [&](double t) {
        double a = envelope(p, gate, t);
        // Decay and tremolo multiply whichever envelope is in use. A tremolo depth of 0.5 swings
        // the gain between 1 and 0.5, so it never makes the voice louder.
        if (p.decay_tau > 0) a *= std::exp(-t / p.decay_tau);
        if (p.tremolo_depth > 0)
            a *= 1.0 - p.tremolo_depth * 0.5 * (1.0 - std::cos(2 * kPi * p.tremolo_rate * t));
        return a;
    };

    double amp0 = amp_at(0);
    for (std::size_t blk = 0; blk < n; blk += kControlBlock) {
        // The last block may be shorter, which is why the times and the amplitude step are worked
        // out from m and not from the constant.
        const std::size_t m = std::min<std::size_t>(kControlBlock, n - blk);
        const double t0 = static_cast<double>(blk) / kSampleRate;
        const double t1 = static_cast<double>(blk + m) / kSampleRate;
        // Pitch, duty and cutoffs stay fixed for the block, so they are taken at its middle, where
        // the error is smallest.
        const double tc = 0.5 * (t0 + t1);

        // A note's own frequency wins over the patch's pitch curve, and 440 Hz stands in when
        // neither is given. Bend, vibrato and jitter are added up in semitones first and then
        // applied together as one ratio.
        double base = e.freq > 0 ? e.freq : (p.pitch.empty() ? 440.0 : p.pitch.at(tc, true));
        double semis = p.bend.empty() ? 0.0 : p.bend.at(tc);
        if (p.vibrato_depth > 0) semis += p.vibrato_depth * std::sin(2 * kPi * p.vibrato_rate * tc);
        if (p.jitter_depth > 0 && p.jitter_rate > 0) {
            jitter_t += (t1 - t0) * p.jitter_rate;
            // A loop rather than a single test, since a fast jitter can pass more than one target
            // within a block. At a rate of 5 a new target comes every 0.2 s.
            while (jitter_t >= 1.0) {
                jitter_t -= 1.0;
                jitter_from = jitter_to;
                jitter_to = rng.bipolar();
            }
            semis += p.jitter_depth * (jitter_from + (jitter_to - jitter_from) * jitter_t);
        }
        const double freq = base * std::exp2(semis / 12.0);
        // Caps the pitch at half the sample rate. It also means that one subtraction is enough to
        // wrap the phase further down.
        const double dt = std::min(freq / kSampleRate, 0.5);
        // At 0 or 1 the square would be a constant with no pulse left, so the duty keeps clear of
        // both ends.
        const double duty = p.duty.empty() ? 0.5 : std::clamp(p.duty.at(tc), 0.02, 0.98);
        const double fm_index = p.fm_ratio > 0 && !p.fm_index.empty() ? p.fm_index.at(tc) : 0.0;
        // Fixed cutoffs are set once; tan() per block is a good part of the render time.
        for (std::size_t i = 0; i < formants.size(); ++i)
            if (blk == 0 || p.formants[i].freq.points.size() > 1)
                formants[i].set(p.formants[i].freq.at(tc, true), p.formants[i].q);
        // The first block has to set every filter, moving or not, because the coefficients start
        // at zero.
        for (std::size_t i = 0; i < filters.size(); ++i)
            if (blk == 0 || p.filters[i].freq.points.size() > 1)
                filters[i].set(p.filters[i].freq.at(tc, true), p.filters[i].q);
        // The amplitude runs in a straight line from the end of the last block to the end of this
        // one. Without the ramp, a fast attack would climb in audible steps.
        const double amp1 = amp_at(t1);
        const double amp_step = (amp1 - amp0) / static_cast<double>(m);

        for (std::size_t k = 0; k < m; ++k) {
            // Modulation works on a copy of the phase. The carrier itself advances evenly, so a
            // strong index changes the timbre without shifting the pitch.
            double ph = phase;
            if (fm_index != 0) {
                // The index is in radians and the phase in cycles, hence the division. The result
                // can be negative or span several cycles, so floor() brings it back into [0, 1)
                // for the table and the wave shapes.
                ph += fm_index / (2 * kPi) * sin_t(mphase);
                ph -= std::floor(ph);
                // The modulator can move by more than a cycle per sample when the ratio is high,
                // so it is wrapped in a loop.
                mphase += dt * p.fm_ratio;
                while (mphase >= 1.0) mphase -= 1.0;
            }
            double x = 0;
            switch (p.wave) {
                case Wave::Sine:
                    x = sin_t(ph);
                    break;
                case Wave::Triangle:
                    // Starts at 1, reaches -1 at half the cycle and returns. It has no jumps, so
                    // it needs no edge correction.
                    x = 4.0 * std::abs(ph - 0.5) - 1.0;
                    break;
                case Wave::Saw:
                    x = 2.0 * ph - 1.0 - poly_blep(ph, dt);
                    break;
                case Wave::Square: {
                    // The phase counted from the falling edge: with a duty of 0.25, it is 0 when
                    // ph is 0.25. That edge goes down where the one at phase 0 goes up, so its
                    // correction is subtracted.
                    double t2 = ph + 1.0 - duty;
                    if (t2 >= 1.0) t2 -= 1.0;
                    x = (ph < duty ? 1.0 : -1.0) + poly_blep(ph, dt) - poly_blep(t2, dt);
                    break;
                }
                case Wave::Noise:
                    // For pitched noise, the value changes on the sample that completes a cycle.
                    // At 11025 Hz the step is 0.25, so each value is held for four samples.
                    if (!pitched_noise || phase + dt >= 1.0) held_noise = rng.bipolar();
                    x = held_noise;
                    break;
                case Wave::Crackle:
                    // The phase step serves as the chance of an impulse, so the pitch is the
                    // average number of clicks per second: 441 Hz gives 0.01 per sample.
                    x = rng.unit() < dt ? rng.bipolar() : 0.0;
                    break;
            }
            phase += dt;
            if (phase >= 1.0) phase -= 1.0;

            // Every formant hears the same raw wave, and their sum replaces it. The filters that
            // follow hear each other's output in turn.
            if (!formants.empty()) {
                double sum = 0;
                for (std::size_t i = 0; i < formants.size(); ++i)
                    sum += formant_gain[i] * formants[i].band(x);
                x = sum;
            }
            for (std::size_t i = 0; i < filters.size(); ++i)
                x = filters[i].step(p.filters[i].kind, x);
            // The event's level is left out on purpose, so that one cached rendering can be mixed
            // at different levels.
            out[blk + k] =
                static_cast<float>(x * (amp0 + amp_step * static_cast<double>(k)) * level);
        }
        amp0 = amp1;
    }
}

// A feedback echo. For a loop it runs twice round the buffer so that the tail of the end
// rings on into the start, as it would if the loop had always been playing.
void apply_echo(const EchoDef& echo, std::vector<float>& buf, bool loop) {
    // From here on the delay counts in whole samples. One that rounds to zero turns the echo off,
    // as does a mix of zero, and the buffer is then left alone.
    const std::size_t d = static_cast<std::size_t>(std::lround(echo.delay * kSampleRate));
    if (d == 0 || buf.empty() || echo.mix <= 0) return;
    std::vector<float> line(d, 0.0f);
    std::size_t w = 0;
    double damp_state = 0;
    // Coefficient of a one-pole low-pass: the higher the damp frequency, the nearer it comes to 1
    // and the less treble each round loses.
    const double damp_a = 1.0 - std::exp(-2 * kPi * echo.damp / kSampleRate);
    // The loop writes into the buffer while still needing its original samples, above all on the
    // second pass, so the input is kept apart.
    const std::vector<float> dry = buf;
    const int passes = loop ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (std::size_t i = 0; i < dry.size(); ++i) {
            // The slot is read before it is overwritten, which makes the delay exactly the length
            // of the line. The output takes the value before damping, so the first echo keeps its
            // full treble and each later one is duller.
            double delayed = line[w];
            damp_state += damp_a * (delayed - damp_state);
            line[w] = static_cast<float>(dry[i] + echo.feedback * damp_state);
            w = w + 1 == d ? 0 : w + 1;
            // In a loop, the first pass only fills the delay line with what would already be
            // ringing. Writing in both passes is unnecessary, as the second computes every sample
            // anew.
            if (pass == passes - 1) buf[i] = static_cast<float>(dry[i] + echo.mix * delayed);
        }
    }
}

// Adds `m` samples into a loop buffer from `start` on, going round its end.
void add_wrapped(std::vector<float>& loop, std::size_t start, const float* src, std::size_t m,
                 float level) {
    const std::size_t n = loop.size();
    // The buffer must not be empty, since its size is the divisor here.
    std::size_t pos = start % n;
    while (m > 0) {
        // Copies up to the end and goes on from the front. With 10 samples, a start of 8 and 5 to
        // add, two land on 8 and 9 and three on 0 to 2.
        const std::size_t run = std::min(m, n - pos);
        for (std::size_t i = 0; i < run; ++i) loop[pos + i] += src[i] * level;
        src += run;
        m -= run;
        pos = 0;
    }
}

// Tunes repeat the same notes over and over; each distinct one is rendered once.
class NoteCache {
public:
    // Returns the samples without the event's level. The reference stays valid while later notes
    // are added, because a std::map does not move its entries.
    const std::vector<float>& get(const SoundDef& def, const EventDef& e, std::size_t m) {
        const PatchDef& p = def.patches[static_cast<std::size_t>(e.patch)];
        // Only voices with noise or wander differ by seed.
        const bool random = p.wave == Wave::Noise || p.wave == Wave::Crackle || p.jitter_depth > 0;
        // Voices without randomness use seed 0 in the key, so the same note matches across takes.
        // The length is part of the key because a note cut off by the end of the sound has fewer
        // samples. Patches are known only by index, so a cache serves a single sound.
        Key key{e.patch, e.freq, natural_gate(p, e), random ? e.seed : 0u, m};
        auto [it, fresh] = notes_.try_emplace(key);
        if (fresh) {
            // The entry is created empty by the lookup and must be sized before rendering writes
            // through the raw pointer.
            it->second.resize(m);
            render_event(p, e, key.gate, m, it->second.data());
        }
        return it->second;
    }

private:
    struct Key {
        int patch;
        double freq, gate;
        std::uint32_t seed;
        std::size_t length;
        auto operator<=>(const Key&) const = default;
    };
    std::map<Key, std::vector<float>> notes_;
};

}  // namespace

double Curve::at(double t, bool log) const {
    if (points.empty()) return 0.0;
    // The two end tests also settle curves with a single point, and they guarantee that t lies
    // strictly between two points below.
    if (t <= points.front().first) return points.front().second;
    if (t >= points.back().first) return points.back().second;
    // Finds the first point later than t. Among points of equal time this passes them all, so the
    // last one is the start of the next stretch.
    auto it = std::upper_bound(points.begin(), points.end(), t,
                               [](double v, const auto& p) { return v < p.first; });
    const auto& b = *it;
    const auto& a = *(it - 1);
    double span = b.first - a.first;
    double f = span > 0 ? (t - a.first) / span : 1.0;
    // Equal times make equal ratios: from 300 Hz to 1200 Hz the halfway value is 600, where a
    // straight line would give 750. Values at or below zero have no such ratio and are
    // interpolated linearly.
    if (log && a.second > 0 && b.second > 0) return a.second * std::pow(b.second / a.second, f);
    return a.second + (b.second - a.second) * f;
}

// Mixes all events into one buffer, then applies the echo, the end fade and the scaling, in that
// order. The echo has to come before the scaling so that its contribution counts towards the peak.
Sound render_sound(const SoundDef& def) {
    Sound s;
    s.number = def.number;
    s.name = def.name;
    s.loop = def.loop > 0;
    std::vector<float> scratch;
    NoteCache cache;

    if (s.loop) {
        const std::size_t n = static_cast<std::size_t>(std::lround(def.loop * kSampleRate));
        // The crossfade covers at most half the loop.
        const std::size_t x = std::min<std::size_t>(
            static_cast<std::size_t>(std::lround(def.xfade * kSampleRate)), n / 2);
        s.samples.assign(n, 0.0f);
        for (const EventDef& e : def.events) {
            const PatchDef& p = def.patches[static_cast<std::size_t>(e.patch)];
            double len = natural_length(p, e);
            // Events starting after the loop's end come round to its beginning: in a 2 s loop, a
            // start of 2.5 s plays at 0.5 s.
            std::size_t start = static_cast<std::size_t>(std::lround(e.at * kSampleRate)) % n;
            if (len * kSampleRate >= static_cast<double>(n)) {
                // Runs under the whole loop: render past the end and crossfade that overhang
                // into the start with equal power, so noise beds keep their level at the seam.
                scratch.resize(n + x);
                // The infinite gate holds an ADSR voice at its sustain level, so no release falls
                // into the loop.
                render_event(p, e, std::numeric_limits<double>::infinity(), n + x, scratch.data());
                for (std::size_t i = 0; i < x; ++i) {
                    // A quarter of a sine cycle: the start fades in while the overhang fades out,
                    // and their squares add up to one. Sample n follows directly on sample n - 1,
                    // and at the seam the overhang is nearly at full level, so the wave continues
                    // unbroken.
                    double f = 0.25 * (static_cast<double>(i) + 0.5) / static_cast<double>(x);
                    scratch[i] = static_cast<float>(scratch[i] * sine()(f) +
                                                    scratch[n + i] * sine()(f + 0.25));
                }
                add_wrapped(s.samples, start, scratch.data(), n, static_cast<float>(e.level));
            } else {
                // A short event is rendered once and laid in from its start, with whatever passes
                // the end going on at the front.
                std::size_t m = static_cast<std::size_t>(std::ceil(len * kSampleRate));
                add_wrapped(s.samples, start, cache.get(def, e, m).data(), m,
                            static_cast<float>(e.level));
            }
        }
    } else {
        // A one-shot lasts until its latest event has died away, plus the tail, which leaves room
        // for echoes.
        double end = 0;
        for (const EventDef& e : def.events)
            end = std::max(
                end, e.at + natural_length(def.patches[static_cast<std::size_t>(e.patch)], e));
        const std::size_t n = static_cast<std::size_t>(std::ceil((end + def.tail) * kSampleRate));
        s.samples.assign(n, 0.0f);
        for (const EventDef& e : def.events) {
            const PatchDef& p = def.patches[static_cast<std::size_t>(e.patch)];
            std::size_t start = static_cast<std::size_t>(std::lround(e.at * kSampleRate));
            std::size_t m = static_cast<std::size_t>(std::ceil(natural_length(p, e) * kSampleRate));
            // The start is rounded to the nearest sample and the lengths are rounded up, so an
            // event may reach past the buffer by a sample. This limits it. The inner minimum keeps
            // the unsigned subtraction from wrapping when the start itself lies past the end.
            m = std::min(m, n - std::min(n, start));
            const std::vector<float>& r = cache.get(def, e, m);
            const float level = static_cast<float>(e.level);
            for (std::size_t i = 0; i < m; ++i) s.samples[start + i] += r[i] * level;
        }
    }

    apply_echo(def.echo, s.samples, s.loop);

    if (!s.loop) {
        // A short fade at the very end, so an echo or noise cut by the length never clicks.
        const std::size_t fade = std::min<std::size_t>(s.samples.size(), 256);
        // Counts back from the last sample, which is multiplied by 0, over about 5.8 ms. A loop is
        // left out, because a fade there would make a gap at every turn.
        for (std::size_t i = 0; i < fade; ++i)
            s.samples[s.samples.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
    }

    float peak = 0;
    for (float v : s.samples) peak = std::max(peak, std::abs(v));
    // A silent sound has no peak to divide by and stays silent.
    if (peak > 0) {
        // The target is capped at -0.1 dB, so the result stays just under full scale whatever the
        // text asks for. As everything is scaled together, gains and levels inside a sound only
        // set the balance between its voices.
        const float scale = static_cast<float>(db_to_lin(std::min(def.peak_db, -0.1)) / peak);
        for (float& v : s.samples) v *= scale;
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Bank

SoundBank::~SoundBank() {
    // The flag must be set before the join. The worker then stops after the sound it is on, rather
    // than rendering the rest while the destructor waits. A bank built without a worker has
    // nothing to join.
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

// Stores a finished sound, replacing any with the same number; negative numbers are ignored. This
// may resize the slot table without a lock, so no other thread may be using the bank meanwhile.
void SoundBank::add(Sound sound) {
    if (sound.number < 0) return;
    const std::size_t i = static_cast<std::size_t>(sound.number);
    if (slots_.size() <= i) slots_.resize(i + 1);
    slots_[i] = std::make_unique<Slot>();
    slots_[i]->sound = std::move(sound);
    slots_[i]->ready = true;
}

const Sound* SoundBank::get(int number) const {
    // The ready test has to come before the slot's sound is touched, since a render thread may
    // still be writing it. Null therefore covers three cases: no such number, not rendered yet,
    // and a sound with no samples.
    if (!ready(number)) return nullptr;
    const Sound& s = slots_[static_cast<std::size_t>(number)]->sound;
    return s.samples.empty() ? nullptr : &s;
}

std::span<const float> SoundBank::samples(int number) const {
    const Sound* s = get(number);
    // An absent or unfinished sound gives an empty span, so a caller can loop over the result
    // without a test.
    return s ? std::span<const float>(s->samples) : std::span<const float>();
}

bool SoundBank::has(int number) const {
    // The sign is tested before the cast, which would turn -1 into a huge index. Gaps between
    // numbers hold null pointers, so a slot in range may still be absent.
    return number >= 0 && static_cast<std::size_t>(number) < slots_.size() &&
           slots_[static_cast<std::size_t>(number)] != nullptr;
}

bool SoundBank::ready(int number) const {
    return has(number) &&
           slots_[static_cast<std::size_t>(number)]->ready.load(std::memory_order_acquire);
}

bool SoundBank::complete() const {
    return pending_.load(std::memory_order_acquire) == 0;
}

void SoundBank::wait() const {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so this returns at once when everything is already
    // rendered.
    done_.wait(lock, [this] { return complete(); });
}

std::vector<int> SoundBank::numbers() const {
    std::vector<int> out;
    // Lists in rising order what can be played at this moment. While a background render runs, a
    // later call may return more.
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (get(static_cast<int>(i))) out.push_back(static_cast<int>(i));
    return out;
}

namespace {
double estimated_length(const SoundDef& d) {
    // The added million puts each loop behind the one-shots when sorting upwards and ahead of them
    // when sorting downwards, while loops still compare by length among themselves.
    if (d.loop > 0) return d.loop + 1e6;  // loops last: they are long, and start a run, not a boot
    double end = 0;
    for (const EventDef& e : d.events)
        end = std::max(end, e.at + natural_length(d.patches[static_cast<std::size_t>(e.patch)], e));
    return end + d.tail;
}
}  // namespace

// Creates an empty slot for each definition before any thread starts, so the table does not change
// size while others read it. The numbers must be distinct and not negative, which last_of_each()
// ensures.
void SoundBank::prepare(std::span<const SoundDef> defs) {
    for (const SoundDef& d : defs) {
        const std::size_t i = static_cast<std::size_t>(d.number);
        if (slots_.size() <= i) slots_.resize(i + 1);
        slots_[i] = std::make_unique<Slot>();
    }
    // Set before rendering begins, because each finished sound subtracts one and zero means
    // complete.
    pending_ = static_cast<int>(defs.size());
}

// Slots must all exist before this runs: readers index them without a lock.
void SoundBank::render(std::span<const SoundDef> defs, int threads, bool shortest_first) {
    std::vector<const SoundDef*> order;
    for (const SoundDef& d : defs) order.push_back(&d);
    // Sorts pointers, leaving the definitions in place. The stable sort keeps sounds of equal
    // length in their given order.
    std::stable_sort(order.begin(), order.end(), [&](const SoundDef* a, const SoundDef* b) {
        return shortest_first ? estimated_length(*a) < estimated_length(*b)
                              : estimated_length(*a) > estimated_length(*b);
    });
    // Zero or less asks for one thread per core, up to eight. The library may report 0 cores when
    // it cannot tell, and the lower limit turns that into one.
    if (threads <= 0)
        threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    threads = std::min<int>(threads, static_cast<int>(std::max<std::size_t>(order.size(), 1)));
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // The shared counter hands each index to one thread, so no two threads write the same
        // slot, and a thread that finishes early simply takes the next sound. Cancelling is looked
        // at only between sounds.
        for (std::size_t i; !cancel_ && (i = next++) < order.size();) {
            const SoundDef& d = *order[i];
            Slot& slot = *slots_[static_cast<std::size_t>(d.number)];
            slot.sound = render_sound(d);
            // Must follow the assignment of the sound: once this is set, readers use the samples
            // without a lock.
            slot.ready.store(true, std::memory_order_release);
            // The thread that brings the count from 1 to 0 wakes the waiters. It takes the mutex
            // so that the signal cannot fall between a waiter's test and its going to sleep, where
            // it would be missed.
            if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                std::lock_guard lock(mutex_);
                done_.notify_all();
            }
        }
    };
    std::vector<std::thread> helpers;
    // Starts at 1 because the calling thread does its share too. The helpers use local variables
    // by reference, so they must all be joined before this function returns.
    for (int t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& h : helpers) h.join();
}

namespace {
// A number defined twice keeps its last definition, as a later file overrides an earlier one.
std::vector<SoundDef> last_of_each(std::span<const SoundDef> defs) {
    std::map<int, const SoundDef*> by_number;
    // A later definition overwrites the pointer of an earlier one, and negative numbers are
    // dropped because they cannot index a slot. The result comes out in rising order of number.
    for (const SoundDef& d : defs)
        if (d.number >= 0) by_number[d.number] = &d;
    std::vector<SoundDef> out;
    for (auto& [n, d] : by_number) out.push_back(*d);
    return out;
}

}  // namespace

std::shared_ptr<const SoundBank> build_sound_bank(std::span<const SoundDef> defs, int threads) {
    // The slots are laid out before the rendering starts, and this returns only when every sound
    // is finished, so the caller gets a complete bank.
    auto bank = std::make_shared<SoundBank>();
    std::vector<SoundDef> unique = last_of_each(defs);
    bank->prepare(unique);
    // The longest first: on several threads that finishes soonest.
    bank->render(unique, threads, false);
    return bank;
}

std::shared_ptr<const SoundBank> build_sound_bank_async(std::vector<SoundDef> defs, int threads) {
    auto bank = std::make_shared<SoundBank>();
    // Reduced to distinct numbers before the worker starts: two definitions of one number would
    // otherwise have two threads writing the same slot.
    std::vector<SoundDef> unique = last_of_each(defs);
    bank->prepare(unique);
    // The worker only holds a plain pointer: the bank's destructor joins it, so it never
    // outlives the bank.
    SoundBank* raw = bank.get();
    // The list moves into the worker's function object, which lives as long as the thread, so the
    // definitions outlast this call. The shortest go first, so that many sounds are ready early
    // while the caller already holds the bank.
    raw->worker_ = std::thread(
        [raw, unique = std::move(unique), threads] { raw->render(unique, threads, true); });
    return bank;
}

bool parse_embedded_sounds(std::vector<SoundDef>& defs, std::string& error) {
    error.clear();
    for (const EmbeddedFile& f : embedded_assets()) {
        if (!f.path.starts_with("sounds/") || !f.path.ends_with(".txt")) continue;
        std::string e;
        if (!parse_sounds(f.data, f.path, defs, e)) error += (error.empty() ? "" : "\n") + e;
    }
    std::map<int, std::string> seen;
    for (const SoundDef& d : defs) {
        auto [it, fresh] = seen.emplace(d.number, d.name);
        if (!fresh) {
            error += (error.empty() ? "" : "\n") + std::string("sound ") +
                     std::to_string(d.number) + " defined twice (" + it->second + ", " + d.name +
                     ")";
        }
    }
    return error.empty();
}

std::shared_ptr<const SoundBank> load_sound_bank(std::string& error, bool background) {
    std::vector<SoundDef> defs;
    // The result is not tested: a bank is built from whatever could be read, and the caller learns
    // of problems through the error text.
    parse_embedded_sounds(defs, error);
    return background ? build_sound_bank_async(std::move(defs)) : build_sound_bank(defs);
}

// ---------------------------------------------------------------------------------------------
// Parser

namespace {

// The words are views into the line, so they are valid only as long as the text is. A carriage
// return counts as a space, which lets files with Windows line ends through.
std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        // The test runs only where a word would begin, so the sharp in "C#4" is kept while "#
        // note" ends the line.
        if (i >= line.size() || line[i] == '#') break;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

bool parse_real(std::string_view w, double& out) {
    // "a/b" for triplets and other fractions of a beat.
    if (auto slash = w.find('/'); slash != std::string_view::npos) {
        double a, b;
        if (!parse_real(w.substr(0, slash), a) || !parse_real(w.substr(slash + 1), b) || b == 0)
            return false;
        out = a / b;
        return true;
    }
    // std::from_chars does not accept a leading plus, so it is removed by hand.
    if (!w.empty() && w.front() == '+') w.remove_prefix(1);
    auto [ptr, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
    // The number has to use up the whole word, so "3s" is refused. The last test is needed because
    // from_chars also reads "inf" and "nan".
    return ec == std::errc() && ptr == w.data() + w.size() && std::isfinite(out);
}

// Note names: C4 is middle C, A4 is 440 Hz; sharps with '#', flats with 'b'.
bool parse_note(std::string_view w, double& freq) {
    if (w.empty()) return false;
    static constexpr int kSemis[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    char c = w[0];
    if (c < 'A' || c > 'G') return false;
    int semi = kSemis[c - 'A'];
    std::size_t i = 1;
    while (i < w.size() && (w[i] == '#' || w[i] == 'b')) semi += w[i++] == '#' ? 1 : -1;
    int octave = 0;
    auto [ptr, ec] = std::from_chars(w.data() + i, w.data() + w.size(), octave);
    if (ec != std::errc() || ptr != w.data() + w.size() || i == w.size()) return false;
    int midi = (octave + 1) * 12 + semi;
    freq = 440.0 * std::exp2((midi - 69) / 12.0);
    return true;
}

struct SeqItem {
    std::vector<double> freqs;  // empty: rest; a 0 entry: the instrument's own pitch ("x")
    double beats = 0;
    double velocity = 1;
};

// Reads one text line by line, with the current block as its only state machine. Header words open
// a block, other lines change the block that is open, and close_block() turns a finished one into
// patches and events. Instruments are known from their definition to the end of the text and are
// not shared between texts.
class Parser {
public:
    Parser(std::string_view file, std::vector<SoundDef>& out) : file_(file), out_(out) {}

    bool run(std::string_view text, std::string& error) {
        std::size_t pos = 0;
        // The comparison includes the end so that a last line without a newline is still read.
        // After it, pos is one past the size and the loop stops.
        while (pos <= text.size()) {
            std::size_t nl = text.find('\n', pos);
            if (nl == std::string_view::npos) nl = text.size();
            ++line_;
            auto words = split_words(text.substr(pos, nl - pos));
            if (!words.empty() && !statement(words)) break;
            pos = nl + 1;
        }
        // Nothing follows the final block to close it, so it is done here, and only if no error
        // came before.
        if (error_.empty()) close_block();
        if (error_.empty() && current_ && current_->events.empty())
            fail("sound " + std::to_string(current_->number) + " has no layer or track");
        if (!error_.empty()) {
            error = error_;
            return false;
        }
        for (auto& s : sounds_) out_.push_back(std::move(s));
        return true;
    }

private:
    enum class Block { None, Sound, Layer, Instrument, Track };

    struct Track {
        PatchDef patch;
        double at = 0, gain_db = 0, transpose = 0, legato = 0.9, detune = 0;
        double vel_lo = 1, vel_hi = 1;
        int scatter = 0;
        std::uint32_t seed = 1;
        std::vector<SeqItem> items;
    };

    bool fail(std::string msg) {
        if (error_.empty()) error_ = std::string(file_) + ":" + std::to_string(line_) + ": " + msg;
        return false;
    }

    bool real(std::string_view w, double& v) {
        return parse_real(w, v) || fail("expected a number, got '" + std::string(w) + "'");
    }

    bool reals(const std::vector<std::string_view>& w, std::size_t count, double* v) {
        if (w.size() != count + 1)
            return fail(std::string(w[0]) + " takes " + std::to_string(count) + " value(s)");
        for (std::size_t i = 0; i < count; ++i)
            if (!real(w[i + 1], v[i])) return false;
        return true;
    }

    // A curve is one number, or breakpoints "t:v" in rising time. Reads from w[i] while the
    // words look like values, so options like "q 2" may follow.
    bool curve(const std::vector<std::string_view>& w, std::size_t& i, Curve& c) {
        c.points.clear();
        for (; i < w.size(); ++i) {
            std::string_view word = w[i];
            auto colon = word.find(':');
            double t = 0, v = 0;
            if (colon == std::string_view::npos) {
                // A number without a colon makes a constant curve and ends the reading; after
                // breakpoints it belongs to somebody else and is left for the caller.
                if (!c.points.empty() || !parse_real(word, v)) break;
                c.points.push_back({0.0, v});
                ++i;
                break;
            }
            if (!real(word.substr(0, colon), t) || !real(word.substr(colon + 1), v)) return false;
            if (!c.points.empty() && t < c.points.back().first)
                return fail("breakpoint times must rise: '" + std::string(word) + "'");
            c.points.push_back({t, v});
        }
        return !c.points.empty() || fail(std::string(w[0]) + " needs a value or t:v breakpoints");
    }

    bool positive_curve(const Curve& c, std::string_view what) {
        for (auto& p : c.points)
            if (p.second <= 0) return fail(std::string(what) + " must be above 0");
        return true;
    }

    // Changes one voice according to one line. The words are the same for layers, instruments and
    // tracks, so a keyword added here works in all three.
    bool patch_statement(const std::vector<std::string_view>& w, PatchDef& p) {
        const std::string_view k = w[0];
        std::size_t i = 1;
        double v[4];
        if (k == "wave") {
            if (w.size() != 2) return fail("wave takes one name");
            static const std::pair<std::string_view, Wave> kWaves[] = {
                {"sine", Wave::Sine}, {"triangle", Wave::Triangle}, {"square", Wave::Square},
                {"saw", Wave::Saw},   {"noise", Wave::Noise},       {"crackle", Wave::Crackle}};
            for (auto& [name, wave] : kWaves)
                if (w[1] == name) {
                    p.wave = wave;
                    return true;
                }
            return fail("unknown wave '" + std::string(w[1]) + "'");
        }
        if (k == "pitch")
            return curve(w, i, p.pitch) && positive_curve(p.pitch, "pitch") && done(w, i);
        if (k == "bend") return curve(w, i, p.bend) && done(w, i);
        if (k == "duty") return curve(w, i, p.duty) && done(w, i);
        if (k == "amp") return curve(w, i, p.amp) && done(w, i);
        if (k == "adsr") {
            if (!reals(w, 4, v)) return false;
            if (v[0] < 0 || v[1] < 0 || v[3] < 0) return fail("adsr times must not be negative");
            // Drops a curve set earlier or copied from an instrument, since the renderer would
            // otherwise go on using it in place of the ADSR.
            p.amp.points.clear();
            p.attack = v[0], p.decay = v[1], p.sustain = v[2], p.release = v[3];
            return true;
        }
        if (k == "decay") return reals(w, 1, &p.decay_tau);
        if (k == "vibrato")
            return reals(w, 2, v) && (p.vibrato_rate = v[0], p.vibrato_depth = v[1], true);
        if (k == "tremolo")
            return reals(w, 2, v) && (p.tremolo_rate = v[0], p.tremolo_depth = v[1], true);
        if (k == "jitter")
            return reals(w, 2, v) && (p.jitter_rate = v[0], p.jitter_depth = v[1], true);
        if (k == "fm") {
            if (w.size() < 3 || !real(w[1], p.fm_ratio))
                return fail("fm takes a ratio and an index");
            i = 2;
            return curve(w, i, p.fm_index) && done(w, i);
        }
        if (k == "lowpass" || k == "highpass" || k == "bandpass") {
            FilterDef f;
            f.kind = k == "lowpass"    ? FilterKind::Lowpass
                     : k == "highpass" ? FilterKind::Highpass
                                       : FilterKind::Bandpass;
            f.q = k == "bandpass" ? 2.0 : 0.707;
            if (!curve(w, i, f.freq) || !positive_curve(f.freq, k)) return false;
            if (i + 1 < w.size() && w[i] == "q") {
                if (!real(w[i + 1], f.q)) return false;
                i += 2;
            }
            p.filters.push_back(std::move(f));
            return done(w, i);
        }
        if (k == "formant") {
            FormantDef f;
            if (!curve(w, i, f.freq) || !positive_curve(f.freq, k)) return false;
            while (i + 1 < w.size() && (w[i] == "q" || w[i] == "gain")) {
                if (!real(w[i + 1], w[i] == "q" ? f.q : f.gain_db)) return false;
                i += 2;
            }
            p.formants.push_back(std::move(f));
            return done(w, i);
        }
        if (k == "gain") return reals(w, 1, &p.gain_db);
        if (k == "seed") {
            if (!reals(w, 1, v)) return false;
            p.seed = static_cast<std::uint32_t>(v[0]);
            return true;
        }
        if (k == "patch") {
            if (w.size() != 2) return fail("patch takes an instrument name");
            auto it = instruments_.find(std::string(w[1]));
            if (it == instruments_.end())
                return fail("no instrument '" + std::string(w[1]) + "' yet");
            // Replaces the whole voice, so lines that adjust it must come after this one.
            p = it->second;
            return true;
        }
        static constexpr std::string_view kSoundSettings[] = {"peak", "loop",  "xfade",
                                                              "tail", "tempo", "echo"};
        for (std::string_view setting : kSoundSettings)
            if (k == setting)
                return fail("'" + std::string(k) +
                            "' is a sound setting: put it before the first layer or track");
        return fail("unknown keyword '" + std::string(k) + "' here");
    }

    bool done(const std::vector<std::string_view>& w, std::size_t i) {
        return i == w.size() || fail("unexpected '" + std::string(w[i]) + "'");
    }

    bool sound_statement(const std::vector<std::string_view>& w) {
        SoundDef& s = *current_;
        const std::string_view k = w[0];
        double v[4];
        if (k == "peak") return reals(w, 1, &s.peak_db);
        if (k == "loop")
            return reals(w, 1, &s.loop) && (s.loop > 0 || fail("loop must be above 0"));
        if (k == "xfade") return reals(w, 1, &s.xfade);
        if (k == "tail") return reals(w, 1, &s.tail);
        if (k == "tempo")
            return reals(w, 1, &s.tempo) && (s.tempo > 0 || fail("tempo must be above 0"));
        if (k == "echo") {
            if (w.size() != 4 && w.size() != 5) return fail("echo takes delay feedback mix [damp]");
            for (std::size_t i = 1; i < w.size(); ++i)
                if (!real(w[i], v[i - 1])) return false;
            s.echo = {v[0], v[1], v[2], w.size() == 5 ? v[3] : 6000.0};
            if (s.echo.feedback < 0 || s.echo.feedback >= 1)
                return fail("echo feedback must be in [0, 1)");
            return true;
        }
        return fail("unknown sound setting '" + std::string(k) + "'");
    }

    bool track_statement(const std::vector<std::string_view>& w) {
        const std::string_view k = w[0];
        double v[2];
        if (k == "at") return reals(w, 1, &track_.at);
        if (k == "gain") return reals(w, 1, &track_.gain_db);
        if (k == "transpose") return reals(w, 1, &track_.transpose);
        if (k == "legato") return reals(w, 1, &track_.legato);
        if (k == "detune") return reals(w, 1, &track_.detune);
        if (k == "velocity")
            return reals(w, 2, v) && (track_.vel_lo = v[0], track_.vel_hi = v[1], true);
        if (k == "scatter") {
            if (!reals(w, 1, v)) return false;
            track_.scatter = static_cast<int>(v[0]);
            return true;
        }
        if (k == "seed") {
            if (!reals(w, 1, v)) return false;
            track_.seed = static_cast<std::uint32_t>(v[0]);
            return true;
        }
        if (k == "seq") {
            std::size_t i = 1;
            return seq(w, i, track_.items, false);
        }
        // Everything else shapes the instrument for this track only.
        return patch_statement(w, track_.patch);
    }

    // Note words: NOTE:beats, chords C4+E4+G4:2, rests r:1, the instrument's own pitch x:0.5,
    // an optional velocity @0.7, and repeats [ ... ]x4 (may nest).
    bool seq(const std::vector<std::string_view>& w, std::size_t& i, std::vector<SeqItem>& items,
             bool nested) {
        for (; i < w.size(); ++i) {
            std::string_view word = w[i];
            if (word == "|") continue;
            if (word == "[") {
                std::vector<SeqItem> inner;
                ++i;
                // The inner call leaves i on the closing bracket word, where the repeat count is
                // read.
                if (!seq(w, i, inner, true)) return false;
                if (i >= w.size()) return fail("'[' without ']'");
                int times = 1;
                std::string_view close = w[i];
                if (close.size() > 2 && close[1] == 'x') {
                    double t;
                    if (!real(close.substr(2), t) || t < 1) return false;
                    times = static_cast<int>(t);
                } else if (close != "]") {
                    return fail("bad repeat '" + std::string(close) + "'");
                }
                for (int r = 0; r < times; ++r)
                    items.insert(items.end(), inner.begin(), inner.end());
                continue;
            }
            if (word.front() == ']') {
                if (nested) return true;
                return fail("']' without '['");
            }
            SeqItem item;
            auto at = word.find('@');
            if (at != std::string_view::npos) {
                if (!real(word.substr(at + 1), item.velocity)) return false;
                word = word.substr(0, at);
            }
            auto colon = word.find(':');
            if (colon == std::string_view::npos)
                return fail("note '" + std::string(word) + "' needs :beats");
            if (!real(word.substr(colon + 1), item.beats) || item.beats < 0) return false;
            std::string_view pitch = word.substr(0, colon);
            if (pitch != "r") {
                while (!pitch.empty()) {
                    auto plus = pitch.find('+');
                    std::string_view one = pitch.substr(0, plus);
                    double f = 0;
                    if (one != "x" && !parse_note(one, f))
                        return fail("bad note '" + std::string(one) + "'");
                    item.freqs.push_back(f);
                    pitch = plus == std::string_view::npos ? std::string_view()
                                                           : pitch.substr(plus + 1);
                }
            }
            items.push_back(std::move(item));
        }
        return !nested || fail("'[' without ']'");
    }

    // `take` picks the noise of an event: events of one patch with the same take sound alike.
    void add_event(SoundDef& s, int patch, double at, double gate, double freq, double level,
                   std::uint32_t take) {
        EventDef e;
        e.patch = patch;
        e.at = at;
        e.gate = gate;
        e.freq = freq;
        e.level = level;
        // Needs the patch to be in the sound already, because its seed is part of the mix. The two
        // results of equal inputs are equal, which is what lets takes be cached.
        e.seed = mix_seed(static_cast<std::uint32_t>(s.number) * 7919u +
                              s.patches[static_cast<std::size_t>(patch)].seed,
                          static_cast<std::uint32_t>(patch) * 104729u + take);
        s.events.push_back(e);
    }

    void close_track() {
        SoundDef& s = *current_;
        const double spb = 60.0 / s.tempo;
        s.patches.push_back(track_.patch);
        const int patch = static_cast<int>(s.patches.size()) - 1;
        const bool by_curve = !track_.patch.amp.empty();
        const double gain = db_to_lin(track_.gain_db);
        Rng rng(mix_seed(static_cast<std::uint32_t>(s.number), track_.seed));
        // Eight takes of a drum are as many as an ear tells apart in a loop, and repeats of a
        // take cost nothing to render.
        std::uint32_t take = 0;
        auto play = [&](const SeqItem& item, double at) {
            // One step per item, not per note, so the notes of a chord share a take as well as
            // their velocity and detune.
            take = (take + 1) % 8;
            double vel = track_.vel_lo + (track_.vel_hi - track_.vel_lo) * rng.unit();
            double cents = track_.detune * rng.bipolar();
            double gate = by_curve ? -1.0 : item.beats * spb * track_.legato;
            for (double f : item.freqs) {
                double freq =
                    f > 0 ? f * std::exp2((track_.transpose + cents / 100.0) / 12.0) : 0.0;
                add_event(s, patch, at, gate, freq, item.velocity * vel * gain, take);
            }
        };
        if (track_.scatter > 0) {
            std::vector<const SeqItem*> notes;
            double span = 0;
            for (const SeqItem& item : track_.items) {
                span += item.beats * spb;
                if (!item.freqs.empty()) notes.push_back(&item);
            }
            if (s.loop > 0) span = s.loop;
            // An empty pool leaves nothing to pick and would make the remainder below divide by
            // zero.
            if (notes.empty()) return;
            for (int n = 0; n < track_.scatter; ++n) {
                double at = track_.at * spb + span * rng.unit();
                play(*notes[rng.next() % notes.size()], at);
            }
            return;
        }
        double beat = track_.at;
        for (const SeqItem& item : track_.items) {
            if (!item.freqs.empty()) play(item, beat * spb);
            // Rests and notes alike move the time on, and only notes make events.
            beat += item.beats;
        }
    }

    void close_block() {
        switch (block_) {
            case Block::Layer: {
                // Added before its event, which refers to it as the last patch in the list.
                current_->patches.push_back(layer_);
                add_event(*current_, static_cast<int>(current_->patches.size()) - 1, layer_at_,
                          layer_len_, 0.0, 1.0,
                          static_cast<std::uint32_t>(current_->events.size()));
                break;
            }
            case Block::Instrument:
                instruments_[instrument_name_] = instrument_;
                break;
            case Block::Track:
                close_track();
                break;
            default:
                break;
        }
        // Back to the sound's own level, or to none when the text has only defined instruments so
        // far.
        block_ = current_ ? Block::Sound : Block::None;
    }

    bool statement(const std::vector<std::string_view>& w) {
        const std::string_view k = w[0];
        if (k == "sound") {
            // The old block is stored while current_ still points at its sound; doing this after
            // the new sound is added would put the last layer into the wrong one.
            close_block();
            if (current_ && current_->events.empty())
                return fail("sound " + std::to_string(current_->number) + " has no layer or track");
            double number;
            if (w.size() < 2 || !parse_real(w[1], number) || number < 0 ||
                number != std::floor(number))
                return fail("sound takes a number and a name");
            sounds_.emplace_back();
            // Appending can move all earlier sounds, which would leave the old pointer dangling.
            current_ = &sounds_.back();
            current_->number = static_cast<int>(number);
            for (std::size_t i = 2; i < w.size(); ++i)
                current_->name += (i > 2 ? " " : "") + std::string(w[i]);
            block_ = Block::Sound;
            return true;
        }
        if (k == "instrument") {
            close_block();
            if (w.size() != 2) return fail("instrument takes one name");
            instrument_ = PatchDef{};
            instrument_name_ = std::string(w[1]);
            block_ = Block::Instrument;
            return true;
        }
        if (k == "layer") {
            close_block();
            if (!current_) return fail("layer outside a sound");
            if (w.size() > 2) return fail("layer takes at most an instrument name");
            layer_ = PatchDef{};
            layer_at_ = 0;
            layer_len_ = -1;
            block_ = Block::Layer;
            if (w.size() == 2) return patch_statement({"patch", w[1]}, layer_);
            return true;
        }
        if (k == "track") {
            close_block();
            if (!current_) return fail("track outside a sound");
            if (w.size() != 2) return fail("track takes an instrument name");
            auto it = instruments_.find(std::string(w[1]));
            if (it == instruments_.end())
                return fail("no instrument '" + std::string(w[1]) + "' yet");
            track_ = Track{};
            // Copied, so later changes in the track do not reach the instrument or other tracks.
            track_.patch = it->second;
            block_ = Block::Track;
            return true;
        }
        switch (block_) {
            case Block::None:
                return fail("'" + std::string(k) + "' before any sound or instrument");
            case Block::Sound:
                return sound_statement(w);
            case Block::Track:
                return track_statement(w);
            case Block::Layer:
                if (k == "at") return reals(w, 1, &layer_at_);
                if (k == "len") return reals(w, 1, &layer_len_);
                return patch_statement(w, layer_);
            case Block::Instrument:
                return patch_statement(w, instrument_);
        }
        return false;
    }

    // A view, not a copy: the file name must outlive the parser, as it does in parse_sounds().
    std::string_view file_;
    std::vector<SoundDef>& out_;
    std::vector<SoundDef> sounds_;  // current_ points at the last; re-taken after each append
    SoundDef* current_ = nullptr;
    Block block_ = Block::None;
    std::map<std::string, PatchDef> instruments_;
    PatchDef instrument_, layer_;
    std::string instrument_name_;
    double layer_at_ = 0, layer_len_ = -1;
    Track track_;
    int line_ = 0;
    std::string error_;
};

}  // namespace

bool parse_sounds(std::string_view text, std::string_view file, std::vector<SoundDef>& out,
                  std::string& error) {
    // Each text gets a new parser, so instruments and line numbers start afresh.
    Parser parser(file, out);
    return parser.run(text, error);
}

}  // namespace gx

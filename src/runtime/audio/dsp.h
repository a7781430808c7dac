#pragma once
// The synthesizer's building blocks: levels, seeded noise, a sine table, band-limited corners and
// the state-variable filter. Inline: they run once per sample.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "runtime/audio/sound_def.h"

namespace gx::dsp {

inline constexpr double kPi = std::numbers::pi;

inline double db_to_lin(double db) {
    return std::pow(10.0, db / 20.0);
}

// xorshift32: cheap, deterministic and good enough for noise.
struct Rng {
    std::uint32_t s;
    explicit Rng(std::uint32_t seed) : s(seed ? seed : 0x9e3779b9u) {}
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    double bipolar() {
        return static_cast<double>(static_cast<std::int32_t>(next())) * (1.0 / 2147483648.0);
    }
    double unit() { return (next() >> 8) * (1.0 / 16777216.0); }
};

inline std::uint32_t mix_seed(std::uint32_t a, std::uint32_t b) {
    std::uint32_t h = a * 0x85ebca6bu ^ (b + 0x9e3779b9u + (a << 6) + (a >> 2));
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    return h ? h : 1u;
}

// Sine by table: std::sin per sample would be most of the bank's render time.
struct SineTable {
    static constexpr int kSize = 4096;
    float v[kSize + 1];
    SineTable() {
        for (int i = 0; i <= kSize; ++i) v[i] = static_cast<float>(std::sin(2.0 * kPi * i / kSize));
    }
    float operator()(double phase) const {  // phase in cycles, in [0, 1)
        double x = phase * kSize;
        int i = static_cast<int>(x);
        float f = static_cast<float>(x - i);
        return v[i] + (v[i + 1] - v[i]) * f;
    }
};
inline const SineTable& sine() {
    static const SineTable table;
    return table;
}

// Smooths the corner of a stepped wave so that high notes don't alias into hiss.
inline double poly_blep(double t, double dt) {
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
    double ic1 = 0, ic2 = 0;
    double a1 = 0, a2 = 0, a3 = 0, k = 1;
    void set(double freq, double q) {
        freq = std::clamp(freq, 10.0, kSampleRate * 0.45);
        double g = std::tan(kPi * freq / kSampleRate);
        k = 1.0 / std::max(q, 0.05);
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    // One sample through the filter as `kind`.
    double step(FilterKind kind, double v0) {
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
                return k * v1;
        }
        return v2;
    }
    // Band-pass with a peak gain of one: a formant.
    double band(double v0) { return step(FilterKind::Bandpass, v0); }
};

}  // namespace gx::dsp

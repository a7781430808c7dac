/*
 * Turns one event and its patch into mono float samples. render_event() builds a Voice whose
 * render() walks the output in blocks of 16 samples: control() fixes pitch, duty, FM index and
 * filter cutoffs for the block, then each sample passes through wave(), filter() and a linear
 * amplitude ramp. Phases, filter memory and the random stream carry over between blocks, so a
 * voice has to be rendered in order from time zero. natural_gate() and natural_length() work out,
 * in seconds, how long a note is held and how long it sounds.
 */
#include "runtime/audio/voice.h"

#include <vector>

#include "runtime/audio/dsp.h"

namespace gx::dsp {

namespace {

constexpr int kControlBlock = 16;  // samples between updates of pitch, filters and envelope

// Level while the note is held. With attack 0.1, decay 0.2 and sustain 0.5, t = 0.2 lies halfway
// into the decay and gives 0.75. A zero decay fails the second test and goes straight to sustain,
// so nothing is divided by zero.
double adsr_on(const PatchDef& p, double t) {
    if (t < p.attack) return p.attack > 0 ? t / p.attack : 1.0;
    t -= p.attack;
    if (t < p.decay) return 1.0 + (p.sustain - 1.0) * (t / p.decay);
    return p.sustain;
}

// An amp curve replaces attack, decay, sustain and release altogether, gate included. Otherwise
// the release falls from the level reached at the gate, so a note let go during its attack does
// not jump: held at 0.5 with release 0.4, it is at 0.375 after 0.1. An infinite gate never gets to
// the release.
double envelope(const PatchDef& p, double gate, double t) {
    if (!p.amp.empty()) return p.amp.at(t);
    if (t < gate) return adsr_on(p, t);
    double held = adsr_on(p, gate);
    double r = t - gate;
    return r >= p.release ? 0.0 : held * (1.0 - r / p.release);
}

// The running state of one event: oscillator phases, noise, pitch wander and filters.
class Voice {
public:
    Voice(const PatchDef& p, const EventDef& e, double gate)
        : p_(p),
          e_(e),
          gate_(gate),
          rng_(e.seed),
          formants_(p.formants.size()),
          filters_(p.filters.size()),
          formant_gain_(p.formants.size()),
          pitched_noise_(!p.pitch.empty() || e.freq > 0),
          level_(db_to_lin(p.gain_db)) {  // the event's own level is applied by the caller
        for (std::size_t i = 0; i < p.formants.size(); ++i)
            formant_gain_[i] = db_to_lin(p.formants[i].gain_db);
        // All randomness of the voice comes from this one stream, so adding, dropping or
        // reordering a draw changes the noise and jitter that follow for the same seed.
        held_noise_ = rng_.bipolar();
        jitter_to_ = rng_.bipolar();
    }

    void render(std::size_t n, float* out);

private:
    // What stays fixed for one control block.
    struct Control {
        double dt, duty, fm_index;
    };

    double amp_at(double t) const {
        double a = envelope(p_, gate_, t);
        if (p_.decay_tau > 0) a *= std::exp(-t / p_.decay_tau);
        // The factor starts at 1 and dips to 1 - depth half a tremolo period later: depth 0.4
        // swings between 1 and 0.6.
        if (p_.tremolo_depth > 0)
            a *= 1.0 - p_.tremolo_depth * 0.5 * (1.0 - std::cos(2 * kPi * p_.tremolo_rate * t));
        return a;
    }
    Control control(std::size_t blk, double t0, double t1);
    double wave(double ph, double dt, double duty);
    double filter(double x);

    const PatchDef& p_;
    const EventDef& e_;
    const double gate_;
    Rng rng_;
    const SineTable& sin_t_ = sine();
    std::vector<Svf> formants_;
    std::vector<Svf> filters_;
    std::vector<double> formant_gain_;
    const bool pitched_noise_;
    const double level_;
    double phase_ = 0, mphase_ = 0;
    double held_noise_ = 0;
    double jitter_from_ = 0, jitter_to_ = 0, jitter_t_ = 0;
};

// Must run once per block, in order, because it advances the jitter. Curves are read at the middle
// of the block; an event's own frequency overrides the patch's pitch curve, yet bend, vibrato and
// jitter still apply to it.
Voice::Control Voice::control(std::size_t blk, double t0, double t1) {
    const double tc = 0.5 * (t0 + t1);
    double base = e_.freq > 0 ? e_.freq : (p_.pitch.empty() ? 440.0 : p_.pitch.at(tc, true));
    double semis = p_.bend.empty() ? 0.0 : p_.bend.at(tc);
    if (p_.vibrato_depth > 0) semis += p_.vibrato_depth * std::sin(2 * kPi * p_.vibrato_rate * tc);
    if (p_.jitter_depth > 0 && p_.jitter_rate > 0) {
        jitter_t_ += (t1 - t0) * p_.jitter_rate;
        // A loop, since a high jitter rate can pass more than one target within a block.
        while (jitter_t_ >= 1.0) {
            jitter_t_ -= 1.0;
            jitter_from_ = jitter_to_;
            jitter_to_ = rng_.bipolar();
        }
        semis += p_.jitter_depth * (jitter_from_ + (jitter_to_ - jitter_from_) * jitter_t_);
    }
    const double freq = base * std::exp2(semis / 12.0);
    Control c;
    // Cycles per sample. The cap at 0.5 keeps the phase below 1.5 after a step, so render() can
    // wrap it with a single subtraction.
    c.dt = std::min(freq / kSampleRate, 0.5);
    c.duty = p_.duty.empty() ? 0.5 : std::clamp(p_.duty.at(tc), 0.02, 0.98);
    c.fm_index = p_.fm_ratio > 0 && !p_.fm_index.empty() ? p_.fm_index.at(tc) : 0.0;
    // Fixed cutoffs are set once; tan() per block is a good part of the render time.
    for (std::size_t i = 0; i < formants_.size(); ++i)
        if (blk == 0 || p_.formants[i].freq.points.size() > 1)
            formants_[i].set(p_.formants[i].freq.at(tc, true), p_.formants[i].q);
    for (std::size_t i = 0; i < filters_.size(); ++i)
        if (blk == 0 || p_.filters[i].freq.points.size() > 1)
            filters_[i].set(p_.filters[i].freq.at(tc, true), p_.filters[i].q);
    return c;
}

// The oscillator at phase `ph` (the carrier's phase, moved by FM).
double Voice::wave(double ph, double dt, double duty) {
    switch (p_.wave) {
        case Wave::Sine:
            return sin_t_(ph);
        case Wave::Triangle:
            return 4.0 * std::abs(ph - 0.5) - 1.0;
        case Wave::Saw:
            return 2.0 * ph - 1.0 - poly_blep(ph, dt);
        case Wave::Square: {
            // Phase counted from the falling edge, where the second correction belongs: with duty
            // 0.25, ph = 0.3 gives 0.05.
            double t2 = ph + 1.0 - duty;
            if (t2 >= 1.0) t2 -= 1.0;
            return (ph < duty ? 1.0 : -1.0) + poly_blep(ph, dt) - poly_blep(t2, dt);
        }
        case Wave::Noise:
            // Pitched noise holds its value for one carrier cycle, about ten samples at dt = 0.1.
            // The test uses phase_ rather than ph, so FM does not move the moment of change.
            if (!pitched_noise_ || phase_ + dt >= 1.0) held_noise_ = rng_.bipolar();
            return held_noise_;
        case Wave::Crackle:
            return rng_.unit() < dt ? rng_.bipolar() : 0.0;
    }
    return 0;
}

// Formants run side by side on the same input and their weighted sum replaces it; the filters then
// follow one after another, in patch order.
double Voice::filter(double x) {
    if (!formants_.empty()) {
        double sum = 0;
        for (std::size_t i = 0; i < formants_.size(); ++i)
            sum += formant_gain_[i] * formants_[i].band(x);
        x = sum;
    }
    for (std::size_t i = 0; i < filters_.size(); ++i) x = filters_[i].step(p_.filters[i].kind, x);
    return x;
}

void Voice::render(std::size_t n, float* out) {
    double amp0 = amp_at(0);
    for (std::size_t blk = 0; blk < n; blk += kControlBlock) {
        const std::size_t m = std::min<std::size_t>(kControlBlock, n - blk);
        const double t0 = static_cast<double>(blk) / kSampleRate;
        const double t1 = static_cast<double>(blk + m) / kSampleRate;
        const Control c = control(blk, t0, t1);
        const double amp1 = amp_at(t1);
        // The envelope is computed only at block ends and interpolated between them; handing amp1
        // on as the next amp0 keeps the joins free of steps. The last block may be short (n = 40
        // gives 16, 16 and 8), hence m here.
        const double amp_step = (amp1 - amp0) / static_cast<double>(m);

        for (std::size_t k = 0; k < m; ++k) {
            double ph = phase_;
            if (c.fm_index != 0) {
                ph += c.fm_index / (2 * kPi) * sin_t_(mphase_);
                // The shift can be negative or exceed a cycle; floor brings it back into range, so
                // -0.2 becomes 0.8.
                ph -= std::floor(ph);
                mphase_ += c.dt * p_.fm_ratio;
                while (mphase_ >= 1.0) mphase_ -= 1.0;
            }
            double x = wave(ph, c.dt, c.duty);
            phase_ += c.dt;
            if (phase_ >= 1.0) phase_ -= 1.0;
            x = filter(x);
            out[blk + k] =
                static_cast<float>(x * (amp0 + amp_step * static_cast<double>(k)) * level_);
        }
        amp0 = amp1;
    }
}

}  // namespace

double natural_gate(const PatchDef& p, const EventDef& e) {
    // A negative event gate means that none was set.
    if (!p.amp.empty()) return e.gate >= 0 ? e.gate : p.amp.end();
    return e.gate >= 0 ? e.gate : p.attack + p.decay;
}

// With attack 0.01, decay 0.2, release 0.3 and no event gate, this is 0.21 + 0.3 = 0.51.
double natural_length(const PatchDef& p, const EventDef& e) {
    double gate = natural_gate(p, e);
    if (!p.amp.empty()) return std::max(gate, p.amp.end());
    return gate + p.release;
}

void render_event(const PatchDef& p, const EventDef& e, double gate, std::size_t n, float* out) {
    Voice(p, e, gate).render(n, out);
}

}  // namespace gx::dsp

// A whole sound from its events: one-shots laid end to end, loops wrapped round with their seams
// crossfaded, then the echo, a click-free end and the peak level.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "runtime/audio/dsp.h"
#include "runtime/audio/synth.h"
#include "runtime/audio/voice.h"

namespace gx {

using dsp::db_to_lin;
using dsp::kPi;
using dsp::natural_gate;
using dsp::natural_length;
using dsp::render_event;
using dsp::sine;

double Curve::at(double t, bool log) const {
    if (points.empty()) return 0.0;
    if (t <= points.front().first) return points.front().second;
    if (t >= points.back().first) return points.back().second;
    auto it = std::upper_bound(points.begin(), points.end(), t,
                               [](double v, const auto& p) { return v < p.first; });
    const auto& b = *it;
    const auto& a = *(it - 1);
    double span = b.first - a.first;
    double f = span > 0 ? (t - a.first) / span : 1.0;
    if (log && a.second > 0 && b.second > 0) return a.second * std::pow(b.second / a.second, f);
    return a.second + (b.second - a.second) * f;
}

namespace {

// A feedback echo. For a loop it runs twice round the buffer so that the tail of the end
// rings on into the start, as it would if the loop had always been playing.
void apply_echo(const EchoDef& echo, std::vector<float>& buf, bool loop) {
    const std::size_t d = static_cast<std::size_t>(std::lround(echo.delay * kSampleRate));
    if (d == 0 || buf.empty() || echo.mix <= 0) return;
    std::vector<float> line(d, 0.0f);
    std::size_t w = 0;
    double damp_state = 0;
    const double damp_a = 1.0 - std::exp(-2 * kPi * echo.damp / kSampleRate);
    const std::vector<float> dry = buf;
    const int passes = loop ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (std::size_t i = 0; i < dry.size(); ++i) {
            double delayed = line[w];
            damp_state += damp_a * (delayed - damp_state);
            line[w] = static_cast<float>(dry[i] + echo.feedback * damp_state);
            w = w + 1 == d ? 0 : w + 1;
            if (pass == passes - 1) buf[i] = static_cast<float>(dry[i] + echo.mix * delayed);
        }
    }
}

// Adds `m` samples into a loop buffer from `start` on, going round its end.
void add_wrapped(std::vector<float>& loop, std::size_t start, const float* src, std::size_t m,
                 float level) {
    const std::size_t n = loop.size();
    std::size_t pos = start % n;
    while (m > 0) {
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
    const std::vector<float>& get(const SoundDef& def, const EventDef& e, std::size_t m) {
        const PatchDef& p = def.patches[static_cast<std::size_t>(e.patch)];
        // Only voices with noise or wander differ by seed.
        const bool random = p.wave == Wave::Noise || p.wave == Wave::Crackle || p.jitter_depth > 0;
        Key key{e.patch, e.freq, natural_gate(p, e), random ? e.seed : 0u, m};
        auto [it, fresh] = notes_.try_emplace(key);
        if (fresh) {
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

// A loop: every event lands modulo the loop's length.
void render_loop(const SoundDef& def, Sound& s, NoteCache& cache) {
    std::vector<float> scratch;
    const std::size_t n = static_cast<std::size_t>(std::lround(def.loop * kSampleRate));
    const std::size_t x = std::min<std::size_t>(
        static_cast<std::size_t>(std::lround(def.xfade * kSampleRate)), n / 2);
    s.samples.assign(n, 0.0f);
    for (const EventDef& e : def.events) {
        const PatchDef& p = def.patches[static_cast<std::size_t>(e.patch)];
        double len = natural_length(p, e);
        std::size_t start = static_cast<std::size_t>(std::lround(e.at * kSampleRate)) % n;
        if (len * kSampleRate >= static_cast<double>(n)) {
            // Runs under the whole loop: render past the end and crossfade that overhang
            // into the start with equal power, so noise beds keep their level at the seam.
            scratch.resize(n + x);
            render_event(p, e, std::numeric_limits<double>::infinity(), n + x, scratch.data());
            for (std::size_t i = 0; i < x; ++i) {
                double f = 0.25 * (static_cast<double>(i) + 0.5) / static_cast<double>(x);
                scratch[i] =
                    static_cast<float>(scratch[i] * sine()(f) + scratch[n + i] * sine()(f + 0.25));
            }
            add_wrapped(s.samples, start, scratch.data(), n, static_cast<float>(e.level));
        } else {
            std::size_t m = static_cast<std::size_t>(std::ceil(len * kSampleRate));
            add_wrapped(s.samples, start, cache.get(def, e, m).data(), m,
                        static_cast<float>(e.level));
        }
    }
}

// A one-shot: as long as its last event, plus the tail.
void render_once(const SoundDef& def, Sound& s, NoteCache& cache) {
    double end = 0;
    for (const EventDef& e : def.events)
        end =
            std::max(end, e.at + natural_length(def.patches[static_cast<std::size_t>(e.patch)], e));
    const std::size_t n = static_cast<std::size_t>(std::ceil((end + def.tail) * kSampleRate));
    s.samples.assign(n, 0.0f);
    for (const EventDef& e : def.events) {
        const PatchDef& p = def.patches[static_cast<std::size_t>(e.patch)];
        std::size_t start = static_cast<std::size_t>(std::lround(e.at * kSampleRate));
        std::size_t m = static_cast<std::size_t>(std::ceil(natural_length(p, e) * kSampleRate));
        m = std::min(m, n - std::min(n, start));
        const std::vector<float>& r = cache.get(def, e, m);
        const float level = static_cast<float>(e.level);
        for (std::size_t i = 0; i < m; ++i) s.samples[start + i] += r[i] * level;
    }
}

}  // namespace

Sound render_sound(const SoundDef& def) {
    Sound s;
    s.number = def.number;
    s.name = def.name;
    s.loop = def.loop > 0;
    NoteCache cache;

    if (s.loop)
        render_loop(def, s, cache);
    else
        render_once(def, s, cache);

    apply_echo(def.echo, s.samples, s.loop);

    if (!s.loop) {
        // A short fade at the very end, so an echo or noise cut by the length never clicks.
        const std::size_t fade = std::min<std::size_t>(s.samples.size(), 256);
        for (std::size_t i = 0; i < fade; ++i)
            s.samples[s.samples.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
    }

    float peak = 0;
    for (float v : s.samples) peak = std::max(peak, std::abs(v));
    if (peak > 0) {
        const float scale = static_cast<float>(db_to_lin(std::min(def.peak_db, -0.1)) / peak);
        for (float& v : s.samples) v *= scale;
    }
    return s;
}

}  // namespace gx

/*
 * Turns sound numbers into one mono float stream through a fixed pool of voices. play claims a
 * voice, and mix, reached through render or skip, sums the active voices into accum_, moves their
 * positions on and then advances the fades. Gains live in a table indexed by sound number, so
 * voices of one number share a single fade. The voices and that table are guarded by mutex_: the
 * public calls that touch them take it, while gain_of, run and mix expect it to be held already.
 */
#include "runtime/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace gx {

namespace {
// accum_ has exactly this many samples, so render and skip must cut longer requests into pieces
// before calling mix.
constexpr std::size_t kBlock = 256;
constexpr float kKnee = 0.75f;
// Gains are kept per number; this bounds the table against a stray huge number.
constexpr int kMaxSoundNumber = 4095;
}  // namespace

// The curve leaves the knee with slope 1, so there is no kink at 0.75. An input of 1.0 gives over
// = 1 and comes out near 0.75 + 0.25 * 0.762 = 0.94.
float soft_limit(float x) {
    float a = std::abs(x);
    if (a <= kKnee) return x;
    float over = (a - kKnee) / (1.0f - kKnee);
    float y = kKnee + (1.0f - kKnee) * std::tanh(over);
    // tanh rounds to 1 for large overs; stay strictly inside full scale.
    y = std::min(y, 0.99997f);
    return x < 0 ? -y : y;
}

Mixer::Mixer(std::shared_ptr<const SoundBank> bank, int voices)
    : bank_(bank ? std::move(bank) : std::make_shared<SoundBank>()),
      voices_(static_cast<std::size_t>(std::max(voices, 1))),
      blocks_(new Pcm[voices_.size() * kPackBlock]),  // left uninitialised: untouched
      gains_(64),
      accum_(kBlock) {
    // Each voice keeps its own stretch of blocks_ for life, which is why play carries the pointer
    // over when it refills a slot.
    for (std::size_t i = 0; i < voices_.size(); ++i) voices_[i].block = &blocks_[i * kPackBlock];
}

// Needs a sound of zero or more. Growing the table moves it, so a reference from an earlier call
// must not be used after this one.
Mixer::Gain& Mixer::gain_of(int sound) {
    const std::size_t i = static_cast<std::size_t>(sound);
    if (gains_.size() <= i) gains_.resize(i + 1);
    return gains_[i];
}

void Mixer::play(int sound, int priority, bool loop) {
    // A sound still rendering in the background gets its voice now and starts sounding when
    // it is ready, so the game's "start the loop unless it plays" never doubles it.
    if (!bank_->has(sound)) return;
    const KeptSound* s = bank_->get(sound);
    if (!s && bank_->ready(sound)) return;  // rendered to nothing
    std::lock_guard lock(mutex_);
    Voice* slot = nullptr;
    for (Voice& v : voices_)
        if (!v.active) {
            slot = &v;
            break;
        }
    if (!slot) {
        auto better_victim = [](const Voice* a, const Voice& b) {
            return !a || b.priority < a->priority ||
                   (b.priority == a->priority && b.order < a->order);
        };
        for (Voice& v : voices_)
            if (!v.loop && v.priority <= priority && better_victim(slot, v)) slot = &v;
        if (!slot)
            for (Voice& v : voices_)
                if (v.loop && v.priority < priority && better_victim(slot, v)) slot = &v;
        if (!slot) return;
    }
    *slot = Voice{.active = true,
                  .sound = sound,
                  .priority = priority,
                  .loop = loop,
                  .order = next_order_++,
                  .kept = s,
                  .size = s ? s->size() : 0,
                  .block = slot->block};
}

bool Mixer::is_playing(int sound) const {
    std::lock_guard lock(mutex_);
    for (const Voice& v : voices_)
        if (v.active && v.sound == sound) return true;
    return false;
}

void Mixer::stop_all() {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_) v.active = false;
}

void Mixer::gain(int sound, double volume, double ms) {
    if (sound < 0 || sound > kMaxSoundNumber || !std::isfinite(volume)) return;
    volume = std::clamp(volume, 0.0, 1.0);
    std::lock_guard lock(mutex_);
    Gain& g = gain_of(sound);
    const std::int64_t samples =
        std::isfinite(ms) && ms > 0 ? std::llround(ms * kSampleRate / 1000.0) : 0;
    g.target = volume;
    if (samples <= 0) {
        g.value = volume;
        g.step = 0;
        g.remaining = 0;
    } else {
        // The ramp starts from the present value, so replacing a running fade makes no jump:
        // caught at 0.5 and sent to 1 over 1000 samples, it steps by 0.0005.
        g.step = (volume - g.value) / static_cast<double>(samples);
        g.remaining = samples;
    }
}

double Mixer::current_gain(int sound) const {
    std::lock_guard lock(mutex_);
    const std::size_t i = static_cast<std::size_t>(sound);
    return sound >= 0 && i < gains_.size() ? gains_[i].value : 1.0;
}

int Mixer::voices_playing() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.active; }));
}

void Mixer::render(float* out, std::size_t frames) {
    std::lock_guard lock(mutex_);
    for (std::size_t done = 0; done < frames; done += kBlock)
        mix(out + done, std::min(kBlock, frames - done));
}

void Mixer::skip(std::size_t frames) {
    std::lock_guard lock(mutex_);
    for (std::size_t done = 0; done < frames; done += kBlock)
        mix(nullptr, std::min(kBlock, frames - done));
}

std::span<const Pcm> Mixer::run(Voice& v, std::size_t pos) {
    if (!v.kept->is_packed()) return std::span<const Pcm>(v.kept->samples).subspan(pos);
    const PackedPcm& p = v.kept->packed;
    const std::size_t b = pos / kPackBlock;
    // Successive calls mostly stay within one packed block, so it is decoded only when the
    // position enters another.
    if (v.block_at != b) {
        p.decode(b, v.block);
        v.block_at = b;
    }
    return std::span<const Pcm>(v.block, p.block_size(b)).subspan(pos % kPackBlock);
}

// One block of at most kBlock samples; `out` null only moves time on.
void Mixer::mix(float* out, std::size_t n) {
    float* acc = accum_.data();
    if (out) std::fill(acc, acc + n, 0.0f);
    for (Voice& v : voices_) {
        if (!v.active) continue;
        if (!v.kept) {
            const KeptSound* s = bank_->get(v.sound);
            if (!s) {
                if (bank_->ready(v.sound)) v.active = false;
                continue;
            }
            v.kept = s;
            v.size = s->size();
        }
        const Gain& g = gain_of(v.sound);
        if (out) {
            for (std::size_t k = 0, pos = v.pos; k < n;) {
                const std::span<const Pcm> samples = run(v, pos);
                const std::size_t m = std::min(samples.size(), n - k);
                for (std::size_t j = 0; j < m; ++j, ++k) {
                    // A fade may end inside this block: with 100 samples remaining, k = 0 to 99
                    // follow the ramp and the rest sit at the target.
                    const double gk = static_cast<std::int64_t>(k) < g.remaining
                                          ? g.value + g.step * static_cast<double>(k)
                                          : g.target;
                    acc[k] += static_cast<float>(pcm_level(samples[j]) * gk);
                }
                pos += m;
                if (pos == v.size) {
                    if (!v.loop) break;
                    pos = 0;
                }
            }
        }
        // The position is worked out from v.pos rather than the loop above, so skipping moves it
        // just as rendering does. A loop of 1000 samples at 900 goes to 1156 % 1000 = 156.
        const std::size_t end = v.pos + n;
        if (end < v.size) {
            v.pos = end;
        } else if (v.loop) {
            v.pos = end % v.size;
        } else {
            v.active = false;
        }
    }
    // Fades move only after all voices are mixed, so that each voice of a number reads the same
    // ramp.
    for (Gain& g : gains_) {
        if (g.remaining <= 0) continue;
        if (g.remaining > static_cast<std::int64_t>(n)) {
            g.value += g.step * static_cast<double>(n);
            g.remaining -= static_cast<std::int64_t>(n);
        } else {
            // Landing on the target itself drops the rounding error gathered by the steps.
            g.value = g.target;
            g.step = 0;
            g.remaining = 0;
        }
    }
    if (out)
        for (std::size_t k = 0; k < n; ++k) out[k] = soft_limit(acc[k]);
}

}  // namespace gx

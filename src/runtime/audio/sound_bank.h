#pragma once
// Rendered sounds by number, and the renders that fill a bank on one or several threads.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "runtime/audio/sound_def.h"

namespace gx {

// A sound as rendered.
struct Sound {
    int number = -1;
    std::string name;
    bool loop = false;
    std::vector<float> samples;  // mono, kSampleRate; a loop's last sample leads into its first
};

// A sample as the bank keeps it: 16 bits, full scale at 32767, as the WAV files it exports
// hold them. Half the memory of the floats a sound is rendered in, and finer than a step of
// the 16-bit output a sound card plays.
using Pcm = std::int16_t;
inline constexpr float kPcmStep = 1.0f / 32767.0f;  // the level of one step
// Clamped to full scale and rounded to the nearest step.
Pcm to_pcm(float level);
inline float pcm_level(Pcm sample) {
    return static_cast<float>(sample) * kPcmStep;
}

// A sound as the bank keeps it.
struct KeptSound {
    int number = -1;
    std::string name;
    bool loop = false;
    std::vector<Pcm> samples;  // mono, kSampleRate; a loop's last sample leads into its first
};

// Sounds by number. A bank may still be rendering on background threads while the game runs:
// a sound is then present (`has`) before it is `ready`, and `get` returns it once it is.
class SoundBank {
public:
    SoundBank() = default;
    ~SoundBank();  // waits for a background render to stop
    SoundBank(const SoundBank&) = delete;
    SoundBank& operator=(const SoundBank&) = delete;

    // Adds a finished sound, in 16 bits; only while the bank is not yet shared.
    void add(const Sound& sound);
    // nullptr for numbers that hold no sound, and for sounds not rendered yet.
    const KeptSound* get(int number) const;
    std::span<const Pcm> samples(int number) const;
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
        KeptSound sound;
        std::atomic<bool> ready{false};
    };
    friend std::shared_ptr<const SoundBank> build_sound_bank(std::span<const SoundDef>, int);
    friend std::shared_ptr<const SoundBank> build_sound_bank_async(std::vector<SoundDef>, int);
    friend class SoundBankStepper;
    void prepare(std::span<const SoundDef> defs);
    void render_one(const SoundDef& def);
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

// Renders a bank on the calling thread a little at a time, shortest sounds first, for builds
// without threads (the browser): the bank is shared at once and each sound plays once rendered.
class SoundBankStepper {
public:
    explicit SoundBankStepper(std::vector<SoundDef> defs);
    std::shared_ptr<const SoundBank> bank() const { return bank_; }
    // Renders sounds until `budget_ms` have passed, at least one; false once all are rendered.
    bool step(double budget_ms);

private:
    std::shared_ptr<SoundBank> bank_;
    std::vector<SoundDef> defs_;
    std::vector<const SoundDef*> order_;
    std::size_t next_ = 0;
};

// The game's bank: parse_embedded_sounds, then build_sound_bank (or the async one).
std::shared_ptr<const SoundBank> load_sound_bank(std::string& error, bool background = false);

}  // namespace gx

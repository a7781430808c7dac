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

#include "runtime/audio/packed_pcm.h"
#include "runtime/audio/sound_def.h"

namespace gx {

// A sound as rendered.
struct Sound {
    int number = -1;
    std::string name;
    bool loop = false;
    std::vector<float> samples;  // mono, kSampleRate; a loop's last sample leads into its first
};

// A sample as the bank keeps it (`Pcm`): 16 bits, full scale at 32767, as the WAV files it
// exports hold them. Half the memory of the floats a sound is rendered in, and finer than a
// step of the 16-bit output a sound card plays.
inline constexpr float kPcmStep = 1.0f / 32767.0f;  // the level of one step
// Clamped to full scale and rounded to the nearest step.
Pcm to_pcm(float level);
inline float pcm_level(Pcm sample) {
    return static_cast<float>(sample) * kPcmStep;
}

// Sounds of this many samples or more are kept packed: every sound but the shortest clicks,
// whose packing would save less than the block a voice decodes them into. Starting a packed
// sound decodes its first block on the audio thread, some microseconds.
inline constexpr std::size_t kPackFrom = 4096;

// A sound as the bank keeps it: mono, kSampleRate; a loop's last sample leads into its first.
struct KeptSound {
    int number = -1;
    std::string name;
    bool loop = false;
    std::vector<Pcm> samples;  // a short sound's samples; empty for a packed one
    PackedPcm packed;          // a long sound's

    bool is_packed() const { return !packed.empty(); }
    std::size_t size() const { return is_packed() ? packed.size() : samples.size(); }
    // The memory its samples take.
    std::size_t bytes() const {
        return is_packed() ? packed.bytes() : samples.size() * sizeof(Pcm);
    }
    // The samples whole, decoded where packed.
    std::vector<Pcm> decoded() const { return is_packed() ? packed.decode_all() : samples; }
};

// Sounds by number. A bank may still be rendering on background threads while the game runs:
// a sound is then present (`has`) before it is `ready`, and `get` returns it once it is.
class SoundBank {
public:
    // Sounds of `pack_from` samples or more are kept packed.
    explicit SoundBank(std::size_t pack_from = kPackFrom) : pack_from_(pack_from) {}
    ~SoundBank();  // waits for a background render to stop
    SoundBank(const SoundBank&) = delete;
    SoundBank& operator=(const SoundBank&) = delete;

    // Adds a finished sound, in 16 bits; only while the bank is not yet shared.
    void add(const Sound& sound);
    // nullptr for numbers that hold no sound, and for sounds not rendered yet.
    const KeptSound* get(int number) const;
    // A sound's samples whole (empty where `get` is null), decoded into a vector of their own:
    // for exports and tests, never for the audio thread, which reads them through `get`.
    std::vector<Pcm> samples(int number) const;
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

    KeptSound keep(const Sound& sound) const;

    std::size_t pack_from_;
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

#pragma once
// Mixes voices of the sound bank into one mono stream at the bank's rate. The game thread
// calls play/gain/stop_all while the audio thread calls render; a mutex keeps them apart
// (render holds it for one device buffer, a fraction of a millisecond).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "runtime/audio/sound_bank.h"

namespace gx {

class Mixer {
public:
    // Enough that a busy wave of enemy voices never has to take the music's voice.
    static constexpr int kDefaultVoices = 32;

    explicit Mixer(std::shared_ptr<const SoundBank> bank, int voices = kDefaultVoices);

    // Starts a new voice. With every voice busy it takes the lowest-priority one-shot (the
    // oldest among equals) whose priority is not above `priority`, else a loop of strictly
    // lower priority; if there is neither, the new sound is dropped. Empty sounds do nothing;
    // a sound the bank is still rendering starts (from its beginning) once it is ready.
    void play(int sound, int priority, bool loop);
    bool is_playing(int sound) const;
    void stop_all();
    // Volume of a sound number in [0, 1], reached linearly over `ms` of rendered audio. It is
    // a property of the number, not of a voice: it applies to voices started later, it goes on
    // moving while nothing of that number plays, and stop_all leaves it alone.
    void gain(int sound, double volume, double ms);
    double current_gain(int sound) const;
    int voices_playing() const;

    // Audio thread: writes `frames` mono samples, soft-limited so that the sum never clips.
    void render(float* out, std::size_t frames);
    // Moves voices and fades on by `frames` without producing sound (no device to feed).
    void skip(std::size_t frames);

    const SoundBank& bank() const { return *bank_; }

private:
    struct Voice {
        bool active = false;
        int sound = -1;
        int priority = 0;
        bool loop = false;
        std::uint64_t order = 0;  // start order, for "oldest"
        std::size_t pos = 0;
        const KeptSound* kept = nullptr;  // null while the bank still renders the sound
        std::size_t size = 0;
        // A packed sound plays from a block of its own decoded here, kPackBlock samples of
        // the mixer's, which only this voice touches.
        Pcm* block = nullptr;
        std::size_t block_at = kNoBlock;  // the block it holds
    };
    static constexpr std::size_t kNoBlock = static_cast<std::size_t>(-1);
    struct Gain {
        double value = 1.0;
        double target = 1.0;
        double step = 0;             // per sample
        std::int64_t remaining = 0;  // samples left in the fade
    };

    Gain& gain_of(int sound);
    void mix(float* out, std::size_t frames);
    // The samples of `v` from `pos` on that lie in one piece: at least one.
    std::span<const Pcm> run(Voice& v, std::size_t pos);

    std::shared_ptr<const SoundBank> bank_;
    mutable std::mutex mutex_;
    std::vector<Voice> voices_;
    std::unique_ptr<Pcm[]> blocks_;  // kPackBlock a voice; pages untouched until used
    std::vector<Gain> gains_;
    std::vector<float> accum_;
    std::uint64_t next_order_ = 0;
};

// Maps any sum into (-1, 1): untouched below the knee, bending smoothly towards full scale.
float soft_limit(float x);

}  // namespace gx

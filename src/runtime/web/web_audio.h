#pragma once
// The page's sound: our mixer, run on the page's thread a little ahead of the device and handed
// to an AudioWorklet (or, where the browser has none, a ScriptProcessorNode) by web_audio.js.
// The output is made once the page's first frame is up, and plays once the player first
// touches the page; until then the game's sounds wait, as they would on a paused device.
#include <memory>
#include <vector>

#include "runtime/audio.h"
#include "runtime/audio/mixer.h"

namespace gx::web {

class WebAudioOut : public AudioOut {
public:
    explicit WebAudioOut(std::shared_ptr<const SoundBank> bank) : mixer_(std::move(bank)) {}

    void play(int sound, int priority, bool loop) override { mixer_.play(sound, priority, loop); }
    bool is_playing(int sound) override { return mixer_.is_playing(sound); }
    void stop_all() override { mixer_.stop_all(); }
    void gain(int sound, double volume, double ms) override { mixer_.gain(sound, volume, ms); }
    // Only where the browser has no sound at all does simulated time move the sounds on.
    void advance(double ms) override;
    void set_paused(bool paused) override;

    // Makes the browser's output (once; later calls do nothing).
    void open();
    // Mixes what the device will want before the next animation frame and hands it over:
    // called once per animation frame with the time since the last one.
    void pump(double frame_ms);

private:
    Mixer mixer_;
    std::vector<float> buffer_;
    double pending_ms_ = 0;
    double lead_ms_ = 0;
};

}  // namespace gx::web

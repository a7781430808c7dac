#pragma once
// The desktop's audio: SDL2's own device, fed by our mixer from SDL's audio thread.
#include <cstdint>
#include <memory>

#include "runtime/audio.h"
#include "runtime/audio/mixer.h"
#include "runtime/debug_log.h"

namespace gx {

class SdlAudioOut : public AudioOut {
public:
    // Opens the default output device (only SDL's audio subsystem, never video), or with
    // `open_now` false leaves that to open(): a window can show its first picture before it
    // waits for the sound system. When there is no device the game goes on silently, with one
    // line in `log` saying why.
    SdlAudioOut(std::shared_ptr<const SoundBank> bank, DebugLog& log, bool open_now = true);
    ~SdlAudioOut() override;
    SdlAudioOut(const SdlAudioOut&) = delete;
    SdlAudioOut& operator=(const SdlAudioOut&) = delete;

    void play(int sound, int priority, bool loop) override;
    bool is_playing(int sound) override;
    void stop_all() override;
    void gain(int sound, double volume, double ms) override;
    // Without a device nothing else moves the mixer's clock, so simulated time does: one-shots
    // still end and fades still arrive. With a device the device's clock rules.
    void advance(double ms) override;
    void set_paused(bool paused) override;

    // Opens the device, once; later calls do nothing. Until then the game runs as without one.
    void open();

    bool has_device() const { return device_ != 0; }
    // The device is open and not paused.
    bool device_playing() const;

private:
    // SDL's audio callback, on its audio thread.
    static void fill(void* self, std::uint8_t* stream, int len);

    Mixer mixer_;
    DebugLog& log_;
    std::uint32_t device_ = 0;  // SDL_AudioDeviceID; 0: none
    bool subsystem_ = false;
    bool opened_ = false;  // open() has run
    bool paused_ = false;
    double pending_ms_ = 0;
};

}  // namespace gx

/*
 * Feeds mixed sound to an SDL audio device, whose callback pulls samples from the mixer that play,
 * gain and stop_all act on. Until open() succeeds, or if it fails, those calls still reach the
 * mixer and advance() moves its clock instead. The two clocks exclude each other: advance() does
 * nothing once a device is open.
 */
#include "runtime/sdl/sdl_audio.h"

#include <SDL.h>

#include <cmath>
#include <string>

namespace gx {

static_assert(sizeof(SDL_AudioDeviceID) == sizeof(std::uint32_t));

SdlAudioOut::SdlAudioOut(std::shared_ptr<const SoundBank> bank, DebugLog& log, bool open_now)
    : mixer_(std::move(bank)), log_(log) {
    if (open_now) open();
}

void SdlAudioOut::open() {
    if (opened_) return;
    // Set before anything can fail, so a failed start is logged once and not retried.
    opened_ = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log_.line(std::string("audio: no sound, SDL audio failed to start: ") + SDL_GetError());
        return;
    }
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    // ~11.6 ms per buffer: short enough that a jump sounds on the frame it happens.
    want.samples = 512;
    want.callback = &SdlAudioOut::fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts our mono float stream to whatever the hardware wants.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        log_.line(std::string("audio: no sound, no output device: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // Already given back here, so the destructor must not quit the subsystem a second time.
        subsystem_ = false;
        return;
    }
    // SDL opens devices paused; this starts it, or honours a set_paused() made before opening.
    SDL_PauseAudioDevice(device_, paused_ ? 1 : 0);
}

SdlAudioOut::~SdlAudioOut() {
    // Closing ends the callback while mixer_ still exists, as members are destroyed after this
    // body.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioOut::fill(void* self, std::uint8_t* stream, int len) {
    auto* out = static_cast<SdlAudioOut*>(self);
    // `len` counts bytes: 2048 of them are 512 mono floats.
    out->mixer_.render(reinterpret_cast<float*>(stream),
                       static_cast<std::size_t>(len) / sizeof(float));
}

void SdlAudioOut::play(int sound, int priority, bool loop) {
    mixer_.play(sound, priority, loop);
}

bool SdlAudioOut::is_playing(int sound) {
    return mixer_.is_playing(sound);
}

void SdlAudioOut::stop_all() {
    mixer_.stop_all();
}

void SdlAudioOut::gain(int sound, double volume, double ms) {
    mixer_.gain(sound, volume, ms);
}

void SdlAudioOut::advance(double ms) {
    if (device_ != 0 || !(ms > 0)) return;
    // Whole samples only; the remainder waits for the next call so no time is lost.
    pending_ms_ += ms;
    // At 44100 Hz, 16 ms is 705.6 samples: 705 are skipped and 0.6 of a sample stays pending.
    const double samples = std::floor(pending_ms_ * kSampleRate / 1000.0);
    pending_ms_ -= samples * 1000.0 / kSampleRate;
    mixer_.skip(static_cast<std::size_t>(samples));
}

bool SdlAudioOut::device_playing() const {
    return device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PLAYING;
}

void SdlAudioOut::set_paused(bool paused) {
    paused_ = paused;
    if (device_ != 0) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

}  // namespace gx

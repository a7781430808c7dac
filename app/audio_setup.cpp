/*
 * Chooses the sound output for a run and exports the sound bank on request. A windowed run gets an
 * SDL output that is still closed, so open_audio has to be called later to start it; a headless
 * run gets a recorder instead.
 */
#include <cstdio>

#include "app/options.h"
#include "runtime/audio/synth.h"
#include "runtime/audio/wav.h"
#include "runtime/recording.h"
#include "runtime/sdl/sdl_audio.h"

namespace gx::app {

std::unique_ptr<AudioOut> make_audio(bool headless, DebugLog& log,
                                     std::shared_ptr<const SoundBank> bank) {
    if (headless) {
        auto recorder = std::make_unique<RecordingAudio>();
        recorder->keep_calls = false;
        return recorder;
    }
    return std::make_unique<SdlAudioOut>(std::move(bank), log, /*open_now=*/false);
}

void open_audio(AudioOut* audio) {
    // The cast yields null for the recorder, and for a null pointer, so both are passed over.
    if (auto* device = dynamic_cast<SdlAudioOut*>(audio)) device->open();
}

int export_sounds(const std::string& dir) {
    std::string error;
    auto bank = load_sound_bank(error);
    if (!bank) {
        std::fprintf(stderr, "gorlax: cannot build the sound bank: %s\n", error.c_str());
        return 1;
    }
    if (!export_sound_bank(*bank, dir, error)) {
        std::fprintf(stderr, "gorlax: cannot export the sounds to %s: %s\n", dir.c_str(),
                     error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace gx::app

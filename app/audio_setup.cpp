#include "app/options.h"
#include "runtime/recording.h"

namespace gx::app {

std::unique_ptr<AudioOut> make_audio(bool headless, DebugLog& log) {
    (void)headless;
    (void)log;
    return std::make_unique<RecordingAudio>();
}

int export_sounds(const std::string& dir) {
    std::fprintf(stderr, "gorlax: the sound bank is not part of this build yet (%s)\n", dir.c_str());
    return 1;
}

}  // namespace gx::app

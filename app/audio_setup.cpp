/*
 * Builds the sound bank and writes it to a folder; if either step fails, its reason goes to stderr
 * and the result, main's exit status, is 1.
 */
#include <cstdio>

#include "app/options.h"
#include "runtime/audio/synth.h"
#include "runtime/audio/wav.h"

namespace gx::app {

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

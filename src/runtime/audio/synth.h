#pragma once
// Every sound of the game is rendered at start-up from the parameter texts in assets/sounds/
// (the format is described in docs/sounds.md). The result is a bank of mono samples at 44100 Hz,
// rendered in floats and kept in 16 bits, addressed by sound number.
#include <string>
#include <string_view>
#include <vector>

#include "runtime/audio/sound_bank.h"
#include "runtime/audio/sound_def.h"

namespace gx {

// Parses one parameter file. Appends its sounds to `out`; on an error returns false with
// "file:line: message" in `error` and appends nothing of that file.
bool parse_sounds(std::string_view text, std::string_view file, std::vector<SoundDef>& out,
                  std::string& error);

Sound render_sound(const SoundDef& def);

// Every sound defined in assets/sounds/*.txt packed into the build. A file that fails to
// parse is left out and reported in `error`; the rest still loads, so the game never goes
// without sound for one typo.
bool parse_embedded_sounds(std::vector<SoundDef>& defs, std::string& error);

}  // namespace gx

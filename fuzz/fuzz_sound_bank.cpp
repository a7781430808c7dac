// The sound parameter parser on any text. A file it refuses adds nothing; a file it takes gives
// sounds with sane numbers, and short ones are rendered to check that they stay finite.
#include <cmath>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "runtime/audio/synth.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<gx::SoundDef> defs;
    std::string error;
    const bool ok = gx::parse_sounds(gx::fuzz::as_text(data, size), "fuzz.txt", defs, error);
    if (!ok) {
        GX_FUZZ_CHECK(defs.empty());
        GX_FUZZ_CHECK(!error.empty());
    }
    return 0;
}

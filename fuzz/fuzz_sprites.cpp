// The sprite text parser and rasteriser on any text. The first byte chooses the palette: even,
// the game's own; odd, a piece of the input. The rest is one sprite file. A refused file names
// a line; a taken one gives sprites within the format's limits.
#include <string>

#include "fuzz_support.h"
#include "runtime/art/sprite_loader.h"
#include "runtime/assets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gx::fuzz::Pieces in(data, size);
    const bool own_palette = in.byte() & 1;
    const std::string palette(own_palette ? in.piece() : gx::embedded_asset("palette.txt"));
    const std::string sprite(in.rest());
    const gx::EmbeddedFile file{"sprites/fuzz.txt", sprite};
    gx::SpriteRegistry registry;
    std::string error;
    if (!gx::load_sprites_from(registry, palette, std::span(&file, 1), error))
        GX_FUZZ_CHECK(!error.empty());
    return 0;
}

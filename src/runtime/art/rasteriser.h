#pragma once
// Draws a parsed sprite: composes every frame on its canvas from the tracks, outlines it, scales
// it up by whole pixels and derives its collision masks.
#include <string>

#include "runtime/art/palette.h"
#include "runtime/art/sprite_def.h"
#include "runtime/sprites.h"

namespace gx::art {

// Resolves the part names of `def` against `parts` and draws it into `out`. On an error false,
// with "path:line: message" in `error`.
bool rasterise(const Palette& pal, const Parts& parts, SpriteDef& def, Sprite& out,
               std::string& error);

}  // namespace gx::art

#pragma once
// Draws a parsed sprite: composes every frame on its canvas from the tracks, outlines it, scales
// it up by whole pixels and derives its collision masks.
#include <string>

#include "runtime/art/palette.h"
#include "runtime/art/sprite_def.h"
#include "runtime/sprites.h"

namespace gx::art {

// Points the part names of `def` at `parts`. Sprites made with "like" share their tracks, so
// this runs for every sprite before any is drawn, one at a time. On an error false, with
// "path:line: message" in `error`.
bool resolve_parts(const Parts& parts, SpriteDef& def, std::string& error);

// Draws a resolved `def` into `out`; it only reads `def`, so sprites can be drawn side by side.
// On an error false, with "path:line: message" in `error`.
bool rasterise(const Palette& pal, const Parts& parts, const SpriteDef& def, Sprite& out,
               std::string& error);

}  // namespace gx::art

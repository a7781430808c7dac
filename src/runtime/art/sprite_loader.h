#pragma once
// Builds the game's sprites from the text art under assets/ (format: docs/art.md).
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "runtime/assets.h"
#include "runtime/sprites.h"

namespace gx {

// Loads assets/palette.txt and every assets/sprites/*.txt packed into the executable. On a broken
// asset it returns false and says why in `error` ("sprites/fighter.txt:12: ..."); `registry` may
// then hold the sprites of the files read before the broken one.
bool load_sprites(SpriteRegistry& registry, std::string& error);

// The same from given texts, for tests and tools. `files` are sprite files; their paths only name
// them in errors.
bool load_sprites_from(SpriteRegistry& registry, std::string_view palette_text,
                       std::span<const EmbeddedFile> files, std::string& error);

// Every game in the process shares one registry, loaded on first use from any thread. A broken
// asset is a broken build, so this prints the error and aborts rather than run without art.
std::shared_ptr<const SpriteRegistry> shared_sprites();

}  // namespace gx

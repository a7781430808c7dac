#pragma once
// A surface as the bytes of a PNG file, in memory: the file itself is written by the caller,
// which checks every write through its close (SDL_image's own file writer ignores a failed one).
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Surface;

namespace gx::sdl {

// False with `error` when there is no surface or it cannot be encoded.
bool encode_png(SDL_Surface* surface, std::vector<std::uint8_t>& out, std::string& error);

}  // namespace gx::sdl

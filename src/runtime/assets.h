#pragma once
// Files under assets/, packed into the executable at build time so that the game and the
// tests never depend on the working folder.
#include <span>
#include <string_view>

namespace gx {

struct EmbeddedFile {
    std::string_view path;  // relative to assets/, with forward slashes ("sprites/fighter.txt")
    std::string_view data;  // raw bytes
};

std::span<const EmbeddedFile> embedded_assets();
// Empty when there is no such file.
std::string_view embedded_asset(std::string_view path);

}  // namespace gx

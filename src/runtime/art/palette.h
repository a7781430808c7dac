#pragma once
// The palette of the sprite art (assets/palette.txt): one character per colour.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gx::art {

struct Colour {
    std::uint32_t rgba = 0;
    bool glow = false;  // light, not matter: never outlined, never solid
};

struct Palette {
    std::array<std::uint8_t, 256> index{};  // character -> colour number; 0 is transparent
    std::vector<Colour> colours{Colour{}};
    // The colours' words in order, shared by every frame drawn from this palette; set once the
    // palette is read.
    std::shared_ptr<const std::vector<std::uint32_t>> table;
    bool solid(std::uint8_t c) const { return c != 0 && !colours[c].glow; }
};

// Lines of "char rrggbb[aa] name [glow]"; on an error false, with "palette.txt:line: ..." in
// `error`.
bool parse_palette(std::string_view text, Palette& pal, std::string& error);

}  // namespace gx::art

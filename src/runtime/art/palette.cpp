/*
 * Turns the palette text into numbered colours, one line at a time, and stops at the first bad
 * line with an error that names it. A colour's number is its place in the list, and place 0 is
 * already taken by the transparent colour. The palette passed in must be a fresh one, and after an
 * error it keeps the lines read so far but gets no table.
 */
#include "runtime/art/palette.h"

#include <charconv>

#include "runtime/text_scanner.h"

namespace gx::art {

namespace {
// Characters that mean something to the sprite language itself and so can never name a colour.
constexpr std::string_view kReserved = ".|;,>~";
}  // namespace

bool parse_palette(std::string_view text, Palette& pal, std::string& error) {
    text::LineReader lines(text);
    auto fail = [&](const std::string& m) {
        error = "palette.txt:" + std::to_string(lines.number()) + ": " + m;
        return false;
    };
    for (std::string_view raw; lines.next(raw);) {
        std::string_view t = text::before_comment(raw, ';');
        if (t.empty()) continue;
        auto w = text::words(t);
        if (w.size() < 3 || w.size() > 4) return fail("expected: char rrggbb[aa] name [glow]");
        if (w[0].size() != 1 || w[0][0] <= ' ' || w[0][0] > '~' ||
            kReserved.find(w[0][0]) != std::string_view::npos)
            return fail(std::string("'").append(w[0]) + "' cannot name a colour");
        unsigned char ch = static_cast<unsigned char>(w[0][0]);
        // 0 is the number of no named colour, so anything else means the character is taken.
        if (pal.index[ch] != 0) return fail(std::string("colour '") + w[0][0] + "' defined twice");
        std::string_view hex = w[1];
        std::uint32_t v = 0;
        // from_chars stops quietly at the first character that is no hex digit, so the end is
        // checked too: 12g456 would otherwise pass as 12.
        auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
        if ((hex.size() != 6 && hex.size() != 8) || ec != std::errc() ||
            end != hex.data() + hex.size())
            return fail("bad colour '" + std::string(hex) + "'");
        // Six digits mean opaque: 112233 becomes 0x112233ff.
        if (hex.size() == 6) v = (v << 8) | 0xffu;
        if (w.size() == 4 && w[3] != "glow")
            return fail("unknown flag '" + std::string(w[3]) + "'");
        // The size is the next colour's number, so numbers end at 254 and fit the byte in index.
        if (pal.colours.size() >= 255) return fail("too many colours");
        std::uint32_t r = v >> 24, g = (v >> 16) & 0xff, b = (v >> 8) & 0xff, a = v & 0xff;
        pal.index[ch] = static_cast<std::uint8_t>(pal.colours.size());
        // The word is stored with red in its lowest byte: 11223344 becomes 0x44332211.
        pal.colours.push_back(Colour{r | (g << 8) | (b << 16) | (a << 24), w.size() == 4});
    }
    if (pal.colours.size() < 2) return fail("the palette is empty");
    auto table = std::make_shared<std::vector<std::uint32_t>>();
    for (const Colour& c : pal.colours) table->push_back(c.rgba);
    pal.table = std::move(table);
    return true;
}

}  // namespace gx::art

#pragma once
// Text for the renderer: one font per raster size, one texture per (size, line), one layout per
// (wrap, text), each dropped when it has gone unused for a while.
#include <SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/sdl/line_font.h"

namespace gx::sdl {

class TextCache {
public:
    struct LineTex {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
        std::uint64_t used = 0;
    };
    struct Layout {
        std::vector<std::string> lines;
        double w = 0;  // of the widest line, in unscaled font pixels
        std::uint64_t used = 0;
    };

    TextCache();
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // The renderer's draw count, which ages what is cached.
    void set_draw(std::uint64_t draws) { draws_ = draws; }
    // False when the embedded font cannot be opened (said once on stderr).
    bool ensure_base_font();
    // Lines break at '\n' and, with a wrap width (>= 0), between words, so that no line is wider
    // than the wrap unless a single word is. Needs the base font.
    const Layout& layout(std::string_view text, double wrap);
    // nullptr when the line cannot be rendered at that size.
    const LineTex* line_texture(SDL_Renderer* r, const std::string& line, int px);
    // Every 32 draws, drops what went unused for long.
    void sweep();

private:
    struct SizedFont {
        std::unique_ptr<LineFont> font;
        std::uint64_t used = 0;
    };
    std::unique_ptr<LineFont> open_font(int px, std::string& error);
    LineFont* font(int px);
    double base_width(const std::string& s);
    void wrap_paragraph(const std::string& para, double wrap, Layout& lay);

    std::uint64_t draws_ = 0;
    FontLibrary library_;
    std::unique_ptr<LineFont> base_font_;  // kFontPixelSize: every layout is measured with it
    std::map<int, SizedFont> fonts_;
    std::unordered_map<std::string, LineTex> lines_;
    std::unordered_map<std::string, Layout> layouts_;
    bool warned_font_ = false;
};

}  // namespace gx::sdl

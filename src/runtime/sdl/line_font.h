#pragma once
// One size of the game's font, setting single lines straight through FreeType: each glyph at
// its hinted advance rounded to whole pixels (with the font's kerning pairs and FreeType's
// smart kerning of the hinted side bearings), its coverage as the alpha of white pixels. This
// is the layout the page always had; the desktop shares it, without a shaping library.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// FreeType's own handles, named here so that only line_font.cpp reads its headers.
struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace gx::sdl {

// FreeType itself, shared by every size.
class FontLibrary {
public:
    FontLibrary();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;
    FT_LibraryRec_* get() const { return lib_; }
    explicit operator bool() const { return lib_ != nullptr; }

private:
    FT_LibraryRec_* lib_ = nullptr;
};

class LineFont {
public:
    // The font in `bytes` (which must outlive it) at `px` pixels; null with `error` set when
    // FreeType cannot read it.
    static std::unique_ptr<LineFont> open(const FontLibrary& lib, std::string_view bytes, int px,
                                          std::string& error);
    ~LineFont();
    LineFont(const LineFont&) = delete;
    LineFont& operator=(const LineFont&) = delete;

    // Pixels above the baseline, and from the top of the highest to the bottom of the lowest
    // glyph the font has.
    int ascent() const;
    int height() const;

    struct Size {
        int w = 0, h = 0;
    };
    // The box `render` fills for this UTF-8 line: no narrower than its advances, no lower than
    // the font's height, grown where a glyph reaches past either.
    Size measure(std::string_view utf8);
    // The line as 0xAARRGGBB pixels, white, row by row, `size` as `measure` gives it; empty when
    // the line has no width.
    std::vector<std::uint32_t> render(std::string_view utf8, Size& size);

private:
    struct Impl;
    explicit LineFont(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> impl_;
};

}  // namespace gx::sdl

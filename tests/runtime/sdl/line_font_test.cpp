// Lines of the game's font as the renderer draws them: boxes that hold every glyph whole,
// advances that keep the font's kerning, and what a malformed line comes to.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/assets.h"
#include "runtime/draw_list.h"
#include "runtime/sdl/line_font.h"

namespace gx::test {
namespace {

class LineFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        font_ =
            sdl::LineFont::open(lib_, embedded_asset("fonts/default.otf"), kFontPixelSize, error);
        ASSERT_TRUE(font_) << error;
    }
    // Everything the line inks, as the sum of its alphas.
    long long ink(const std::string& line) {
        sdl::LineFont::Size size;
        long long sum = 0;
        for (std::uint32_t p : font_->render(line, size)) sum += p >> 24;
        return sum;
    }
    int width(const std::string& line) { return font_->measure(line).w; }

    sdl::FontLibrary lib_;
    std::unique_ptr<sdl::LineFont> font_;
};

TEST_F(LineFontTest, RendersWhiteInTheBoxItMeasures) {
    for (const std::string line : {"- Tap To Start -", "Total Jumps: 1234", "g", " "}) {
        SCOPED_TRACE(line);
        const sdl::LineFont::Size measured = font_->measure(line);
        sdl::LineFont::Size size;
        const std::vector<std::uint32_t> px = font_->render(line, size);
        EXPECT_EQ(size.w, measured.w);
        EXPECT_EQ(size.h, measured.h);
        ASSERT_EQ(px.size(), std::size_t(size.w) * std::size_t(size.h));
        EXPECT_GE(size.h, font_->height());
        for (std::uint32_t p : px) ASSERT_EQ(p & 0xFFFFFFu, 0xFFFFFFu);
    }
    // A line of spaces takes its advances and inks nothing; an empty one has no box.
    EXPECT_GT(width("   "), width(" "));
    EXPECT_EQ(ink("   "), 0);
    sdl::LineFont::Size size;
    EXPECT_TRUE(font_->render("", size).empty());
    EXPECT_EQ(size.w, 0);
}

// A glyph alone sits at both edges of its box, and the box grows for what reaches past the
// font's height (descenders, accents over capitals) or left of the pen: none is cut off.
TEST_F(LineFontTest, ABoxHoldsEveryGlyphWhole) {
    for (const std::string glyph :
         {"g", "j", "y", "Q", "(", "|", "W", "f", "\xC3\x85", "\xC3\x89", "\xC3\xA7", "_", "7"}) {
        SCOPED_TRACE(glyph);
        const long long alone = ink(glyph);
        EXPECT_GT(alone, 0);
        // Between spaces it is nowhere near an edge, and glyphs stand on whole pixels, so
        // it inks exactly the same wherever it is.
        EXPECT_EQ(ink("  " + glyph + "  "), alone);
    }
}

TEST_F(LineFontTest, KeepsTheFontsKerningPairs) {
    // Each pair set unkerned: the first glyph's advance (as it sets before an H, which the font
    // does not kern) and then the second glyph's box.
    for (const std::string pair : {"AV", "To", "LT", "Yo", "VA"}) {
        const std::string a = pair.substr(0, 1), b = pair.substr(1);
        SCOPED_TRACE(pair);
        EXPECT_LT(width(pair), width(a + "H") - width("H") + width(b));
    }
}

TEST_F(LineFontTest, MalformedTextSetsAsTheReplacementCharacter) {
    auto between = [](const std::string& s) { return "a" + s + "b"; };
    const int replacement = width(between("\xEF\xBF\xBD"));
    // A stray byte, a sequence cut short, an overlong form, a surrogate, a code point past
    // Unicode's last: one replacement each, and what follows reads on.
    for (const std::string bad :
         {"\xFF", "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        SCOPED_TRACE(testing::PrintToString(bad));
        EXPECT_EQ(width(between(bad)), replacement);
    }
    // Byte order marks take no room.
    EXPECT_EQ(width(std::string("\xEF\xBB\xBF") + "ab"), width("ab"));
}

TEST(LineFont, RefusesWhatIsNotAFontWithAReason) {
    sdl::FontLibrary lib;
    const std::string garbage(512, '\x42');
    struct Case {
        std::string_view bytes;
        int px;
    } cases[] = {{"", 16}, {garbage, 16}, {embedded_asset("fonts/default.otf"), 0}};
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(sdl::LineFont::open(lib, c.bytes, c.px, error), nullptr);
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace gx::test

/*
 * Measures and draws single lines of UTF-8 text with FreeType. Opening a font sets a scalable face
 * to a pixel size and takes its ascent, height and kerning flag from it. Measuring and rendering
 * run the same layout pass, which decodes the text, fetches each glyph through a cache and places
 * it on whole pixels, so the size one gives is the box the other fills. The first fetch of a glyph
 * copies its metrics and coverage out of FreeType. Each font owns its face, so it must be
 * destroyed before the library object it was opened with.
 */
#include "runtime/sdl/line_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <unordered_map>

namespace gx::sdl {

namespace {

// Works in 26.6 fixed point, 64 units to a pixel. The mask clears the fraction before dividing, so
// negatives go down too: -65 becomes -128, then -2, where a plain division would give -1.
int floor_px(FT_Pos v) {
    return static_cast<int>((v & -64) / 64);
}
// Rounds towards positive infinity: 65 gives 2, 64 stays 1 and -65 gives -1.
int ceil_px(FT_Pos v) {
    return static_cast<int>(((v + 63) & -64) / 64);
}

// The next code point of `s` from `i`; a malformed sequence reads as U+FFFD.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    constexpr char32_t kBad = 0xFFFD;
    // Needs `i` inside the string. At least this byte is always consumed, so a caller's loop ends
    // even on malformed text.
    const auto b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80) return b0;
    int more = 0;
    char32_t c = 0, least = 0;
    if ((b0 & 0xE0) == 0xC0) {
        more = 1;
        c = b0 & 0x1F;
        least = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        more = 2;
        c = b0 & 0x0F;
        least = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        more = 3;
        c = b0 & 0x07;
        least = 0x10000;
    } else {
        return kBad;
    }
    for (int k = 0; k < more; ++k) {
        // The offending byte is left unread and starts the next code point: 0xE2 followed by 'A'
        // gives U+FFFD, then 'A'.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return kBad;
        c = c << 6 | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    // Refuses overlong forms (0xC0 0x80 would decode to 0, below its least of 0x80), values past
    // Unicode's end and surrogates.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kBad;
    return c;
}

}  // namespace

struct LineFont::Impl {
    struct Glyph {
        // `loaded` means tried: it is set on failure too, so a bad glyph is not loaded again for
        // every line.
        bool loaded = false, failed = false;
        // The box FreeType's metrics give, for measuring.
        int box_left = 0, box_top = 0, box_w = 0, box_rows = 0;
        FT_Pos advance = 0, lsb_delta = 0, rsb_delta = 0;  // 26.6
        // The coverage as rendered, and where it sits against the pen.
        int left = 0, top = 0, w = 0, rows = 0;
        std::vector<std::uint8_t> coverage;
    };
    struct Placed {
        const Glyph* glyph;  // in `glyphs`, whose elements stay put
        FT_Pos x;            // 26.6, whole pixels
    };
    struct Layout {
        std::vector<Placed> glyphs;
        int w = 0, h = 0, xstart = 0, ystart = 0;
    };

    explicit Impl(FT_Face f) : face(f) {}
    ~Impl() { FT_Done_Face(face); }
    Glyph* glyph(FT_UInt index);
    void lay_out(std::string_view utf8, Layout& out);

    FT_Face face;
    int ascent = 0, height = 0;
    bool kerning = false;
    std::unordered_map<FT_UInt, Glyph> glyphs;
};

FontLibrary::FontLibrary() {
    // A null handle records the failure; the bool conversion, `open` and the destructor all go by
    // it.
    if (FT_Init_FreeType(&lib_) != 0) lib_ = nullptr;
}

FontLibrary::~FontLibrary() {
    if (lib_) FT_Done_FreeType(lib_);
}

std::unique_ptr<LineFont> LineFont::open(const FontLibrary& lib, std::string_view bytes, int px,
                                         std::string& error) {
    if (!lib) {
        error = "FreeType did not start";
        return nullptr;
    }
    if (bytes.empty() || px <= 0) {
        error = bytes.empty() ? "no font data" : "no font size";
        return nullptr;
    }
    FT_Face face = nullptr;
    FT_Error e = FT_New_Memory_Face(lib.get(), reinterpret_cast<const FT_Byte*>(bytes.data()),
                                    static_cast<FT_Long>(bytes.size()), 0, &face);
    if (e != 0) {
        error = "FreeType cannot read the font (error " + std::to_string(e) + ")";
        return nullptr;
    }
    // With no resolution given FreeType assumes 72 dpi, where a point is a pixel; the zero width
    // follows the height. Nothing owns the face yet, so a failure here must free it by hand.
    if (!FT_IS_SCALABLE(face) || FT_Set_Char_Size(face, 0, FT_F26Dot6(px) * 64, 0, 0) != 0) {
        FT_Done_Face(face);
        error = "the font cannot be set at " + std::to_string(px) + " px";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>(face);
    const FT_Fixed scale = face->size->metrics.y_scale;
    impl->ascent = ceil_px(FT_MulFix(face->ascender, scale));
    // The descender is negative below the baseline, so this adds the two parts and rounds once:
    // 10.3 and 2.3 pixels make 13, not 11 + 3.
    impl->height = ceil_px(FT_MulFix(face->ascender - face->descender, scale));
    impl->kerning = FT_HAS_KERNING(face);
    return std::unique_ptr<LineFont>(new LineFont(std::move(impl)));
}

LineFont::LineFont(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LineFont::~LineFont() = default;

int LineFont::ascent() const {
    return impl_->ascent;
}

int LineFont::height() const {
    return impl_->height;
}

// Loaded, measured and rendered once: a glyph measured for a layout is drawn soon after.
LineFont::Impl::Glyph* LineFont::Impl::glyph(FT_UInt index) {
    Glyph& g = glyphs[index];
    if (g.loaded) return g.failed ? nullptr : &g;
    g.loaded = true;
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0) {
        g.failed = true;
        return nullptr;
    }
    // The face has a single slot, which the next load overwrites, so whatever is kept must be
    // copied into the cache.
    FT_GlyphSlot slot = face->glyph;
    // An outline has no bitmap yet: its box comes from the metrics, in whole pixels.
    g.box_left = slot->bitmap_left;
    g.box_top = slot->bitmap_top;
    g.box_rows = static_cast<int>(slot->bitmap.rows);
    g.box_w = static_cast<int>(slot->bitmap.width);
    if (g.box_left == 0 && g.box_top == 0 && g.box_rows == 0 && g.box_w == 0) {
        const FT_Glyph_Metrics& m = slot->metrics;
        // The box widens to whole pixels: a bearing of 32 and a width of 640 span 0 to 672, so 0
        // to 11 pixels.
        const int minx = floor_px(m.horiBearingX), maxx = ceil_px(m.horiBearingX + m.width);
        const int maxy = floor_px(m.horiBearingY), miny = maxy - ceil_px(m.height);
        g.box_left = minx;
        g.box_top = maxy;
        g.box_rows = maxy - miny;
        g.box_w = maxx - minx;
    }
    g.advance = slot->metrics.horiAdvance;
    g.lsb_delta = slot->lsb_delta;
    g.rsb_delta = slot->rsb_delta;
    // A glyph that will not render takes its room and inks nothing. The game's font is an
    // outline font; coverage of any other kind is not set.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return &g;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return &g;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.w = static_cast<int>(bm.width);
    g.rows = static_cast<int>(bm.rows);
    g.coverage.resize(std::size_t(g.w) * std::size_t(g.rows));
    for (int y = 0; y < g.rows; ++y) {
        // Rows in FreeType's bitmap may be padded, so they are stepped by pitch and packed here to
        // exactly `w` bytes.
        const unsigned char* row = bm.buffer + std::ptrdiff_t(y) * bm.pitch;
        std::copy(row, row + g.w, g.coverage.begin() + std::ptrdiff_t(y) * g.w);
    }
    return &g;
}

void LineFont::Impl::lay_out(std::string_view utf8, Layout& out) {
    out = Layout{};
    // Starting from the font's height gives an empty line its full height, with no width.
    int minx = 0, maxx = 0, miny = 0, maxy = height;
    FT_Pos x = 0, prev_advance = 0, prev_rsb = 0;
    FT_UInt prev_index = 0;
    bool first = true;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = next_code_point(utf8, i);
        if (c == 0xFEFF || c == 0xFFFE) continue;  // byte order marks take no room
        const FT_UInt index = FT_Get_Char_Index(face, c);
        const Glyph* g = glyph(index);
        // Skipped before the pen moves: the previous glyph's advance stays pending, and kerning
        // pairs that glyph with the next usable one.
        if (!g) continue;
        x += prev_advance;
        prev_advance = g->advance;
        if (kerning) {
            // Index 0 is the font's missing glyph, which has no pairs.
            if (prev_index && index) {
                FT_Vector delta{};
                FT_Get_Kerning(face, prev_index, index, FT_KERNING_UNFITTED, &delta);
                x += delta.x;
            }
            prev_index = index;
        }
        // Hinting moved the side bearings: a pixel in or out where the two between glyphs add
        // up to more than half of one, then whole pixels.
        if (!first) {
            // With a previous delta of 20 and a left one of -20 the sum is 40, so the glyph moves
            // one pixel left.
            if (prev_rsb - g->lsb_delta > 32)
                x -= 64;
            else if (prev_rsb - g->lsb_delta < -31)
                x += 64;
        }
        first = false;
        prev_rsb = g->rsb_delta;
        // Rounds to the nearest pixel, 650 to 640, and the next glyph carries on from the rounded
        // place.
        x = (x + 32) & -64;
        out.glyphs.push_back({g, x});
        const int left = floor_px(x) + g->box_left, top = ascent - g->box_top;
        minx = std::min(minx, left);
        maxx = std::max(maxx, left + g->box_w);
        miny = std::min(miny, top);
        maxy = std::max(maxy, top + g->box_rows);
    }
    // A line of spaces still takes its advances.
    maxx = std::max(maxx, floor_px(x + prev_advance));
    out.w = maxx - minx;
    out.h = maxy - miny;
    // Shifts the line right by what reaches left of the pen's start: extents of -2 to 30 give a
    // width of 32 and a start of 2.
    out.xstart = minx < 0 ? -minx : 0;
    out.ystart = miny < 0 ? -miny : 0;
}

LineFont::Size LineFont::measure(std::string_view utf8) {
    Impl::Layout lay;
    impl_->lay_out(utf8, lay);
    return {lay.w, lay.h};
}

std::vector<std::uint32_t> LineFont::render(std::string_view utf8, Size& size) {
    Impl::Layout lay;
    impl_->lay_out(utf8, lay);
    size = {lay.w, lay.h};
    std::vector<std::uint32_t> px;
    if (lay.w <= 0 || lay.h <= 0) return px;
    // White with zero alpha, so or-ing coverage into the top byte sets only the alpha: 0x80 gives
    // 0x80FFFFFF.
    px.assign(std::size_t(lay.w) * std::size_t(lay.h), 0x00FFFFFFu);
    for (const Impl::Placed& p : lay.glyphs) {
        const Impl::Glyph* g = p.glyph;
        if (g->w == 0 || g->rows == 0) continue;
        // Placed by the rendered bitmap's own offsets, which can differ from the measured box.
        const int x0 = lay.xstart + floor_px(p.x) + g->left;
        const int y0 = lay.ystart + impl_->ascent - g->top;
        // Clipped to the line's box; where glyphs overlap, their coverage is or-ed.
        for (int y = std::max(0, -y0); y < g->rows && y0 + y < lay.h; ++y) {
            const std::uint8_t* src = g->coverage.data() + std::ptrdiff_t(y) * g->w;
            std::uint32_t* dst = px.data() + std::ptrdiff_t(y0 + y) * lay.w;
            for (int x = std::max(0, -x0); x < g->w && x0 + x < lay.w; ++x)
                dst[x0 + x] |= std::uint32_t(src[x]) << 24;
        }
    }
    return px;
}

}  // namespace gx::sdl

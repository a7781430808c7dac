// The text sprite format: errors point at the file and line, and each frame op does what the art
// relies on.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/art/sprite_loader.h"

namespace {

// Runs small sprite texts through the loader and checks either the message it gives or the pixels,
// sizes and masks it builds. Most tests go through load, which wraps one text as a file called
// t.txt, reads it against this palette and hands back a Loaded with the outcome, the message and
// the registry. The tables of cases cover bad sprite text, bad palettes and single frame ops,
// while the tests between them work out scaling, masks, timelines and copying by hand. The last
// test leaves the fixtures aside and asks for the shared registry of the real art from two
// threads.
constexpr std::string_view kPalette =
    "; test palette\n"
    "# 000000 ink\n"
    "a ff0000 red\n"
    "b 00ff00 green\n"
    "* ffffff light glow\n";

// Pixels hold alpha in the top byte and red in the lowest, the reverse of the palette's hex order:
// ff0000 in the text comes out as 0xff0000ff. A clear pixel is plain 0, so even black ink differs
// from it by its alpha.
constexpr std::uint32_t kInk = 0xff000000u, kRed = 0xff0000ffu, kGreen = 0xff00ff00u;

// Keeps the registry beside the outcome so that sprites stay alive while a test looks at them. get
// passes the result of find straight on, so a test asserts ok before it asks for a name.
struct Loaded {
    bool ok = false;
    std::string error;
    gx::SpriteRegistry reg;
    const gx::Sprite& get(std::string_view name) const { return reg.get(reg.find(name)); }
};

// The fixed name t.txt is what the expected messages start with; palette faults are reported under
// palette.txt instead. The span covers one EmbeddedFile on this function's stack, which is gone by
// the time the registry is returned.
Loaded load(std::string_view text, std::string_view palette = kPalette) {
    Loaded out;
    gx::EmbeddedFile file{"t.txt", text};
    out.ok = gx::load_sprites_from(out.reg, palette, std::span(&file, 1), out.error);
    return out;
}

// Coordinates are in the finished picture, after scale and outline, so at scale 3 one art pixel
// answers to nine positions. The frame index is not checked here and must lie within the sprite's
// frames.
std::uint32_t px(const gx::Sprite& s, int frame, int x, int y) {
    return s.frames[static_cast<std::size_t>(frame)].pixels().at(x, y);
}

// The first field doubles as the test's name, so it has to be unique within its table and made of
// letters, digits and underscores.
struct ErrorCase {
    const char* what;
    const char* text;
    const char* error;  // expected to appear in the message
};

class LoaderErrors : public testing::TestWithParam<ErrorCase> {};

// The message is searched for the expected text rather than compared whole, so a case may leave
// out what follows the cause.
TEST_P(LoaderErrors, NamesFileLineAndCause) {
    Loaded r = load(GetParam().text);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(GetParam().error), std::string::npos) << r.error;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, LoaderErrors,
    testing::Values(
        ErrorCase{"unknown_char", "part p\n  |aa|\n  |aZ|\n", "t.txt:3: unknown palette char 'Z'"},
        ErrorCase{"ragged_rows", "part p\n|aaa|\n|aaa|\n|aa|\n",
                  "t.txt:4: ragged rows in part 'p'"},
        ErrorCase{"row_outside_part", "sprite S\n|aa|\n", "t.txt:2: pixel row outside a part"},
        ErrorCase{"part_without_rows", "part p\nsprite S\n", "t.txt:1: part 'p' has no rows"},
        ErrorCase{"unknown_op", "part p\n|a|\nsprite S\nbase p\nframe wobble 1\n",
                  "t.txt:5: unknown frame op 'wobble'"},
        ErrorCase{"op_arity", "part p\n|a|\nsprite S\nbase p\nframe shift 1\n",
                  "t.txt:5: wrong number of arguments to frame op 'shift'"},
        ErrorCase{"op_number", "part p\n|a|\nsprite S\nbase p\nframe shift 1 x\n",
                  "t.txt:5: bad number 'x'"},
        ErrorCase{"unknown_part", "part p\n|a|\nsprite S\nbase p\nframe put q 0 0\n",
                  "t.txt:5: unknown part 'q'"},
        ErrorCase{"unknown_base", "sprite S\nbase q\nframe\n", "t.txt:2: unknown part 'q'"},
        ErrorCase{"moving_value_in_frame", "part p\n|a|\nsprite S\nbase p\nframe shift 0>3 0\n",
                  "t.txt:5: moving value '0>3' needs a timeline range"},
        ErrorCase{"range_past_timeline",
                  "part p\n|a|\nsprite S\nbase p\ntimeline 4\nkeep 2..4 shift 1 0\n",
                  "t.txt:6: bad frame range '2..4' for a timeline of 4 frames"},
        ErrorCase{"track_without_timeline", "part p\n|a|\nsprite S\nbase p\nkeep 0 shift 1 0\n",
                  "t.txt:5: 'keep' outside a timeline"},
        ErrorCase{"ragged_row_op", "part p\n|aa|\nsprite S\nbase p\nframe row 0 |aaa|\n",
                  "t.txt:5: ragged row: 3 pixels on a canvas 2 wide"},
        ErrorCase{"bad_pair", "part p\n|a|\nsprite S\nbase p\nframe swap ab\n",
                  "t.txt:5: bad colour pair 'ab'"},
        ErrorCase{"no_frames", "part p\n|a|\nsprite S\nbase p\n",
                  "t.txt:3: sprite 'S' has no frames"},
        ErrorCase{"no_size", "sprite S\nframe\n", "t.txt:1: sprite 'S' needs a size or a base"},
        ErrorCase{"twice", "part p\n|a|\nsprite S\nbase p\nframe\nsprite S\n",
                  "t.txt:6: sprite 'S' defined twice"},
        ErrorCase{"part_twice", "part p\n|a|\npart p\n|a|\n",
                  "t.txt:3: part 'p' is already defined"},
        ErrorCase{"outside_sprite", "scale 2\n", "t.txt:1: 'scale' outside a sprite"},
        ErrorCase{"bad_scale", "sprite S\nscale 0\n", "t.txt:2: scale must be a whole number"},
        ErrorCase{"unknown_directive", "sprite S\nwiggle\n", "t.txt:2: unknown directive 'wiggle'"},
        ErrorCase{"bad_mask", "sprite S\nmask blob\n", "t.txt:2: unknown mask mode 'blob'"},
        ErrorCase{"mask_box_outside", "part p\n|a|\nsprite S\nbase p\nmask box 0 0 3 3\nframe\n",
                  "t.txt:3: mask box lies outside the sprite"},
        ErrorCase{"like_unknown", "sprite S\nlike T\n", "t.txt:2: like: no earlier sprite 'T'"}),
    [](const auto& info) { return std::string(info.param.what); });

struct PaletteCase {
    const char* what;
    const char* text;
    const char* error;
};

class PaletteErrors : public testing::TestWithParam<PaletteCase> {};

// The case's text goes in as the palette here, not as the sprite file, so the failure has to come
// from reading the colours.
TEST_P(PaletteErrors, NamesLineAndCause) {
    Loaded r = load("", GetParam().text);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(GetParam().error), std::string::npos) << r.error;
}

// The dot is refused as a name because art rows use it for a clear pixel. A palette holding
// nothing but a comment has no line to blame, so its message gives none.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, PaletteErrors,
    testing::Values(PaletteCase{"bad_hex", "a ff00zz red\n", "palette.txt:1: bad colour 'ff00zz'"},
                    PaletteCase{"reserved", "a ff0000 red\n. 00ff00 dot\n",
                                "palette.txt:2: '.' cannot name a colour"},
                    PaletteCase{"twice", "a ff0000 red\na 00ff00 green\n",
                                "palette.txt:2: colour 'a' defined twice"},
                    PaletteCase{"flag", "a ff0000 red shiny\n", "palette.txt:1: unknown flag"},
                    PaletteCase{"empty", "; nothing\n", "the palette is empty"}),
    [](const auto& info) { return std::string(info.param.what); });

// Compares the whole message, since both names matter: the file read second gets the blame with
// its line, and the earlier one is named as the place of the first definition.
TEST(SpriteLoader, ADuplicateAcrossFilesNamesBothFiles) {
    gx::EmbeddedFile files[] = {{"one.txt", "part p\n|a|\nsprite S\nbase p\nframe\n"},
                                {"two.txt", "sprite S\nsize 1 1\nframe\n"}};
    gx::SpriteRegistry reg;
    std::string error;
    EXPECT_FALSE(gx::load_sprites_from(reg, kPalette, files, error));
    EXPECT_EQ(error, "two.txt:1: sprite 'S' is already defined in one.txt");
}

// Part p exists only in the first file and the sprite only in the second, so the base is found
// only if parts outlive the file that defined them. The width of 2 is that of the row |ab|.
TEST(SpriteLoader, PartsAreSharedBetweenFiles) {
    gx::EmbeddedFile files[] = {{"one.txt", "part p\n|ab|\n"},
                                {"two.txt", "sprite S\nbase p\nframe\n"}};
    gx::SpriteRegistry reg;
    std::string error;
    ASSERT_TRUE(gx::load_sprites_from(reg, kPalette, files, error)) << error;
    EXPECT_EQ(reg.get(reg.find("S")).width, 2);
}

TEST(SpriteLoader, ScaleOutlineAndOriginKeywords) {
    Loaded r = load(
        "part p\n|ab|\n|ab|\n|ab|\n"
        "sprite S\nscale 3\noutline #\norigin center bottom\nbase p\nframe\n");
    ASSERT_TRUE(r.ok) << r.error;
    const gx::Sprite& s = r.get("S");
    // 2x3 art pixels plus a one-pixel outline all round, each 3x3 world px.
    EXPECT_EQ(s.width, 12);
    EXPECT_EQ(s.height, 15);
    // The origin counts from the outlined picture's corner: one outline pixel plus half of the two
    // art pixels makes 2, times 3 is 6.
    EXPECT_DOUBLE_EQ(s.xorig, 6);
    EXPECT_DOUBLE_EQ(s.yorig, 12);  // the canvas bottom: the outline hangs below it
    EXPECT_EQ(px(s, 0, 0, 0), 0u);  // the outline skips the diagonal corners
    EXPECT_EQ(px(s, 0, 3, 0), kInk);
    EXPECT_EQ(px(s, 0, 3, 3), kRed);
    // Dividing by 3 gives cell 2,3; taking off the outline leaves art pixel 1,2, the b of the last
    // row. One step down, y 12 falls in cell 4, which is the outline's bottom row.
    EXPECT_EQ(px(s, 0, 8, 11), kGreen);
    EXPECT_EQ(px(s, 0, 8, 12), kInk);
}

TEST(SpriteLoader, PreciseMaskCoversTheFillButNotTheOutline) {
    Loaded r = load("part p\n|a*|\nsprite S\nscale 2\noutline #\nbase p\nframe\n");
    ASSERT_TRUE(r.ok) << r.error;
    const gx::Mask& m = r.get("S").mask(0);
    ASSERT_TRUE(m.precise);
    EXPECT_EQ(m.w, 8);
    EXPECT_EQ(m.h, 6);
    // Mask bounds are inclusive and in scaled pixels. With the outline the art is 4 by 3 cells at
    // scale 2: columns 0-1 are outline, 2-3 the red pixel, 4-5 the light one, so only 2 to 3 is
    // solid.
    EXPECT_EQ(m.x1, 2);
    EXPECT_EQ(m.x2, 3);
    EXPECT_EQ(m.y1, 2);
    EXPECT_EQ(m.y2, 3);
    EXPECT_TRUE(m.solid_at(2, 2));
    EXPECT_FALSE(m.solid_at(4, 2));  // light is never solid
    EXPECT_FALSE(m.solid_at(0, 2));  // nor is the outline
}

TEST(SpriteLoader, ThinMaskDropsOnePixelSpikes) {
    Loaded r = load(
        "part p\n|aa....|\n|aaaaaa|\n|aa....|\n"
        "sprite S\nmask precise thin\nbase p\nframe\n");
    ASSERT_TRUE(r.ok) << r.error;
    const gx::Mask& m = r.get("S").mask(0);
    EXPECT_TRUE(m.solid_at(0, 1));
    EXPECT_TRUE(m.solid_at(1, 1));
    EXPECT_FALSE(m.solid_at(3, 1));  // the one-pixel tail no longer counts
    // The bounds follow the thinned shape; taken from the fill they would reach column 5.
    EXPECT_EQ(m.x2, 1);
}

TEST(SpriteLoader, FixedBoxMaskIsSharedByAllFrames) {
    Loaded r =
        load("part p\n|aa|\n|aa|\nsprite S\nscale 2\nmask box 0 1 1 1\nbase p\nframe\nframe\n");
    ASSERT_TRUE(r.ok) << r.error;
    const gx::Sprite& s = r.get("S");
    // A fixed box gives one mask for the two frames, so the number of masks need not match the
    // number of frames.
    ASSERT_EQ(s.masks.size(), 1u);
    EXPECT_FALSE(s.masks[0].precise);
    // The box is given as inclusive corners in art pixels. Row 1 at scale 2 covers 1*2 = 2 up to
    // (1+1)*2-1 = 3, and columns 0 to 1 cover 0 to 3.
    EXPECT_EQ(s.masks[0].y1, 2);
    EXPECT_EQ(s.masks[0].y2, 3);
    EXPECT_EQ(s.masks[0].x2, 3);
}

struct OpCase {
    const char* what;
    const char* frame;      // the frame line applied to base |ab.| / |...|
    const char* expect[2];  // the resulting art rows
};

class FrameOps : public testing::TestWithParam<OpCase> {};

// Part q is there for the put cases. The sprite has neither scale nor outline, so positions read
// by px are art pixels, and the loops match the base's 3 by 2 canvas.
TEST_P(FrameOps, TransformTheBase) {
    std::string text = "part p\n|ab.|\n|...|\npart q\n|b|\nsprite S\nbase p\n";
    text += GetParam().frame;
    text += "\n";
    Loaded r = load(text);
    ASSERT_TRUE(r.ok) << r.error;
    const gx::Sprite& s = r.get("S");
    for (int y = 0; y < 2; ++y) {
        std::string row;
        for (int x = 0; x < 3; ++x) {
            std::uint32_t c = px(s, 0, x, y);
            // Turns pixels back into the letters of the art, so a failure prints as a readable
            // row. A colour that is neither red nor green becomes '?', which no expected row
            // contains.
            row += c == 0 ? '.' : c == kRed ? 'a' : c == kGreen ? 'b' : '?';
        }
        EXPECT_EQ(row, GetParam().expect[y]) << "row " << y;
    }
}

// A swap with several pairs looks at the old colour once: ab becomes ba, where applying the pairs
// one after another would give aa. Ops parted by commas do run in order. Rectangles are x, y,
// width, height, then the shift for move: in move_reaching_off, -5 -5 7 6 covers columns up to 1
// and rows up to 0, so exactly the ab lands one right and one down.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameOps,
    testing::Values(OpCase{"plain", "frame", {"ab.", "..."}},
                    OpCase{"shift", "frame shift 1 1", {"...", ".ab"}},
                    OpCase{"rows", "frame rows 0 0 1", {".ab", "..."}},
                    OpCase{"cols", "frame cols 1 1 1", {"a..", ".b."}},
                    OpCase{"move", "frame move 0 0 1 1 2 1", {".b.", "..a"}},
                    OpCase{"erase", "frame erase 1 0 2 2", {"a..", "..."}},
                    OpCase{"row", "frame row 1 |b.a|", {"ab.", "b.a"}},
                    OpCase{"swap", "frame swap a>b b>a", {"ba.", "..."}},
                    OpCase{"flip_x", "frame flip x", {".ba", "..."}},
                    OpCase{"flip_y", "frame flip y", {"...", "ab."}},
                    OpCase{"clear_put", "frame clear, put q 2 1", {"...", "..b"}},
                    OpCase{"put_recoloured", "frame put q 2 0 b>a", {"aba", "..."}},
                    OpCase{"put_flipped", "frame clear, put p 0 0 flipx", {".ba", "..."}},
                    OpCase{"drop", "frame drop", {"...", "ab."}},
                    OpCase{"glint", "frame glint 1 1 b>a a>b", {"aa.", "..."}},
                    OpCase{"ops_in_order", "frame shift 1 0, swap a>b", {".bb", "..."}},
                    // Rectangles reaching off the canvas act on the part that is on it; a
                    // negative size holds nothing (the fuzzer's find: it used to ask for a
                    // canvas of 2^64 pixels).
                    OpCase{"move_reaching_off", "frame move -5 -5 7 6 1 1", {"...", ".ab"}},
                    OpCase{"move_negative_size", "frame move 0 0 -4 -6 1 1", {"ab.", "..."}},
                    OpCase{"move_far_away", "frame move 0 0 3 2 1e300 0", {"...", "..."}},
                    OpCase{"rows_backwards", "frame rows 1 0 1", {"ab.", "..."}},
                    OpCase{"erase_huge", "frame erase -1e6 -1e6 3e6 3e6", {"...", "..."}},
                    OpCase{"rotate_far_centre", "frame rotate 90 1e300 -1e300", {"...", "..."}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(SpriteLoader, QuarterTurnsAreExact) {
    // An L shape turned a quarter counter-clockwise on a square canvas.
    Loaded r = load("part p\n|a..|\n|a..|\n|aab|\nsprite S\nbase p\nframe rotate 90\n");
    ASSERT_TRUE(r.ok) << r.error;
    // A pixel at x,y goes to y,2-x: the b at 2,2 ends up at 2,0, and the upright on the left
    // becomes the bottom row.
    const char* want[] = {"..b", "..a", "aaa"};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint32_t c = px(r.get("S"), 0, x, y);
            char got = c == 0 ? '.' : c == kRed ? 'a' : 'b';
            EXPECT_EQ(got, want[y][x]) << x << "," << y;
        }
}

// The moving value 0>4 over frames 0..4 gives x equal to the frame number. The swap under only
// applies in frames 1 and 2 and leaves no trace in 3 and 4, whereas keep goes on drawing.
TEST(SpriteLoader, TimelinesInterpolateKeepAndOnly) {
    Loaded r = load(
        "part q\n|a|\nsprite S\nsize 5 1\ntimeline 5\n"
        "keep 0..4 put q 0>4 0\n"
        "only 1..2 swap a>b\n");
    ASSERT_TRUE(r.ok) << r.error;
    const gx::Sprite& s = r.get("S");
    ASSERT_EQ(s.frame_count(), 5);
    for (int f = 0; f < 5; ++f) {
        for (int x = 0; x < 5; ++x) {
            std::uint32_t want = x != f ? 0u : (f == 1 || f == 2) ? kGreen : kRed;
            EXPECT_EQ(px(s, f, x, 0), want) << "frame " << f << " x " << x;
        }
    }
}

// The value starts and ends at row 5, the lowest of six, and ~-4 bends the way between upwards,
// since y grows downwards. Frames 4 and 5 lie past the range and show whether its last value is
// held.
TEST(SpriteLoader, KeepHoldsTheFinalValueAndHopsReturnToTheLine) {
    Loaded r = load(
        "part q\n|a|\nsprite S\nsize 1 6\ntimeline 6\n"
        "keep 0..3 put q 0 5>5~-4\n");
    ASSERT_TRUE(r.ok) << r.error;
    // Finds the topmost row with a pixel in it; -1 means a blank frame, so a sprite that vanished
    // after its range would not pass for one resting on row 5.
    auto row_of = [&](int f) {
        for (int y = 0; y < 6; ++y)
            if (px(r.get("S"), f, 0, y) != 0) return y;
        return -1;
    };
    EXPECT_EQ(row_of(0), 5);
    EXPECT_LT(row_of(1), 5);  // in the air
    EXPECT_EQ(row_of(3), 5);
    EXPECT_EQ(row_of(5), 5);  // held after the range
}

TEST(SpriteLoader, LikeCopiesFramesAndEachRecolours) {
    Loaded r = load(
        "part p\n|ab|\nsprite S\nbase p\nframe\nframe shift 1 0\n"
        "sprite T\nlike S\neach swap a>b\n");
    ASSERT_TRUE(r.ok) << r.error;
    const gx::Sprite& t = r.get("T");
    ASSERT_EQ(t.frame_count(), 2);
    EXPECT_EQ(px(t, 0, 0, 0), kGreen);
    // The second frame was shifted right by one, so the former a is looked for at x 1. The check
    // on S after it shows that recolouring the copy left the source as it was.
    EXPECT_EQ(px(t, 1, 1, 0), kGreen);
    EXPECT_EQ(px(r.get("S"), 0, 0, 0), kRed);
}

TEST(SharedSprites, LoadsOnceForEveryThread) {
    std::shared_ptr<const gx::SpriteRegistry> a, b;
    // Each thread writes only its own pointer, and both are read after the joins, so the test
    // needs no lock of its own.
    std::thread t1([&] { a = gx::shared_sprites(); });
    std::thread t2([&] { b = gx::shared_sprites(); });
    t1.join();
    t2.join();
    ASSERT_TRUE(a);
    // Comparing shared pointers compares addresses, so this asks for the very same registry and
    // not merely an equal one.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, gx::shared_sprites());
    EXPECT_GE(a->find("S_Stand"), 0);
}

}  // namespace

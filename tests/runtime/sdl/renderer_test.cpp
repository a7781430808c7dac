// The renderer on the software canvas: where things land, how they blend, how text sits.
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/sdl/canvas.h"
#include "runtime/sdl/render_helpers.h"
#include "runtime/sdl/renderer.h"
#include "support/temp_dir.h"

namespace gx {
// It has to live in gx, beside Rgb, for the test library to find it by argument lookup when a
// comparison fails. The channels are widened to int because a byte would be streamed as a
// character; red prints as (255, 0, 0).
inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}
}  // namespace gx

namespace gx::test {
namespace {

using sdl::kLinePitch;
using sdl::SoftwareCanvas;

// Unlike the black of the letterbox bars and unlike the colours of the test sprites, so a probe
// can tell empty view, bar and sprite apart.
constexpr Rgb kBg{10, 20, 30};
// Indices into test_sprites(), in the order it adds them; reordering that registry means
// renumbering here.
constexpr int kQuad = 0, kQuadMid = 1, kWhiteSprite = 2, kTwo = 3;

// At the default scale of 4 a quad covers 8 x 8 pixels, four to a cell, which leaves room to probe
// inside a cell without touching its edge.
SpriteCmd sprite_at(int sprite, double x, double y, double scale = 4) {
    SpriteCmd c;
    c.sprite = sprite;
    c.x = x;
    c.y = y;
    c.xscale = c.yscale = scale;
    return c;
}

// The byte channels are promoted to int before the subtraction, so a difference may go below zero
// without wrapping round.
bool near(Rgb a, Rgb b, int tol) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// ---- placement -------------------------------------------------------------------------------

struct Probe {
    // A position in output pixels on the canvas, after view, port and letterbox have been applied,
    // not a position in the world.
    int x, y;
    Rgb want;
};

// The canvas size is the output's and the port size is what the list asks for. Where the two
// differ in shape the picture is fitted into the canvas and bars fill the rest; where they differ
// only in size it is scaled.
struct PlacementCase {
    const char* name;
    int canvas_w, canvas_h;
    double port_w, port_h;
    ViewRect view;
    SpriteCmd cmd;
    std::vector<Probe> probes;
};

// Works on a copy, so cases can be nested in one expression. A negative scale mirrors about the
// origin, and a positive angle turns counter-clockwise, in degrees.
SpriteCmd with(SpriteCmd c, double xs, double ys, double angle = 0) {
    c.xscale = xs;
    c.yscale = ys;
    c.angle = angle;
    return c;
}

// Moves the command from world coordinates to port coordinates, where the view's offset, zoom and
// angle no longer count.
SpriteCmd gui(SpriteCmd c) {
    c.layer = Layer::gui;
    return c;
}

// The quad's four cells around (50, 50), clockwise from the top-left, then two probes off it.
std::vector<Probe> around(Rgb tl, Rgb tr, Rgb br, Rgb bl, int cx = 50, int cy = 50) {
    // For an 8 x 8 quad centred at 50, which covers 46 to 53, the cells are probed at 48 and 51
    // and the background at 44 and 55. Cases that zoom by 2 halve the sprite's scale to keep this
    // size on screen, so the same probes serve them.
    return {{cx - 2, cy - 2, tl}, {cx + 1, cy - 2, tr}, {cx + 1, cy + 1, br},
            {cx - 2, cy + 1, bl}, {cx - 6, cy, kBg},    {cx + 5, cy, kBg}};
}

// The list is a static inside the function, so it is built once, at the first call, and the
// reference handed out stays valid for the rest of the run.
const std::vector<PlacementCase>& placement_cases() {
    // Worked numbers for reading the cases: a 50 wide view from 25 on a 100 wide port zooms by 2,
    // so world x 30 lands at (30 - 25) * 2 = 10. A 100 x 100 port on a 200 x 100 canvas keeps
    // scale 1 and leaves bars 50 wide, so world x 0 lands at 50. On 400 x 200 the scale is 2 and
    // the bars are 100 wide.
    static const std::vector<PlacementCase> cases = {
        {"top_left_origin",
         100,
         100,
         100,
         100,
         view_rect(0, 0, 100, 100),
         sprite_at(kQuad, 20, 30),
         {{21, 31, kRed},
          {23, 33, kRed},
          {24, 31, kGreen},
          {21, 34, kBlue},
          {27, 37, kYellow},
          {19, 31, kBg},
          {28, 31, kBg},
          {21, 29, kBg},
          {21, 38, kBg}}},
        {"middle_origin", 100, 100, 100, 100, view_rect(0, 0, 100, 100),
         sprite_at(kQuadMid, 50, 50), around(kRed, kGreen, kYellow, kBlue)},
        {"scale_stretches_from_origin",
         100,
         100,
         100,
         100,
         view_rect(0, 0, 100, 100),
         with(sprite_at(kQuad, 10, 10), 10, 2),
         {{10, 10, kRed},
          {19, 11, kRed},
          {20, 10, kGreen},
          {29, 13, kYellow},
          {30, 10, kBg},
          {10, 14, kBg}}},
        {"negative_xscale_flips", 100, 100, 100, 100, view_rect(0, 0, 100, 100),
         with(sprite_at(kQuadMid, 50, 50), -4, 4), around(kGreen, kRed, kBlue, kYellow)},
        {"negative_yscale_flips", 100, 100, 100, 100, view_rect(0, 0, 100, 100),
         with(sprite_at(kQuadMid, 50, 50), 4, -4), around(kBlue, kYellow, kGreen, kRed)},
        {"flip_about_corner_origin",
         100,
         100,
         100,
         100,
         view_rect(0, 0, 100, 100),
         with(sprite_at(kQuad, 50, 50), -4, 4),
         // mirrored to the left of x = 50
         {{43, 51, kGreen}, {47, 51, kRed}, {48, 56, kBlue}, {51, 51, kBg}}},
        {"rotation_90_is_counter_clockwise", 100, 100, 100, 100, view_rect(0, 0, 100, 100),
         with(sprite_at(kQuadMid, 50, 50), 4, 4, 90), around(kGreen, kYellow, kBlue, kRed)},
        {"rotation_90_about_corner_origin",
         100,
         100,
         100,
         100,
         view_rect(0, 0, 100, 100),
         with(sprite_at(kQuad, 50, 50), 4, 4, 90),
         // x runs up from the origin, y runs right
         {{51, 48, kRed}, {51, 44, kGreen}, {55, 48, kBlue}, {51, 52, kBg}}},
        {"rotation_180", 100, 100, 100, 100, view_rect(0, 0, 100, 100),
         with(sprite_at(kQuadMid, 50, 50), 4, 4, 180), around(kYellow, kBlue, kRed, kGreen)},
        {"rotation_minus_90", 100, 100, 100, 100, view_rect(0, 0, 100, 100),
         with(sprite_at(kQuadMid, 50, 50), 4, 4, -90), around(kBlue, kRed, kGreen, kYellow)},
        {"view_offset", 100, 100, 100, 100, view_rect(20, 10, 100, 100),
         sprite_at(kQuadMid, 70, 60), around(kRed, kGreen, kYellow, kBlue)},
        {"view_zoom", 100, 100, 100, 100, view_rect(25, 25, 50, 50), sprite_at(kQuadMid, 50, 50, 2),
         around(kRed, kGreen, kYellow, kBlue)},
        {"view_zoom_moves_off_centre_points",
         100,
         100,
         100,
         100,
         view_rect(25, 25, 50, 50),
         sprite_at(kQuad, 30, 30, 1),
         {{11, 11, kRed}, {13, 11, kGreen}, {9, 11, kBg}, {14, 11, kBg}}},
        {"port_larger_than_view", 200, 200, 200, 200, view_rect(0, 0, 100, 100),
         sprite_at(kQuadMid, 50, 50, 2), around(kRed, kGreen, kYellow, kBlue, 100, 100)},
        {"view_angle_turns_the_world_clockwise", 100, 100, 100, 100, view_rect(0, 0, 100, 100, 90),
         sprite_at(kQuadMid, 50, 50), around(kBlue, kRed, kGreen, kYellow)},
        {"view_angle_about_the_view_centre", 100, 100, 100, 100, view_rect(0, 0, 100, 100, 90),
         sprite_at(kQuadMid, 70, 50), around(kBlue, kRed, kGreen, kYellow, 50, 70)},
        {"gui_ignores_the_view",
         100,
         100,
         100,
         100,
         view_rect(20, 10, 50, 50, 30),
         gui(sprite_at(kQuad, 20, 30)),
         {{21, 31, kRed}, {24, 31, kGreen}, {21, 34, kBlue}, {27, 37, kYellow}, {19, 31, kBg}}},
        {"gui_follows_the_port_scale",
         200,
         200,
         100,
         100,
         view_rect(20, 10, 50, 50),
         gui(sprite_at(kQuad, 20, 30)),
         {{41, 61, kRed}, {48, 61, kGreen}, {39, 61, kBg}, {41, 70, kBlue}}},
        {"letterbox_bars_left_and_right",
         200,
         100,
         100,
         100,
         view_rect(0, 0, 100, 100),
         sprite_at(kQuad, 0, 0),
         {{51, 1, kRed},
          {55, 1, kGreen},
          {49, 1, kBlack},
          {25, 50, kBlack},
          {175, 50, kBlack},
          {150, 50, kBlack},
          {149, 50, kBg},
          {100, 99, kBg}}},
        {"letterbox_bars_top_and_bottom",
         100,
         200,
         100,
         100,
         view_rect(0, 0, 100, 100),
         sprite_at(kQuad, 0, 0),
         {{1, 51, kRed}, {1, 49, kBlack}, {50, 25, kBlack}, {50, 175, kBlack}, {50, 149, kBg}}},
        {"letterbox_scales_uniformly", 400, 200, 100, 100, view_rect(0, 0, 100, 100),
         sprite_at(kQuadMid, 50, 50, 2), around(kRed, kGreen, kYellow, kBlue, 200, 100)},
        {"nothing_spills_onto_the_bars",
         200,
         100,
         100,
         100,
         view_rect(0, 0, 100, 100),
         sprite_at(kQuad, -2, 50),
         {{49, 51, kBlack}, {46, 51, kBlack}, {50, 51, kRed}, {53, 51, kGreen}}},
        {"flipped_sprites_are_clipped_cleanly_too",
         200,
         100,
         100,
         100,
         view_rect(0, 0, 100, 100),
         with(sprite_at(kQuad, 2, 50), -4, 4),
         // red mirrored onto -2..2, green onto -6..-2, behind the bar
         {{49, 51, kBlack}, {46, 51, kBlack}, {50, 51, kRed}, {51, 51, kRed}, {52, 51, kBg}}},
        {"clipped_at_both_ends_and_both_axes",
         100,
         100,
         100,
         100,
         view_rect(10, 10, 1, 1),
         sprite_at(kQuad, 9.5, 9.5, 1),
         // a world pixel is the whole port: each cell shows one quarter
         {{0, 0, kRed},
          {49, 49, kRed},
          {50, 0, kGreen},
          {99, 49, kGreen},
          {0, 50, kBlue},
          {49, 99, kBlue},
          {50, 50, kYellow},
          {99, 99, kYellow}}},
        {"desktop_port_fills_its_rounded_screenshot",
         518,
         922,
         518.4,
         921.6,
         view_rect(0, 0, 432, 768),
         sprite_at(kQuad, 1000, 1000),
         {{0, 0, kBg}, {517, 0, kBg}, {0, 921, kBg}, {517, 921, kBg}}},
    };
    return cases;
}

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, DrawsWhereExpected) {
    const PlacementCase& c = GetParam();
    SoftwareCanvas canvas(test_sprites(), c.canvas_w, c.canvas_h);
    ASSERT_TRUE(canvas.ok());
    // list_for writes the port size into its copy of the view, so the views in the table need not
    // carry one.
    DrawList list = list_for(c.port_w, c.port_h, c.view, kBg);
    list.cmds.push_back(c.cmd);
    canvas.draw(list);
    for (const Probe& p : c.probes)
        EXPECT_EQ(canvas.pixel(p.x, p.y), p.want) << "at (" << p.x << ", " << p.y << ")";
}

// The case's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Renderer, Placement, ::testing::ValuesIn(placement_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Renderer, FreeRotationPivotsOnTheOrigin) {
    // 30 degrees goes through SDL's rotated copy; each cell's centre must land where the
    // rotation puts it.
    SoftwareCanvas canvas(test_sprites(), 100, 100);
    // None of these is a multiple of 90, the turns the placement table already covers.
    for (double angle : {30.0, 135.0, -60.0}) {
        DrawList list = list_for(100, 100, view_rect(0, 0, 100, 100), kBg);
        // At scale 20 a cell is 20 pixels wide and its centre lies 10 from the pivot along both
        // axes, hence the offsets of 10 below; edges softened or rounded by the turn stay far from
        // the probes.
        SpriteCmd c = with(sprite_at(kQuadMid, 50, 50), 20, 20, angle);
        list.cmds.push_back(c);
        canvas.draw(list);
        double r = angle * std::numbers::pi / 180;
        struct Cell {
            double qx, qy;
            Rgb want;
        } cells[] = {{-10, -10, kRed}, {10, -10, kGreen}, {-10, 10, kBlue}, {10, 10, kYellow}};
        for (const Cell& cell : cells) {
            // A counter-clockwise turn with y pointing down, which is why the sine's signs are
            // swapped from the textbook form. At 30 degrees the red centre (-10, -10) goes to x =
            // 50 - 8.66 - 5 = 36.34 and y = 50 + 5 - 8.66 = 46.34, so pixel (36, 46) is read.
            double x = 50 + cell.qx * std::cos(r) + cell.qy * std::sin(r);
            double y = 50 - cell.qx * std::sin(r) + cell.qy * std::cos(r);
            EXPECT_EQ(canvas.pixel(int(std::floor(x)), int(std::floor(y))), cell.want)
                << "angle " << angle << " cell (" << cell.qx << ", " << cell.qy << ")";
        }
    }
}

TEST(Renderer, ShearedDrawsStillLandOnTheirCells) {
    // A turned view over a port of another aspect shears sprites: the triangle path.
    SoftwareCanvas canvas(test_sprites(), 100, 100);
    // The view is 100 x 50 over a 100 x 100 port, so x is scaled by 1 and y by 2. With the 45
    // degree turn in between, right angles do not survive, and no plain rotated rectangle can
    // stand for the sprite.
    DrawList list = list_for(100, 100, view_rect(0, 25, 100, 50, 45), kBg);
    // Cells are 10 world pixels wide, so their centres sit 5 from the sprite's middle, as in the
    // table below.
    list.cmds.push_back(sprite_at(kQuadMid, 50, 50, 10));
    canvas.draw(list);
    // The view centre is (50, 50); a cell's centre at world offset (dx, dy) lands at
    // u = (dx cos a - dy sin a) * 1, v = (dx sin a + dy cos a) * 2, about the port centre.
    const double s = std::sqrt(0.5);
    struct Cell {
        double dx, dy;
        Rgb want;
    } cells[] = {{-5, -5, kRed}, {5, -5, kGreen}, {-5, 5, kBlue}, {5, 5, kYellow}};
    for (const Cell& c : cells) {
        // The factor s is both the sine and the cosine of 45 degrees. Red at (-5, -5) gives u = 0
        // and v = -10 * 0.707 * 2 = -14.1, so pixel (50, 35); green at (5, -5) gives u = 7.07 and
        // v = 0, so pixel (57, 50).
        double u = (c.dx - c.dy) * s, v = (c.dx + c.dy) * s * 2;
        EXPECT_EQ(canvas.pixel(int(std::floor(50 + u)), int(std::floor(50 + v))), c.want)
            << "cell (" << c.dx << ", " << c.dy << ")";
    }
}

TEST(Renderer, FramesComeFromTheirOwnCells) {
    SoftwareCanvas canvas(test_sprites(), 20, 20);
    // The sprite has two frames, so 3 wraps to frame 1 and -1 wraps back to the last one, also
    // frame 1.
    for (int frame : {0, 1, 3, -1}) {
        DrawList list = list_for(20, 20, view_rect(0, 0, 20, 20), kBg);
        SpriteCmd c = sprite_at(kTwo, 5, 5, 4);
        c.frame = frame;
        list.cmds.push_back(c);
        canvas.draw(list);
        // In C++ -1 % 2 is -1, not 0, so the negative frame falls on the green side as it should.
        EXPECT_EQ(canvas.pixel(6, 6), (frame % 2 == 0 ? kRed : kGreen)) << "frame " << frame;
    }
}

// Many frames of many sizes, some alike (in one sprite, across sprites, or alike but for their
// pixel size): each shows its own pixels, edge to edge, and nothing of its neighbours.
TEST(Renderer, EveryFrameOfAFullAtlasShowsItsOwnPixels) {
    auto reg = std::make_shared<SpriteRegistry>();
    struct Want {
        // Here w and h count stored pixels; on screen the frame is scale times as large both ways.
        int sprite, frame, w, h;
        std::vector<Rgb> cells;  // row-major stored pixels
        int scale;
    };
    std::vector<Want> wants;
    // Red is at least 40 here while the background's is 10, so no frame pixel can pass for
    // background. The three channels repeat at different lengths, which keeps the indices used
    // below on different colours.
    auto colour = [](int i) {
        return Rgb{std::uint8_t(40 + i % 200), std::uint8_t(255 - i % 251), std::uint8_t(i * 7)};
    };
    for (int s = 0; s < 60; ++s) {
        Sprite sp =
            solid_sprite(std::string("s").append(std::to_string(s)), 1, 1, {rgba(kRed)}, 0, 0);
        // The helper is used only for the sprite's other fields; its one red frame must go, or the
        // frames added below would be numbered from 1.
        sp.frames.clear();
        for (int f = 0; f < 4; ++f) {
            // Frames 2 and 3 repeat frame 0; every third sprite repeats the one before it.
            const int k = (s % 3 == 2 ? s - 1 : s) * 4 + (f >= 2 ? 0 : f);
            // Frame 3 stores the same pixels as frame 0 but shows each as a 2 x 2 block, so the
            // two may share pixels in the atlas yet not a size on screen. As an example of k
            // above, sprite 5 borrows from sprite 4: its frame 0 has k = 16 and its frame 1 has k
            // = 17.
            const int scale = f == 3 ? 2 : 1;
            // Widths run from 1 to 23 and heights from 1 to 17. For k = 4, 28 % 23 = 5 gives a
            // width of 6 and 44 % 17 = 10 a height of 11.
            const int w = 1 + k * 7 % 23, h = 1 + k * 11 % 17;
            // The image's w and h are its size in world pixels, scale included, while the pixels
            // pushed below number only w * h.
            Image im = rgba_image(w * scale, h * scale, {}, scale);
            std::vector<Rgb> cells;
            for (int i = 0; i < w * h; ++i) {
                // The last column and the first row get colours of their own, so a frame that is
                // shifted, cut by a pixel or read from its neighbour shows up at the edge.
                cells.push_back(colour(k + (i % w == w - 1 ? 100 : 0) + (i / w == 0 ? 50 : 0)));
                im.rgba.push_back(rgba(cells.back()));
            }
            sp.frames.push_back(std::move(im));
            wants.push_back({s, f, w, h, cells, scale});
        }
        reg->add(std::move(sp));
    }
    // The largest frame possible is 23 * 2 = 46 by 17 * 2 = 34 pixels; placed at 5 it ends before
    // 60 with its border still on the canvas.
    SoftwareCanvas canvas(reg, 60, 60);
    for (const Want& w : wants) {
        DrawList list = list_for(60, 60, view_rect(0, 0, 60, 60), kBg);
        SpriteCmd c = sprite_at(w.sprite, 5, 5, 1);
        c.frame = w.frame;
        list.cmds.push_back(c);
        canvas.draw(list);
        const int ww = w.w * w.scale, wh = w.h * w.scale;
        // The loops run one pixel past the frame on all four sides, so that a neighbour's pixels
        // leaking out of the atlas would be seen against the background.
        for (int y = 4; y <= 5 + wh; ++y)
            for (int x = 4; x <= 5 + ww; ++x) {
                // Inside, the division by scale takes an output pixel back to its stored one: at
                // scale 2, x = 8 gives (8 - 5) / 2 = 1, the second column.
                const bool in = x >= 5 && y >= 5 && x < 5 + ww && y < 5 + wh;
                const Rgb want =
                    in ? w.cells[std::size_t((y - 5) / w.scale) * w.w + (x - 5) / w.scale] : kBg;
                // Fatal, so that one misplaced frame reports its first wrong pixel and not
                // hundreds.
                ASSERT_EQ(canvas.pixel(x, y), want)
                    << "sprite " << w.sprite << " frame " << w.frame << " at " << x << "," << y;
            }
    }
}

// A sprite of many large frames gets atlas pages of its own, put up when it is first drawn and
// let go once two lists in a row leave it out; drawn again, it shows its own pixels again.
TEST(Renderer, ASpriteOfManyLargeFramesHasPagesOfItsOwnWhileItIsDrawn) {
    auto reg = std::make_shared<SpriteRegistry>();
    reg->add(solid_sprite("small", 2, 2, std::vector<std::uint32_t>(4, rgba(kBlue)), 0, 0));
    // Two frames of 400 x 400 are enough here for the renderer to treat the sprite as one of many
    // large frames; shrinking them could move it to the shared pages and leave the counts below at
    // 0.
    Sprite big =
        solid_sprite("big", 400, 400, std::vector<std::uint32_t>(400 * 400, rgba(kRed)), 0, 0);
    Image green;
    green.w = green.h = 400;
    green.rgba.assign(400 * 400, rgba(kGreen));
    big.frames.push_back(std::move(green));
    reg->add(std::move(big));
    SoftwareCanvas canvas(reg, 40, 40);
    auto draw = [&](std::initializer_list<std::pair<int, int>> sprites) {
        DrawList list = list_for(40, 40, view_rect(0, 0, 40, 40), kBg);
        for (auto [sprite, frame] : sprites) {
            // The big sprite starts at 10 and runs off the canvas, covering the small one at 30 if
            // it comes later in the list.
            SpriteCmd c = sprite_at(sprite, sprite == 1 ? 10 : 30, 10, 1);
            c.frame = frame;
            list.cmds.push_back(c);
        }
        canvas.draw(list);
    };
    draw({{0, 0}});
    EXPECT_EQ(canvas.renderer().own_pages_up(), 0) << "made before it is drawn";
    draw({{0, 0}, {1, 1}});
    // Both frames of the big sprite fit in the one page counted here, though only frame 1 is
    // drawn.
    EXPECT_EQ(canvas.renderer().own_pages_up(), 1);
    EXPECT_EQ(canvas.pixel(20, 20), kGreen);
    draw({{0, 0}});
    EXPECT_EQ(canvas.renderer().own_pages_up(), 1) << "kept through one list without it";
    draw({{0, 0}});
    // By now three lists in a row have left the big sprite out, and its page must be gone while
    // the small sprite, on a shared page, still draws.
    draw({{0, 0}});
    EXPECT_EQ(canvas.renderer().own_pages_up(), 0);
    EXPECT_EQ(canvas.pixel(31, 11), kBlue);
    // The big sprite goes first this time, so the small one lies on top and both can be probed.
    // Frame 0 is asked for where frame 1 was drawn before, which shows that the page came back
    // with the whole sprite.
    draw({{1, 0}, {0, 0}});
    EXPECT_EQ(canvas.renderer().own_pages_up(), 1);
    EXPECT_EQ(canvas.pixel(20, 20), kRed);
    EXPECT_EQ(canvas.pixel(31, 11), kBlue);
}

// Sprites go up with the first list that draws them, all its new ones on pages they share,
// kept from then on; what was up before keeps its place and its pixels.
TEST(Renderer, SpritesGoUpTogetherWithTheFirstListThatDrawsThem) {
    SoftwareCanvas canvas(test_sprites(), 20, 20);
    auto draw = [&](std::initializer_list<std::pair<int, int>> sprites) {
        DrawList list = list_for(20, 20, view_rect(0, 0, 20, 20), kBg);
        // Sprites are set 4 pixels apart at x 1, 5, 9 and 13, wide enough for a 2 pixel sprite to
        // leave a gap.
        int x = 1;
        for (auto [sprite, frame] : sprites) {
            SpriteCmd c = sprite_at(sprite, x, 1, 1);
            c.frame = frame;
            list.cmds.push_back(c);
            x += 4;
        }
        canvas.draw(list);
    };
    draw({});
    EXPECT_EQ(canvas.renderer().shared_pages(), 0) << "made before anything is drawn";
    draw({{0, 0}});
    EXPECT_EQ(canvas.renderer().shared_pages(), 1);
    // Sprite 0 is already up; 2 and 3 are new and come in the same list, so together they add one
    // page, not two.
    draw({{0, 0}, {2, 0}, {3, 1}});
    EXPECT_EQ(canvas.renderer().shared_pages(), 2) << "the two new sprites on one set";
    EXPECT_EQ(canvas.pixel(1, 1), kRed);
    EXPECT_EQ(canvas.pixel(5, 1), kWhite);
    EXPECT_EQ(canvas.pixel(9, 1), kGreen);
    // Nothing new is in this list, so it adds no page, even though sprite 3 now shows its other
    // frame. The next list brings in sprite 1 and makes the third page.
    draw({{3, 0}, {0, 0}});
    draw({{1, 0}});
    EXPECT_EQ(canvas.renderer().shared_pages(), 3);
    // The order is changed on purpose: a sprite has to be found by its place in the atlas, not by
    // its place in the list. From left to right come the red frame, the quad, the white square and
    // quad_mid.
    draw({{3, 0}, {0, 0}, {2, 0}, {1, 0}});
    EXPECT_EQ(canvas.renderer().shared_pages(), 3) << "each up once";
    EXPECT_EQ(canvas.pixel(1, 1), kRed);
    EXPECT_EQ(canvas.pixel(5, 1), kRed);
    EXPECT_EQ(canvas.pixel(6, 2), kYellow);
    EXPECT_EQ(canvas.pixel(9, 1), kWhite);
    // quad_mid, its origin in its middle.
    EXPECT_EQ(canvas.pixel(12, 0), kRed);
    EXPECT_EQ(canvas.pixel(13, 1), kYellow);
}

TEST(Renderer, UnknownSpritesAndZeroScalesDrawNothing) {
    SoftwareCanvas canvas(test_sprites(), 20, 20);
    DrawList list = list_for(20, 20, view_rect(0, 0, 20, 20), kBg);
    // The test registry holds indices 0 to 3, so 99 is past its end and -1 before its start; both
    // must be skipped without a lookup going out of range.
    list.cmds.push_back(sprite_at(99, 5, 5));
    list.cmds.push_back(sprite_at(-1, 5, 5));
    // One zero scale is enough to leave no area, even with the other at 4.
    list.cmds.push_back(with(sprite_at(kWhiteSprite, 5, 5), 0, 4));
    canvas.draw(list);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(canvas.pixel(x, y), kBg);
}

// ---- rectangles ------------------------------------------------------------------------------

struct RectCase {
    const char* name;
    ViewRect view;
    // The corners are edges, not pixels: a rectangle from 10 to 30 fills pixels 10 to 29 and
    // leaves 30 alone. The two corners may come in either order.
    RectCmd rect;
    std::vector<Probe> probes;
};

class Rects : public ::testing::TestWithParam<RectCase> {};

// A view that is not visible drops the world commands only; the background and the GUI layer are
// still drawn.
ViewRect hidden(ViewRect v) {
    v.visible = false;
    return v;
}

TEST_P(Rects, FillsWhereExpected) {
    const RectCase& c = GetParam();
    SoftwareCanvas canvas(test_sprites(), 100, 100);
    DrawList list = list_for(100, 100, c.view, kBg);
    list.cmds.push_back(c.rect);
    canvas.draw(list);
    for (const Probe& p : c.probes)
        EXPECT_EQ(canvas.pixel(p.x, p.y), p.want) << "at (" << p.x << ", " << p.y << ")";
}

// In the zoomed case a 50 wide view on the 100 wide port doubles sizes, so 10 to 20 in the world
// fills 0 to 19. In the turned case the half side of 10 becomes a half diagonal of 14.1: (50, 37)
// is about 13 above the centre and inside, while (41, 41), 8.5 off on both axes, adds up to 17 and
// is outside.
INSTANTIATE_TEST_SUITE_P(
    Renderer, Rects,
    ::testing::Values(
        RectCase{"corners",
                 view_rect(0, 0, 100, 100),
                 RectCmd{10, 20, 30, 40, kRed},
                 {{10, 20, kRed}, {29, 39, kRed}, {30, 30, kBg}, {20, 40, kBg}, {9, 30, kBg}}},
        RectCase{"corners_in_any_order",
                 view_rect(0, 0, 100, 100),
                 RectCmd{30, 40, 10, 20, kRed},
                 {{10, 20, kRed}, {29, 39, kRed}, {30, 30, kBg}}},
        RectCase{"through_the_view",
                 view_rect(10, 10, 50, 50),
                 RectCmd{10, 10, 20, 20, kGreen},
                 {{0, 0, kGreen}, {19, 19, kGreen}, {20, 20, kBg}}},
        RectCase{"turned_view_fills_a_diamond",
                 view_rect(0, 0, 100, 100, 45),
                 RectCmd{40, 40, 60, 60, kBlue},
                 {{50, 50, kBlue}, {50, 37, kBlue}, {37, 50, kBlue}, {41, 41, kBg}, {59, 59, kBg}}},
        RectCase{"gui_layer",
                 view_rect(50, 50, 10, 10),
                 RectCmd{0, 0, 10, 10, kYellow, 1, Blend::normal, Layer::gui},
                 {{0, 0, kYellow}, {9, 9, kYellow}, {10, 10, kBg}}},
        RectCase{"whole_view_with_a_safe_area_stays_in_the_port",
                 view_rect(0, 0, 100, 100),
                 RectCmd{-50, -50, 150, 150, kRed},
                 {{0, 0, kRed}, {99, 99, kRed}}},
        RectCase{"a_hidden_view_shows_no_world",
                 hidden(view_rect(0, 0, 100, 100)),
                 RectCmd{10, 10, 90, 90, kRed},
                 {{50, 50, kBg}, {10, 10, kBg}}},
        RectCase{"a_hidden_view_keeps_the_gui",
                 hidden(view_rect(0, 0, 70, 70)),
                 RectCmd{10, 10, 20, 20, kYellow, 1, Blend::normal, Layer::gui},
                 {{10, 10, kYellow}, {19, 19, kYellow}, {20, 20, kBg}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- colour, alpha and blending ----------------------------------------------------------------

struct BlendCase {
    const char* name;
    Rgb background;
    Rgb colour;
    // May lie outside 0 to 1; the renderer is expected to treat anything above 1 as 1 and anything
    // below 0 as 0.
    double alpha;
    Blend blend;
    Rgb want;
};

class Blending : public ::testing::TestWithParam<BlendCase> {};

TEST_P(Blending, SpriteAndRectAgree) {
    const BlendCase& c = GetParam();
    SoftwareCanvas canvas(test_sprites(), 40, 20);
    DrawList list = list_for(40, 20, view_rect(0, 0, 40, 20), c.background);
    // White 2 x 2 at scale 10 fills the left 20 x 20 half and the rectangle below fills the right
    // one. A white texture leaves the tint unchanged, so both halves must come to the same colour.
    SpriteCmd s = sprite_at(kWhiteSprite, 0, 0, 10);
    s.colour = c.colour;
    s.alpha = c.alpha;
    s.blend = c.blend;
    list.cmds.push_back(s);
    list.cmds.push_back(RectCmd{20, 0, 40, 20, c.colour, c.alpha, c.blend});
    canvas.draw(list);
    // Two steps of slack per channel allow for the rounding of alpha and tint to bytes.
    EXPECT_TRUE(near(canvas.pixel(10, 10), c.want, 2)) << "sprite " << canvas.pixel(10, 10);
    EXPECT_TRUE(near(canvas.pixel(30, 10), c.want, 2)) << "rect " << canvas.pixel(30, 10);
}

// Normal blending mixes: 200 red at alpha 0.25 over 200 blue gives 200 * 0.25 = 50 red and 200 *
// 0.75 = 150 blue. Adding keeps the background whole: 100 + 100 * 0.5 = 150 in red and 0 + 50 in
// the others. A sum of 300 stops at 255.
INSTANTIATE_TEST_SUITE_P(
    Renderer, Blending,
    ::testing::Values(
        BlendCase{"white_is_untinted", kBlack, kWhite, 1, Blend::normal, kWhite},
        BlendCase{"tint", kBlack, {255, 0, 0}, 1, Blend::normal, kRed},
        BlendCase{"half_tint", kBlack, {128, 64, 0}, 1, Blend::normal, {128, 64, 0}},
        BlendCase{"half_alpha", kBlack, kWhite, 0.5, Blend::normal, {128, 128, 128}},
        BlendCase{"alpha_over_colour", {0, 0, 200}, {200, 0, 0}, 0.25, Blend::normal, {50, 0, 150}},
        BlendCase{"alpha_above_one_is_one", {0, 0, 200}, kWhite, 1.7, Blend::normal, kWhite},
        BlendCase{"alpha_zero_draws_nothing", {0, 0, 200}, kWhite, 0, Blend::normal, {0, 0, 200}},
        BlendCase{
            "negative_alpha_draws_nothing", {0, 0, 200}, kWhite, -0.4, Blend::normal, {0, 0, 200}},
        BlendCase{
            "normal_replaces", {100, 0, 0}, {100, 100, 100}, 1, Blend::normal, {100, 100, 100}},
        BlendCase{"add_adds", {100, 0, 0}, {100, 100, 100}, 1, Blend::add, {200, 100, 100}},
        BlendCase{"add_saturates", {200, 0, 0}, {100, 100, 100}, 1, Blend::add, {255, 100, 100}},
        BlendCase{
            "add_weighs_by_alpha", {100, 0, 0}, {100, 100, 100}, 0.5, Blend::add, {150, 50, 50}},
        BlendCase{"negative_alpha_adds_nothing", {100, 0, 0}, kWhite, -1, Blend::add, {100, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Renderer, TintMultipliesEachCell) {
    SoftwareCanvas canvas(test_sprites(), 20, 20);
    DrawList list = list_for(20, 20, view_rect(0, 0, 20, 20), kBlack);
    SpriteCmd s = sprite_at(kQuad, 0, 0, 10);
    // Grey halves a channel that is full and leaves an empty one at 0, so yellow turns to (128,
    // 128, 0) with no blue creeping in.
    s.colour = {128, 128, 128};
    list.cmds.push_back(s);
    canvas.draw(list);
    EXPECT_TRUE(near(canvas.pixel(5, 5), {128, 0, 0}, 1)) << canvas.pixel(5, 5);
    EXPECT_TRUE(near(canvas.pixel(15, 15), {128, 128, 0}, 1)) << canvas.pixel(15, 15);
}

TEST(Renderer, LaterCommandsDrawOnTop) {
    SoftwareCanvas canvas(test_sprites(), 20, 20);
    DrawList list = list_for(20, 20, view_rect(0, 0, 20, 20), kBlack);
    list.cmds.push_back(RectCmd{0, 0, 20, 20, kRed});
    list.cmds.push_back(RectCmd{5, 5, 15, 15, kGreen});
    canvas.draw(list);
    // The first pixel lies outside the green square and shows that red was drawn at all; the
    // second lies where the two overlap.
    EXPECT_EQ(canvas.pixel(2, 2), kRed);
    EXPECT_EQ(canvas.pixel(10, 10), kGreen);
}

TEST(Renderer, EachDrawStartsAfresh) {
    SoftwareCanvas canvas(test_sprites(), 20, 20);
    DrawList list = list_for(20, 20, view_rect(0, 0, 20, 20), kBlack);
    list.cmds.push_back(RectCmd{0, 0, 20, 20, kRed});
    canvas.draw(list);
    // The list is empty the second time, so the red can only go if the renderer paints the
    // background over the whole port before it draws.
    list.cmds.clear();
    list.background = kBlue;
    canvas.draw(list);
    EXPECT_EQ(canvas.pixel(10, 10), kBlue);
}

// ---- text ----------------------------------------------------------------------------------

TextCmd text_at(std::string s, double x, double y, double scale, HAlign h = HAlign::center,
                VAlign v = VAlign::middle) {
    // The scale goes to both axes, and x, y is the point the alignments refer to: the middle of
    // the text unless told otherwise.
    TextCmd t;
    t.text = std::move(s);
    t.x = x;
    t.y = y;
    t.xscale = t.yscale = scale;
    t.halign = h;
    t.valign = v;
    return t;
}

InkBox draw_text(SoftwareCanvas& canvas, const TextCmd& t) {
    // View, port and canvas are the same size, so a position in the command is a pixel on the
    // canvas. The background must be black because ink() finds the text by brightness alone.
    DrawList list = list_for(canvas.width(), canvas.height(),
                             view_rect(0, 0, canvas.width(), canvas.height()), kBlack);
    list.cmds.push_back(t);
    canvas.draw(list);
    return ink(canvas);
}

TEST(Text, FontIsThere) {
    SoftwareCanvas canvas(test_sprites(), 10, 10);
    EXPECT_TRUE(canvas.renderer().has_font());
}

TEST(Text, CentredOnItsPoint) {
    SoftwareCanvas canvas(test_sprites(), 300, 200);
    // Fractional and whole scales both count, since rounding a line's position would show as an
    // offset at one and not at the other.
    for (double scale : {1.17, 2.0, 4.0, 7.0}) {
        InkBox b = draw_text(canvas, text_at("HOH", 150, 100, scale));
        // An empty box has its corners at their starting values, and its centre would mean
        // nothing.
        ASSERT_FALSE(b.empty()) << scale;
        EXPECT_NEAR(b.cx(), 150, 1.5) << "scale " << scale;
        // Centred on the line box, so capitals sit a little low; within a tenth of their height.
        EXPECT_LT(b.y1, 100);
        EXPECT_GT(b.y2, 100);
        // The slack grows with the capitals' height, so it stays in proportion as the scale goes
        // from 1.17 to 7.
        EXPECT_NEAR(b.cy(), 100, 0.1 * b.h() + 1) << "scale " << scale;
    }
}

TEST(Text, Alignments) {
    struct Case {
        HAlign h;
        VAlign v;
    } cases[] = {{HAlign::left, VAlign::top},
                 {HAlign::right, VAlign::bottom},
                 {HAlign::left, VAlign::middle},
                 {HAlign::right, VAlign::top},
                 {HAlign::center, VAlign::bottom}};
    SoftwareCanvas canvas(test_sprites(), 300, 200);
    const double x = 150, y = 100, scale = 2;
    for (const Case& c : cases) {
        // The H and the b stand tall and nothing hangs below the baseline, which is why the limits
        // on the vertical side are as loose as half a line's pitch.
        InkBox b = draw_text(canvas, text_at("Hob", x, y, scale, c.h, c.v));
        ASSERT_FALSE(b.empty());
        const double bearing = 3 * scale;  // side bearings and the box above the capitals
        // Only the edge that the alignment pins is checked; centred and middle alignments have no
        // such edge and pass through here.
        if (c.h == HAlign::left) {
            EXPECT_GE(b.x1, x);
            EXPECT_LE(b.x1, x + bearing);
        } else if (c.h == HAlign::right) {
            EXPECT_LE(b.x2, x);
            EXPECT_GE(b.x2, x - bearing);
        }
        if (c.v == VAlign::top) {
            EXPECT_GE(b.y1, y);
            EXPECT_LE(b.y1, y + kLinePitch * scale / 2);
        } else if (c.v == VAlign::bottom) {
            EXPECT_LE(b.y2, y);
            EXPECT_GE(b.y2, y - kLinePitch * scale / 2);
        }
    }
}

TEST(Text, ScalesWithTextScaleAndPort) {
    // The second canvas is for the output's own scale: the first two boxes change the text's scale
    // on one canvas, the last keeps the text and doubles the output.
    SoftwareCanvas small(test_sprites(), 300, 200), big(test_sprites(), 600, 400);
    InkBox one = draw_text(small, text_at("Score 12", 150, 100, 2));
    InkBox two = draw_text(small, text_at("Score 12", 150, 100, 4));
    // Glyph edges fall on different fractions of a pixel at the two scales, so the sizes double
    // only to within a few pixels.
    EXPECT_NEAR(two.w(), 2 * one.w(), 3);
    EXPECT_NEAR(two.h(), 2 * one.h(), 3);
    // The same list on an output twice the port's size: twice as large, still centred.
    DrawList list = list_for(300, 200, view_rect(0, 0, 300, 200), kBlack);
    list.cmds.push_back(text_at("Score 12", 150, 100, 2));
    big.draw(list);
    InkBox hi = ink(big);
    EXPECT_NEAR(hi.w(), 2 * one.w(), 3);
    // The port's 150 lands at 300 on an output of twice its size.
    EXPECT_NEAR(hi.cx(), 300, 2);
}

TEST(Text, WrapsAtWordsWithinTheScaledWidth) {
    SoftwareCanvas canvas(test_sprites(), 400, 300);
    TextCmd one = text_at("tap once to jump", 200, 150, 2);
    InkBox line = draw_text(canvas, one);
    TextCmd wrapped = one;
    wrapped.wrap = 80;  // unscaled font pixels; twice that on screen at scale 2
    InkBox block = draw_text(canvas, wrapped);
    // The wrap of 80 becomes 160 pixels at scale 2, with 2 more for soft edges.
    EXPECT_LE(block.w(), 80 * 2 + 2);
    EXPECT_LT(block.w(), line.w());
    // More than one pitch taller than the single line means that a second line really was set, not
    // merely a narrower one.
    EXPECT_GT(block.h(), line.h() + kLinePitch);
    // Lines are centred by their advance widths while the box holds ink only, so the block's
    // middle may stray by some pixels.
    EXPECT_NEAR(block.cx(), 200, 8);

    double w = 0, h = 0;
    // Measuring knows nothing of a command's scale: both the wrap given and the size returned are
    // in unscaled font pixels, so the limit is 80 here and not 160.
    canvas.renderer().measure_text("tap once to jump", 80, w, h);
    EXPECT_LE(w, 80);
    EXPECT_GE(h, 2 * kLinePitch);
    // A wrap of -1 means none, and a single line is exactly one pitch high, whatever glyphs it
    // holds.
    canvas.renderer().measure_text("tap once to jump", -1, w, h);
    EXPECT_EQ(h, kLinePitch);
}

TEST(Text, LineBreaksAndEmptyLines) {
    SoftwareCanvas canvas(test_sprites(), 10, 10);
    double w = 0, h = 0;
    // The empty line between the two breaks keeps its height, which makes three pitches.
    canvas.renderer().measure_text("a\n\nb", -1, w, h);
    EXPECT_EQ(h, 3 * kLinePitch);
    // An empty text has no lines at all, unlike the empty line within a text above.
    canvas.renderer().measure_text("", -1, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // A word longer than the wrap stays whole on its own line.
    canvas.renderer().measure_text("enormously", 5, w, h);
    // One pitch only: breaking before the first word would put an empty line ahead of it.
    EXPECT_EQ(h, kLinePitch);
}

TEST(Text, RotatesAboutItsPoint) {
    SoftwareCanvas canvas(test_sprites(), 300, 300);
    // A long word makes width and height differ clearly, so a quarter turn cannot be mistaken for
    // none.
    TextCmd t = text_at("HOHOHO", 150, 150, 2);
    InkBox flat = draw_text(canvas, t);
    t.angle = 90;
    InkBox up = draw_text(canvas, t);
    EXPECT_GT(flat.w(), flat.h());
    EXPECT_GT(up.h(), up.w());
    // After a quarter turn the old width is the new height; the slack covers the smoothing of the
    // turned edges.
    EXPECT_NEAR(up.h(), flat.w(), 3);
    EXPECT_NEAR(up.cy(), 150, 2);
}

TEST(Text, ColourAndAlpha) {
    SoftwareCanvas canvas(test_sprites(), 200, 100);
    // The scale has to be large enough for a stroke to have pixels that no edge smoothing touches.
    TextCmd t = text_at("HHHH", 100, 50, 4);
    t.colour = {245, 200, 147};
    draw_text(canvas, t);
    // The middle of a thick stroke is solid text colour.
    bool found = false;
    // One exact match is enough, and both loops stop at it; edge pixels are blends with the black
    // and match nothing.
    for (int y = 0; y < 100 && !found; ++y)
        for (int x = 0; x < 200 && !found; ++x) found = canvas.pixel(x, y) == t.colour;
    EXPECT_TRUE(found);
    // A negative alpha must come to nothing, not wrap round to an opaque value.
    t.alpha = -0.2;
    EXPECT_TRUE(draw_text(canvas, t).empty());
    // At 0.9 the brightest channel is about 245 * 0.9 = 220, still well over the 128 that ink()
    // asks for.
    t.alpha = 0.9;
    EXPECT_FALSE(draw_text(canvas, t).empty());
}

TEST(Text, GuiTextIgnoresTheView) {
    SoftwareCanvas canvas(test_sprites(), 200, 100);
    // The view is far from the text, turned by 20 degrees and zooms by 200 / 50 = 4, so following
    // it in any way would move the text off the canvas or enlarge it.
    DrawList list = list_for(200, 100, view_rect(300, 300, 50, 25, 20), kBlack);
    TextCmd t = text_at("HH", 100, 50, 2);
    t.layer = Layer::gui;
    list.cmds.push_back(t);
    canvas.draw(list);
    InkBox b = ink(canvas);
    ASSERT_FALSE(b.empty());
    EXPECT_NEAR(b.cx(), 100, 1.5);
    // At scale 2 a line is two pitches high and its ink less than that; the view's zoom of 4 would
    // break this limit.
    EXPECT_LT(b.h(), 2 * kLinePitch);
}

// ---- PNG -----------------------------------------------------------------------------------

TEST(Canvas, ScreenshotSizeIsThePortRounded) {
    ViewRect v;
    // One side has to round down and the other up, so cutting the fraction off or always rounding
    // up would fail on one of them.
    v.port_w = 518.4;
    v.port_h = 921.6;
    int w = 0, h = 0;
    SoftwareCanvas::screenshot_size(v, w, h);
    EXPECT_EQ(w, 518);
    EXPECT_EQ(h, 922);
}

TEST(Canvas, PngIsWrittenAndReadsBack) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    SoftwareCanvas canvas(test_sprites(), 64, 48);
    DrawList list = list_for(64, 48, view_rect(0, 0, 64, 48), {1, 2, 3});
    // The picture needs several colours and smoothed text edges, or swapped channels and lossy
    // values could go unseen in the comparison.
    list.cmds.push_back(sprite_at(kQuad, 10, 10, 8));
    list.cmds.push_back(text_at("Gorlax", 32, 40, 1));
    canvas.draw(list);
    std::string path = (dir.path() / "shot.png").string(), error;
    ASSERT_TRUE(canvas.save_png(path, error)) << error;

    SDL_Surface* back = IMG_Load(path.c_str());
    ASSERT_NE(back, nullptr) << IMG_GetError();
    // The loader picks a format to suit the file, so the pixels are brought to one known layout,
    // 32 bits as alpha, red, green and blue from the top, before they are read.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(back, SDL_PIXELFORMAT_ARGB8888, 0);
    // Conversion makes a new surface, so the loaded one is freed at once, ahead of the check that
    // may leave the test.
    SDL_FreeSurface(back);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->w, 64);
    EXPECT_EQ(rgba->h, 48);
    int differing = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            // Rows are stepped by pitch, in bytes, since a surface may pad its rows beyond width
            // times 4.
            auto p = reinterpret_cast<const std::uint32_t*>(
                static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch)[x];
            // Narrowing to a byte keeps the lowest eight bits of each shifted value, which drops
            // the alpha and the channels above.
            Rgb got{std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)};
            // Differences are counted and checked once at the end, so a bad file gives one failure
            // and not up to 3072.
            if (!(got == canvas.pixel(x, y))) ++differing;
        }
    SDL_FreeSurface(rgba);
    EXPECT_EQ(differing, 0);
    // Guards against two equally blank pictures: the quad's red cell covers 10 to 17 at scale 8.
    EXPECT_EQ(canvas.pixel(12, 12), kRed);
}

TEST(Canvas, SavingWhereNoFolderIsFailsWithAReason) {
    SoftwareCanvas canvas(test_sprites(), 8, 8);
    canvas.draw(list_for(8, 8, view_rect(0, 0, 8, 8)));
    std::string error;
    // The parent folder is not there, and saving must report that through its result and message
    // instead of creating the folder.
    EXPECT_FALSE(canvas.save_png("/nonexistent-folder/x/shot.png", error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace gx::test

namespace gx::test {
namespace {

// Drawn at whole scales into a target of its own and smoothed up, the world lands where a
// direct draw puts it, each art pixel as wide as the next, and the GUI and the bars with it.
TEST(Crisp, LandsWhereADirectDrawDoesWithEvenPixels) {
    // None of these is a whole scale, so a direct draw has to make some art pixels wider than
    // others.
    for (int out : {25, 37, 63}) {  // 2.5, 3.7 and 6.3 output pixels per world pixel
        DrawList list = list_for(10, 10, view_rect(0, 0, 10, 10), kBlack);
        SpriteCmd white;
        white.sprite = 2;  // 2 x 2 white
        white.x = 2;
        white.y = 3;
        list.cmds.push_back(white);
        RectCmd gui{6, 6, 8, 8, kWhite, 1, Blend::normal, Layer::gui};
        // The canvases are 10 rows taller than the square picture, which leaves a bar of 5 rows
        // above and below and lets the bars' place be compared too.
        SoftwareCanvas direct(test_sprites(), out, out + 10), crisp(test_sprites(), out, out + 10);
        ASSERT_TRUE(direct.ok() && crisp.ok());
        // Set on one canvas only; the other, with the same list, is the measure.
        crisp.renderer().set_crisp_scaling(true);
        direct.draw(list);
        crisp.draw(list);
        // A smoothed edge pixel counts only from half brightness up, so the crisp box may differ
        // from the direct one by about a pixel on a side.
        InkBox a = ink(direct), b = ink(crisp);
        ASSERT_FALSE(b.empty()) << out;
        EXPECT_NEAR(b.cx(), a.cx(), 1) << out;
        EXPECT_NEAR(b.cy(), a.cy(), 1) << out;
        EXPECT_NEAR(b.w(), a.w(), 1) << out;
        EXPECT_NEAR(b.h(), a.h(), 1) << out;
        EXPECT_EQ(crisp.renderer().last_fit().y, direct.renderer().last_fit().y);  // the bars
        // GUI commands follow the port through the target too.
        list.cmds = {gui};
        direct.draw(list);
        crisp.draw(list);
        // The GUI rectangle was drawn without the sprite, so these boxes are its alone.
        a = ink(direct), b = ink(crisp);
        EXPECT_NEAR(b.cx(), a.cx(), 1) << out;
        EXPECT_NEAR(b.cy(), a.cy(), 1) << out;
    }
    // Two single art pixels side by side, at 2.5 output pixels each: a direct draw makes one
    // 2 and the other 3 pixels wide; the crisp draw gives both the same weight.
    auto reg = std::make_shared<SpriteRegistry>();
    reg->add(solid_sprite("pair", 2, 1, {rgba(kRed), rgba(kGreen)}, 0, 0));
    // A view of 4 on an output of 10 gives the 2.5 pixels per world pixel. The pair starts at y 1,
    // so it covers output rows 2.5 to 5, and row 4 lies wholly within it.
    DrawList list = list_for(4, 4, view_rect(0, 0, 4, 4), kBlack);
    SpriteCmd pair;
    pair.sprite = 0;
    pair.x = 1;
    pair.y = 1;
    list.cmds.push_back(pair);
    SoftwareCanvas crisp(reg, 10, 10);
    crisp.renderer().set_crisp_scaling(true);
    crisp.draw(list);
    // Adding up a channel along one row and dividing by 255 gives a width in pixels that counts
    // partly covered ones by their share.
    double red = 0, green = 0;
    for (int x = 0; x < 10; ++x) {
        red += crisp.pixel(x, 4).r;
        green += crisp.pixel(x, 4).g;
    }
    // A slack of 0.3 shuts out both 2 and 3, the widths that uneven pixels would have.
    EXPECT_NEAR(red / 255, 2.5, 0.3);
    EXPECT_NEAR(green / 255, 2.5, 0.3);
}

// The picture's texture grows for the widest view and, once a smaller one has held for half a
// second, is made again at that size (the intro's whole view, then the title's closer one):
// the same pixels as a renderer that only ever drew the smaller. A zoom that comes back to
// the larger size before then keeps the texture as it is.
TEST(Crisp, ThePicturesTextureShrinksToAViewThatHolds) {
    // The output stays 60 wide, so a smaller view is a closer zoom. The quad keeps its place in
    // the world and lands elsewhere on the canvas.
    auto list_of = [](double view) {
        DrawList list = list_for(10, 10, view_rect(0, 0, view, view), kBlack);
        SpriteCmd quad;
        quad.sprite = 0;
        quad.x = 1;
        quad.y = 2;
        list.cmds.push_back(quad);
        return list;
    };
    // 60 output pixels: 3 per world pixel of the 20-wide view, 6 of the 10-wide one.
    SoftwareCanvas canvas(test_sprites(), 60, 60), fresh(test_sprites(), 60, 60);
    ASSERT_TRUE(canvas.ok() && fresh.ok());
    canvas.renderer().set_crisp_scaling(true);
    fresh.renderer().set_crisp_scaling(true);
    canvas.draw(list_of(20));
    // The picture is as wide as the view's 20 world pixels.
    EXPECT_EQ(canvas.renderer().picture_w(), 20);
    // The narrow view never lasts for more than one list before the wide one returns, and the last
    // list, i = 99, is wide again.
    for (int i = 0; i < 100; ++i) canvas.draw(list_of(i % 2 ? 20 : 10));
    EXPECT_EQ(canvas.renderer().picture_w(), 20) << "a zoom going on";
    // Forty lists in a row with the narrow view, where the loop above never gave two, count as a
    // view that holds.
    for (int i = 0; i < 40; ++i) canvas.draw(list_of(10));
    EXPECT_EQ(canvas.renderer().picture_w(), 10);
    EXPECT_EQ(canvas.renderer().picture_h(), 10);
    // This renderer never had the larger texture, so any remains of the old picture or a wrong
    // source size would show as a differing pixel.
    fresh.draw(list_of(10));
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(canvas.pixel(x, y), fresh.pixel(x, y)) << x << "," << y;
}

}  // namespace
}  // namespace gx::test

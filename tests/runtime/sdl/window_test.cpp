// The window's logic without a window: letterbox and view mapping, pacing, the prompt's field,
// keys and window sizes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/sdl/renderer.h"
#include "runtime/sdl/window.h"
#include "runtime/sdl/window_keys.h"

namespace gx::test {
namespace {

using sdl::FramePacer;
using sdl::PortFit;
using sdl::PromptField;

// The arguments follow ViewRect's own order: the view's corner, its size in world units, its turn
// in degrees, then the size of the port it is shown in.
ViewRect view(double x, double y, double w, double h, double angle, double pw, double ph) {
    return ViewRect{x, y, w, h, angle, pw, ph};
}

// ---- fitting the port ------------------------------------------------------------------------

struct FitCase {
    // The name becomes part of the test's name, so it must hold nothing but letters, digits and
    // underscores and be unique in its suite. The same goes for the other parameterised cases
    // below.
    const char* name;
    double port_w, port_h;
    int out_w, out_h;
    PortFit want;
};

class Fit : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fit, PlacesThePort) {
    const FitCase& c = GetParam();
    PortFit f = sdl::fit_port(c.port_w, c.port_h, c.out_w, c.out_h);
    EXPECT_EQ(f.x, c.want.x);
    EXPECT_EQ(f.y, c.want.y);
    EXPECT_EQ(f.w, c.want.w);
    EXPECT_EQ(f.h, c.want.h);
    // The scales come from the whole-pixel size, not the ideal one: 518 / 518.4 across and 922 /
    // 921.6 down, so they may differ slightly. An empty fit is left out, since a port width of 0
    // would make this 0 / 0.
    if (f.w > 0) {
        EXPECT_DOUBLE_EQ(f.sx, f.w / c.port_w);
        EXPECT_DOUBLE_EQ(f.sy, f.h / c.port_h);
    }
}

// The phone port is limited by height: 1080 / 1170 x 540 = 498.5, so 498 wide, and (1920 - 498) /
// 2 = 711 to its left. Three spare pixels split into 1 on the left and 2 on the right, while a
// single spare pixel is filled by stretching the port from 100 to 101.
INSTANTIATE_TEST_SUITE_P(
    Window, Fit,
    ::testing::Values(FitCase{"same_size", 100, 100, 100, 100, {0, 0, 100, 100}},
                      FitCase{"desktop_port_rounded", 518.4, 921.6, 518, 922, {0, 0, 518, 922}},
                      FitCase{
                          "desktop_port_at_twice", 518.4, 921.6, 1037, 1843, {0, 0, 1037, 1843}},
                      FitCase{"pillarbox", 100, 100, 200, 100, {50, 0, 100, 100}},
                      FitCase{"letterbox", 100, 100, 100, 300, {0, 100, 100, 100}},
                      FitCase{"odd_bar_pixel_goes_right", 100, 100, 103, 100, {1, 0, 100, 100}},
                      FitCase{"sub_pixel_bars_are_filled", 100, 100, 101, 100, {0, 0, 101, 100}},
                      FitCase{"phone_port_on_desktop", 540, 1170, 1920, 1080, {711, 0, 498, 1080}},
                      FitCase{"no_output", 100, 100, 0, 100, {0, 0, 0, 0}},
                      FitCase{"no_port", 0, 100, 100, 100, {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- mapping -----------------------------------------------------------------------------------

struct MapCase {
    const char* name;
    ViewRect view;
    int out_w, out_h;
};

class Mapping : public ::testing::TestWithParam<MapCase> {};

// World points go to the output through the matrix and come back through output_to_world, which
// must agree for turned, zoomed and letterboxed views. Some points lie outside the view, because a
// press on a bar has to map somewhere sensible too.
TEST_P(Mapping, OutputToWorldUndoesWorldToOutput) {
    const MapCase& c = GetParam();
    PortFit fit = sdl::fit_port(c.view.port_w, c.view.port_h, c.out_w, c.out_h);
    sdl::Affine to = sdl::world_to_output(c.view, fit);
    for (double wx : {-40.0, 0.0, 123.5, 431.0, 900.0})
        for (double wy : {-10.0, 0.0, 384.0, 767.0}) {
            double ox, oy, bx, by;
            to.apply(wx, wy, ox, oy);
            sdl::output_to_world(c.view, fit, ox, oy, bx, by);
            EXPECT_NEAR(bx, wx, 1e-6);
            EXPECT_NEAR(by, wy, 1e-6);
        }
    // The view's centre is always the port's centre.
    double ox, oy;
    // The round trip alone would pass if both directions shared the same wrong offset. Tying the
    // view's centre to the port's centre fixes the mapping in place; dividing by 2.0 keeps the
    // half pixel of an odd size.
    to.apply(c.view.x + c.view.w / 2, c.view.y + c.view.h / 2, ox, oy);
    EXPECT_NEAR(ox, fit.x + fit.w / 2.0, 1e-6);
    EXPECT_NEAR(oy, fit.y + fit.h / 2.0, 1e-6);
}

// The zoomed view is 70 % of 432 x 768, centred: (432 - 302.4) / 2 = 64.8. The stretched one
// scales its two axes differently (200 x 100 into a square) and is turned as well, so turning and
// scaling in the wrong order would show.
INSTANTIATE_TEST_SUITE_P(
    Window, Mapping,
    ::testing::Values(
        MapCase{"desktop", view(0, 0, 432, 768, 0, 518.4, 921.6), 518, 922},
        MapCase{"zoomed_in_title", view(64.8, 115.2, 302.4, 537.6, 0, 518.4, 921.6), 518, 922},
        MapCase{"shaking", view(-3, 4, 432, 768, 1.7, 518.4, 921.6), 1036, 1844},
        MapCase{"tilted_letterboxed", view(10, 20, 432, 768, -33, 518.4, 921.6), 1920, 1080},
        MapCase{"stretched", view(0, 0, 200, 100, 90, 100, 100), 300, 300},
        MapCase{"phone", view(0, 0, 540, 1170, 0, 540, 1170), 1080, 2340}),
    [](const auto& info) { return std::string(info.param.name); });

struct PointCase {
    const char* name;
    ViewRect view;
    // The window's size is in the units the pointer is reported in, the output's in pixels. On a
    // high-density screen the two differ, as in 518 points over 1036 pixels.
    int window_w, window_h, out_w, out_h;
    double px, py;
    double want_x, want_y;
};

class WindowPoints : public ::testing::TestWithParam<PointCase> {};

TEST_P(WindowPoints, LandInTheWorld) {
    // A point is first scaled from the window to the output, then taken through the port's fit to
    // the world: x = 259 of 518 is pixel 518 of 1036, the middle of the port, which is 216 in a
    // view 432 wide.
    const PointCase& c = GetParam();
    double wx, wy;
    sdl::window_point_to_world(c.view, c.window_w, c.window_h, c.out_w, c.out_h, c.px, c.py, wx,
                               wy);
    EXPECT_NEAR(wx, c.want_x, 0.01);
    EXPECT_NEAR(wy, c.want_y, 0.01);
}

// The port is 1.2 times the view in both directions, so nothing is stretched beyond the rounding
// of the port to whole pixels.
const ViewRect kDesktop = view(0, 0, 432, 768, 0, 518.4, 921.6);

// The high-density corner relies on the fit filling a leftover pixel row: 1036 wide calls for
// about 1842 lines of the 1843. Were that row left as a bar, the window's bottom edge would land
// about 0.4 below 768, well outside the tolerance.
INSTANTIATE_TEST_SUITE_P(
    Window, WindowPoints,
    ::testing::Values(
        PointCase{"port_corner", kDesktop, 518, 922, 518, 922, 0, 0, 0, 0},
        PointCase{"port_centre", kDesktop, 518, 922, 518, 922, 259, 461, 216, 384},
        PointCase{"high_density_screen", kDesktop, 518, 922, 1036, 1844, 259, 461, 216, 384},
        PointCase{"high_density_corner", kDesktop, 518, 922, 1036, 1843, 518, 922, 432, 768},
        // A window three times as wide as the port needs: a bar of 100 points on each side.
        PointCase{"pillarbox_left_edge", view(0, 0, 100, 100, 0, 100, 100), 300, 100, 300, 100, 100,
                  0, 0, 0},
        PointCase{"pillarbox_bar_maps_beyond_the_view", view(0, 0, 100, 100, 0, 100, 100), 300, 100,
                  300, 100, 0, 50, -100, 50},
        PointCase{"view_offset_and_zoom", view(100, 200, 216, 384, 0, 518.4, 921.6), 518, 922, 518,
                  922, 0, 0, 100, 200},
        // A press right of centre on a view turned 90 degrees is a point above its centre.
        PointCase{"turned_view", view(0, 0, 100, 100, 90, 100, 100), 100, 100, 100, 100, 70, 50, 50,
                  30}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- pacing ----------------------------------------------------------------------------------

int run_ticks(FramePacer& p, double seconds, double fps, int ticks) {
    int frames = 0;
    for (int i = 0; i < ticks; ++i) {
        // Time is added once per tick, then frames are taken until none is due. A tick of 1/20 s
        // at 60 a second gives three frames; at 1/240 s it takes four ticks to give one.
        p.advance(seconds, fps);
        while (p.take_frame(fps)) ++frames;
    }
    return frames;
}

struct PaceCase {
    const char* name;
    // The rate may be 0 or not a number here; the pacer then has to run at 60 instead of dividing
    // by it.
    double tick_seconds, fps;
    int ticks;
    int want_frames;
};

class Pacing : public ::testing::TestWithParam<PaceCase> {};

TEST_P(Pacing, RunsTheRightNumberOfFrames) {
    const PaceCase& c = GetParam();
    FramePacer p;
    EXPECT_EQ(run_ticks(p, c.tick_seconds, c.fps, c.ticks), c.want_frames);
}

// The counts are exact, so adding 1/60 six hundred times must not lose a frame to rounding. The
// two long ticks are treated differently: 0.2 s runs up to the cap each time, while 3 s counts as
// a stall and gives one frame rather than the 180 it spans.
INSTANTIATE_TEST_SUITE_P(
    Window, Pacing,
    ::testing::Values(PaceCase{"one_per_tick_at_the_rate", 1.0 / 60, 60, 600, 600},
                      PaceCase{"fast_loop_waits", 1.0 / 240, 60, 2400, 600},
                      PaceCase{"slow_present_catches_up", 1.0 / 20, 60, 20, 60},
                      PaceCase{"raised_rate", 1.0 / 61, 61, 610, 610},
                      PaceCase{"thirty", 1.0 / 60, 30, 600, 300},
                      PaceCase{"no_rate_is_sixty", 1.0 / 60, 0, 60, 60},
                      PaceCase{"nonsense_rate_is_sixty", 1.0 / 60, std::nan(""), 60, 60},
                      // 0.2 s a tick owes 12 frames; at most a few run, the rest is dropped.
                      PaceCase{"never_more_than_a_few_per_tick", 0.2, 60, 10,
                               10 * FramePacer::kMaxFramesPerTick},
                      PaceCase{"stall_drops_the_backlog", 3.0, 60, 5, 5},
                      PaceCase{"time_backwards_is_no_time", -1.0, 60, 5, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pacing, JitterAveragesOut) {
    FramePacer p;
    int frames = 0;
    // Wake-ups a millisecond late or early, as the scheduler gives them.
    const double ticks[] = {0.0177, 0.0157, 0.0170, 0.0163, 0.0181, 0.0152};
    for (int i = 0; i < 600; ++i) {
        p.advance(ticks[i % 6], 60);
        while (p.take_frame(60)) ++frames;
    }
    // The six ticks add up to 0.1 s and 600 ticks are 100 rounds of them, so 10 s pass and 600
    // frames are wanted. One frame either way allows for the fraction still owed at the end.
    double seconds = 100 * (0.0177 + 0.0157 + 0.0170 + 0.0163 + 0.0181 + 0.0152);
    EXPECT_NEAR(frames, seconds * 60, 1);
}

TEST(Pacing, RateChangesTakeEffectAtOnce) {
    FramePacer p;
    // The same pacer goes through both halves, so time left over from the first carries into the
    // second; hence the tolerance of one frame. A pacer that held on to the old rate would end
    // near 100 instead of 150.
    int frames = run_ticks(p, 0.01, 50, 100);  // 1 s at 50
    frames += run_ticks(p, 0.01, 100, 100);    // 1 s at 100
    EXPECT_NEAR(frames, 150, 1);
}

TEST(Pacing, BacklogAfterTheCapIsBounded) {
    FramePacer p;
    p.advance(0.2, 60);
    // Twelve periods are owed, but the loop ends at the cap of one tick, with time still in hand.
    while (p.take_frame(60)) {
    }
    // At most one period is still owed: the next frame is due at once, the one after is not.
    EXPECT_DOUBLE_EQ(p.seconds_until_due(60), 0);
    // No time is added, but the call starts a new tick, and with it a new allowance of frames. The
    // single frame that follows is the backlog that was kept; a second one would mean that more of
    // the twelve periods had survived the cap.
    p.advance(0, 60);
    EXPECT_TRUE(p.take_frame(60));
    EXPECT_FALSE(p.take_frame(60));
}

TEST(Pacing, WaitsUntilDue) {
    FramePacer p;
    p.advance(0.004, 60);
    EXPECT_FALSE(p.take_frame(60));
    // 16.7 ms less the 4 ms already passed leaves about 12.7 ms. The millisecond of tolerance
    // leaves room for a pacer that calls a frame due slightly early.
    EXPECT_NEAR(p.seconds_until_due(60), 1.0 / 60 - 0.004, 0.001);
    // A reset throws away the 4 ms gathered so far, so the wait is a full period again.
    p.reset();
    EXPECT_NEAR(p.seconds_until_due(60), 1.0 / 60, 0.001);
}

// ---- the prompt's field ----------------------------------------------------------------------

struct FieldCase {
    const char* name;
    double default_value;
    std::vector<std::string> steps;  // text to type; "<" is a Backspace
    std::string want_text;
    // Empty when the text is no number, as with "" or a lone "-".
    std::optional<double> want_value;
};

class Field : public ::testing::TestWithParam<FieldCase> {};

TEST_P(Field, Edits) {
    const FieldCase& c = GetParam();
    PromptField f;
    f.open(c.default_value);
    // A step's text is given to the field in one call but filtered character by character: "5-3"
    // becomes "53", since a minus counts just in first place.
    for (const std::string& s : c.steps) {
        if (s == "<")
            f.backspace();
        else
            f.type(s);
    }
    EXPECT_EQ(f.text(), c.want_text);
    EXPECT_EQ(f.value(), c.want_value);
}

// An opened default is selected, so the first accepted character replaces it and a Backspace
// clears it whole. Ignored letters leave the selection alone: after "x", "9" gives "9" and not
// "39". The cap is nine digits with the minus not counted, so "-1234567890" loses its last 0.
INSTANTIATE_TEST_SUITE_P(
    Window, Field,
    ::testing::Values(FieldCase{"default_prefilled", 40, {}, "40", 40},
                      FieldCase{"negative_default", -7, {}, "-7", -7},
                      FieldCase{"fractional_default_is_whole", 2.9, {}, "2", 2},
                      FieldCase{"typing_replaces_the_default", 40, {"12"}, "12", 12},
                      FieldCase{"backspace_clears_the_default", 40, {"<"}, "", std::nullopt},
                      FieldCase{"then_edits_one_by_one", 0, {"123", "<"}, "12", 12},
                      FieldCase{"leading_minus", 0, {"-", "5"}, "-5", -5},
                      FieldCase{"minus_only_first", 0, {"5-3"}, "53", 53},
                      FieldCase{"lone_minus_is_nothing", 0, {"-"}, "-", std::nullopt},
                      FieldCase{"letters_ignored", 3, {"a", "b"}, "3", 3},
                      FieldCase{"letters_keep_the_selection", 3, {"x", "9"}, "9", 9},
                      FieldCase{"capped_length", 0, {"1234567890123"}, "123456789", 123456789},
                      FieldCase{"capped_after_minus", 0, {"-1234567890"}, "-123456789", -123456789},
                      FieldCase{"backspace_on_empty", 0, {"<", "<"}, "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Field, OpensSelected) {
    PromptField f;
    // Even a default of 0 is selected, so typing 1 gives "1" and not "01".
    f.open(0);
    EXPECT_TRUE(f.selected());
    f.type("1");
    EXPECT_FALSE(f.selected());
}

// ---- keys and window size ----------------------------------------------------------------------

TEST(Keys, MapToTheGamesKeys) {
    // Digits on the keypad and in the top row give the same key, as do both Enters. Keys with no
    // name of their own in the game become Key::Other rather than nothing, so they still count as
    // presses.
    struct Case {
        SDL_Keycode sdl;
        Key key;
    } cases[] = {{SDLK_a, Key::A},
                 {SDLK_s, Key::S},
                 {SDLK_z, Key::Z},
                 {SDLK_0, Key::Num0},
                 {SDLK_3, Key::Num3},
                 {SDLK_9, Key::Num9},
                 {SDLK_KP_0, Key::Num0},
                 {SDLK_KP_4, Key::Num4},
                 {SDLK_KP_9, Key::Num9},
                 {SDLK_SPACE, Key::Space},
                 {SDLK_ESCAPE, Key::Escape},
                 {SDLK_RETURN, Key::Enter},
                 {SDLK_KP_ENTER, Key::Enter},
                 {SDLK_LSHIFT, Key::Other},
                 {SDLK_RSHIFT, Key::Other},
                 {SDLK_LCTRL, Key::Other},
                 {SDLK_RCTRL, Key::Other},
                 {SDLK_F1, Key::Other},
                 {SDLK_UP, Key::Other},
                 {SDLK_BACKSPACE, Key::Other}};
    for (const Case& c : cases) EXPECT_EQ(sdl::map_key(c.sdl), c.key) << SDL_GetKeyName(c.sdl);
}

TEST(WindowSize, FitsTheDisplay) {
    struct Case {
        double w, h;
        int usable_w, usable_h;
        int want_w, want_h;
    } cases[] = {
        {518.4, 921.6, 1920, 1040, 518, 922},  // fits as wished
        {518.4, 921.6, 1366, 728, 369, 655},   // a small laptop: shrunk, aspect kept
        {518.4, 921.6, 1024, 600, 304, 540},   // 1024 x 600, the metainfo's smallest screen
        {518.4, 921.6, 0, 0, 518, 922},        // display unknown: as wished
        {0, -5, 1920, 1080, 1, 1},             // nonsense wishes still make a window
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        // A window that is too large shrinks to 90 % of the usable size. On 1366 x 728 the height
        // becomes 0.9 x 728 = 655.2 and the width 655.2 x 518.4 / 921.6 = 368.6, rounded to 655
        // and 369. At 1920 x 1040 the limit is 936, so 921.6 fits as it is.
        sdl::fit_window_to_display(c.w, c.h, c.usable_w, c.usable_h, w, h);
        EXPECT_EQ(w, c.want_w) << c.usable_w << "x" << c.usable_h;
        EXPECT_EQ(h, c.want_h) << c.usable_w << "x" << c.usable_h;
    }
}

// 432 x 768 is the window at scale 1; a denser screen opens it larger, in the usable area.
TEST(WindowSize, FollowsTheScreensDensity) {
    struct Case {
        const char* name;
        // In order: the usable width and height, the dots per inch (0 when unknown), the scaling
        // the system already does and, where given, the screen's height in lines.
        sdl::DisplayInfo display;
        double scale;
        int want_w, want_h;
    } cases[] = {
        {"96 dpi, 1920 x 1080", {1920, 1040, 96, 1}, 1, 432, 768},
        {"a 24-inch 92 dpi screen rounds to 1", {1920, 1050, 92, 1}, 1, 432, 768},
        {"3840 x 2160 at 192 dpi: twice as large", {3840, 2112, 192, 1}, 2, 864, 1536},
        {"the same screen scaled by the system itself", {1920, 1056, 192, 2}, 1, 432, 768},
        {"2560 x 1440 at 109 dpi", {2560, 1400, 109, 1}, 1.25, 540, 960},
        {"a dense laptop, kept inside the usable area", {1920, 1040, 157, 1}, 1.75, 527, 936},
        {"dpi unknown", {1920, 1040, 0, 1}, 1, 432, 768},
        {"dpi unknown on a 1080-line screen", {1920, 1040, 0, 1, 1080}, 1, 432, 768},
        {"dpi unknown on a 2160-line screen: twice", {3840, 2112, 0, 1, 2160}, 2, 864, 1536},
        {"dpi unknown, a 2160-line screen the system scales",
         {1920, 1056, 0, 2, 1080},
         1,
         432,
         768},
        {"a low-density projector never shrinks", {1280, 720, 40, 1}, 1, 365, 648},
    };
    for (const Case& c : cases) {
        // The scale is dpi / 96 over the system's own scaling, to the nearest quarter and at least
        // 1: 109 / 96 = 1.14 gives 1.25, and 192 / 96 / 2 gives 1. Without a dpi the lines decide:
        // 2160 / 1080 = 2.
        EXPECT_DOUBLE_EQ(sdl::window_scale(c.display), c.scale) << c.name;
        int w = 0, h = 0;
        // The scaled size is still held to the display: at 1.75 the window would be 756 x 1344,
        // but 90 % of 1040 lines is 936, which leaves 527 x 936.
        sdl::window_size_for(432, 768, c.display, w, h);
        EXPECT_EQ(w, c.want_w) << c.name;
        EXPECT_EQ(h, c.want_h) << c.name;
        if (c.display.usable_w > 0) {
            EXPECT_LE(w, c.display.usable_w) << c.name;
            EXPECT_LE(h, c.display.usable_h) << c.name;
        }
    }
}

// ---- keys the window keeps ----------------------------------------------------------------------

// F11 and Alt+Enter toggle fullscreen and give the game no key at all, so they are never taps;
// the Alt of any other combination, or Alt alone, is still a key press for the game.
TEST(WindowKeys, FullscreenKeysAreNotTaps) {
    struct Press {
        bool down;
        SDL_Keycode key;
        // The modifiers held at that moment, as SDL reports them with the key. A release passes on
        // just its key, so WindowKeys has to remember a held Alt by itself.
        Uint16 mod;
    };
    struct Case {
        const char* name;
        std::vector<Press> presses;
        int toggles;
        std::vector<Key> game_keys;
    } cases[] = {
        {"F11", {{true, SDLK_F11, 0}, {false, SDLK_F11, 0}}, 1, {}},
        {"Alt+Enter",
         {{true, SDLK_LALT, KMOD_LALT},
          {true, SDLK_RETURN, KMOD_LALT},
          {false, SDLK_RETURN, KMOD_LALT},
          {false, SDLK_LALT, 0}},
         1,
         {}},
        {"AltGr+keypad Enter",
         {{true, SDLK_RALT, KMOD_RALT}, {true, SDLK_KP_ENTER, KMOD_RALT}, {false, SDLK_RALT, 0}},
         1,
         {}},
        {"Enter alone is a key", {{true, SDLK_RETURN, 0}}, 0, {Key::Enter}},
        {"Space is a key", {{true, SDLK_SPACE, 0}}, 0, {Key::Space}},
        {"Alt alone taps when let go",
         {{true, SDLK_LALT, KMOD_LALT}, {false, SDLK_LALT, 0}},
         0,
         {Key::Other}},
        {"Alt+3: both keys, Alt first",
         {{true, SDLK_LALT, KMOD_LALT}, {true, SDLK_3, KMOD_LALT}, {false, SDLK_LALT, 0}},
         0,
         {Key::Other, Key::Num3}},
    };
    for (const Case& c : cases) {
        // A new one for each case, as a held Alt is state that would leak into the next.
        sdl::WindowKeys keys;
        int toggles = 0;
        std::vector<Key> got;
        for (const Press& p : c.presses) {
            sdl::KeyAction a = p.down ? keys.down(p.key, p.mod, false) : keys.up(p.key);
            toggles += a.toggle_fullscreen;
            // One action can carry two keys. Alt going down gives nothing yet, since it may turn
            // out to be Alt+Enter. When 3 follows, that press delivers both, Alt's Key::Other
            // first, and the later release of Alt adds nothing.
            for (int i = 0; i < a.game_keys; ++i) got.push_back(a.keys[i]);
        }
        EXPECT_EQ(toggles, c.toggles) << c.name;
        EXPECT_EQ(got, c.game_keys) << c.name;
    }
    // A held key's repeats are not presses, and a lost focus forgets a held Alt.
    sdl::WindowKeys keys;
    EXPECT_EQ(keys.down(SDLK_F11, 0, true).toggle_fullscreen, false);
    EXPECT_EQ(keys.down(SDLK_SPACE, 0, true).game_keys, 0);
    // Without the reset this release would count as Alt pressed alone and give the game a tap, as
    // in the case above. Leaving the window with an Alt shortcut must not do that.
    keys.down(SDLK_LALT, KMOD_LALT, false);
    keys.reset();
    EXPECT_EQ(keys.up(SDLK_LALT).game_keys, 0);
}

TEST(Pads, EveryButtonButTheDpadIsATap) {
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
        PadButton pb = sdl::map_pad_button(b);
        bool dpad = b == SDL_CONTROLLER_BUTTON_DPAD_UP || b == SDL_CONTROLLER_BUTTON_DPAD_DOWN ||
                    b == SDL_CONTROLLER_BUTTON_DPAD_LEFT || b == SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
        // A new Input for each button, so that a tap from the one before can't hide a button that
        // gives none.
        Input in;
        in.pad_button(pb);
        const char* name =
            SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(b));
        EXPECT_EQ(in.tapped(), !dpad) << name;
        EXPECT_EQ(in.pad_pressed(), !dpad) << name;
        // A pad press is a tap without a position, so it must not pass for a press of the pointer.
        EXPECT_FALSE(in.pointer_pressed());
        // The script names each button as SDL does, and means the same button.
        PadButton named = PadButton::other;
        if (name) {
            // Going from SDL's name back to a button must give what map_pad_button gave for the
            // number, or a script would press something else than the player does.
            EXPECT_TRUE(pad_button_from_name(name, named)) << name;
            EXPECT_EQ(named, pb) << name;
        }
    }
}

// ---- crisp scaling -----------------------------------------------------------------------------

TEST(Crisp, WholeScalesThenTheFraction) {
    struct Case {
        const char* name;
        ViewRect v;
        int out_w, out_h;
        bool use;
        // The whole scale, then the size of the target in between, drawn at that scale before the
        // last step stretches it to the port. The size is 0 in rows that use no target.
        int k, w, h;
    } cases[] = {
        // The desktop port (1.2 x the view) in a window of its own size: world 1:1, then 1.2.
        {"the port's own size", view(0, 0, 432, 768, 0, 518.4, 921.6), 518, 922, true, 1, 432, 769},
        {"exactly twice the view", view(0, 0, 432, 768, 0, 432, 768), 864, 1536, false, 2, 0, 0},
        {"a 4K fullscreen", view(0, 0, 432, 768, 0, 518.4, 921.6), 3840, 2160, true, 2, 864, 1536},
        {"zoomed in to 70 %", view(0, 0, 302.4, 537.6, 0, 518.4, 921.6), 518, 922, true, 1, 302,
         538},
        {"a small window", view(0, 0, 432, 768, 0, 518.4, 921.6), 259, 461, true, 1, 432, 769},
        {"too small to help", view(0, 0, 432, 768, 0, 518.4, 921.6), 100, 178, false, 1, 0, 0},
    };
    for (const Case& c : cases) {
        PortFit fit = sdl::fit_port(c.v.port_w, c.v.port_h, c.out_w, c.out_h);
        // At 3840 x 2160 the port is 1215 wide, 2.81 times the view, so the world is drawn at 2
        // (864 x 1536) and the rest is stretched. The 769 lines at scale 1 match the rounded
        // port's shape: 432 x 922 / 518 = 768.9. At exactly twice the view no fraction is left, so
        // no target is needed.
        sdl::CrispPlan p = sdl::plan_crisp(c.v, fit);
        EXPECT_EQ(p.use, c.use) << c.name;
        EXPECT_EQ(p.k, c.k) << c.name;
        if (!c.use) continue;
        EXPECT_EQ(p.w, c.w) << c.name;
        EXPECT_EQ(p.h, c.h) << c.name;
    }
}

// While the camera widens the view from 70 % to 100 % over 40 frames, every frame is drawn with
// whole target pixels per world pixel: the art keeps its pixels even, only the final smoothing
// changes with the zoom.
TEST(Crisp, TheWideningKeepsWholePixels) {
    for (int out_h : {922, 1536, 2160}) {
        // The width follows from the port's shape, so the port fills the output without bars: 922
        // lines give 519, 2160 give 1215.
        int out_w = static_cast<int>(std::lround(out_h * 518.4 / 921.6));
        for (int f = 0; f <= 40; ++f) {
            double z = 0.7 + 0.3 * f / 40;
            ViewRect v = view(0, 0, 432 * z, 768 * z, 0, 518.4, 921.6);
            PortFit fit = sdl::fit_port(v.port_w, v.port_h, out_w, out_h);
            sdl::CrispPlan p = sdl::plan_crisp(v, fit);
            // With a target, the art's pixel size is decided there; without one, straight in the
            // output.
            double per_world = p.use ? p.w / v.w : fit.w / v.w;
            // The target's size is whole and the view's is not, so the ratio is slightly off: 302
            // / 302.4 = 0.999. At 2160 lines the full scale falls from 1215 / 302.4 = 4.02 to
            // 2.81, so k itself steps down during the widening, and the check holds against the k
            // of each frame.
            EXPECT_NEAR(per_world, p.k, 0.01 * p.k) << out_h << " frame " << f;
            EXPECT_GE(p.k, 1);
        }
    }
}

}  // namespace
}  // namespace gx::test

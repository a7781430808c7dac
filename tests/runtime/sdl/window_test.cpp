// The window's logic without a window: letterbox and view mapping, pacing, the prompt's field,
// keys and window sizes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/sdl/renderer.h"
#include "runtime/sdl/window.h"

namespace gx::test {
namespace {

using sdl::FramePacer;
using sdl::PortFit;
using sdl::PromptField;

ViewRect view(double x, double y, double w, double h, double angle, double pw, double ph) {
    return ViewRect{x, y, w, h, angle, pw, ph};
}

// ---- fitting the port ------------------------------------------------------------------------

struct FitCase {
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
    if (f.w > 0) {
        EXPECT_DOUBLE_EQ(f.sx, f.w / c.port_w);
        EXPECT_DOUBLE_EQ(f.sy, f.h / c.port_h);
    }
}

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
    to.apply(c.view.x + c.view.w / 2, c.view.y + c.view.h / 2, ox, oy);
    EXPECT_NEAR(ox, fit.x + fit.w / 2.0, 1e-6);
    EXPECT_NEAR(oy, fit.y + fit.h / 2.0, 1e-6);
}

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
    int window_w, window_h, out_w, out_h;
    double px, py;
    double want_x, want_y;
};

class WindowPoints : public ::testing::TestWithParam<PointCase> {};

TEST_P(WindowPoints, LandInTheWorld) {
    const PointCase& c = GetParam();
    double wx, wy;
    sdl::window_point_to_world(c.view, c.window_w, c.window_h, c.out_w, c.out_h, c.px, c.py, wx,
                               wy);
    EXPECT_NEAR(wx, c.want_x, 0.01);
    EXPECT_NEAR(wy, c.want_y, 0.01);
}

const ViewRect kDesktop = view(0, 0, 432, 768, 0, 518.4, 921.6);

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
        p.advance(seconds, fps);
        while (p.take_frame(fps)) ++frames;
    }
    return frames;
}

struct PaceCase {
    const char* name;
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
    double seconds = 100 * (0.0177 + 0.0157 + 0.0170 + 0.0163 + 0.0181 + 0.0152);
    EXPECT_NEAR(frames, seconds * 60, 1);
}

TEST(Pacing, RateChangesTakeEffectAtOnce) {
    FramePacer p;
    int frames = run_ticks(p, 0.01, 50, 100);  // 1 s at 50
    frames += run_ticks(p, 0.01, 100, 100);    // 1 s at 100
    EXPECT_NEAR(frames, 150, 1);
}

TEST(Pacing, BacklogAfterTheCapIsBounded) {
    FramePacer p;
    p.advance(0.2, 60);
    while (p.take_frame(60)) {
    }
    // At most one period is still owed: the next frame is due at once, the one after is not.
    EXPECT_DOUBLE_EQ(p.seconds_until_due(60), 0);
    p.advance(0, 60);
    EXPECT_TRUE(p.take_frame(60));
    EXPECT_FALSE(p.take_frame(60));
}

TEST(Pacing, WaitsUntilDue) {
    FramePacer p;
    p.advance(0.004, 60);
    EXPECT_FALSE(p.take_frame(60));
    EXPECT_NEAR(p.seconds_until_due(60), 1.0 / 60 - 0.004, 0.001);
    p.reset();
    EXPECT_NEAR(p.seconds_until_due(60), 1.0 / 60, 0.001);
}

// ---- the prompt's field ----------------------------------------------------------------------

struct FieldCase {
    const char* name;
    double default_value;
    std::vector<std::string> steps;  // text to type; "<" is a Backspace
    std::string want_text;
    std::optional<double> want_value;
};

class Field : public ::testing::TestWithParam<FieldCase> {};

TEST_P(Field, Edits) {
    const FieldCase& c = GetParam();
    PromptField f;
    f.open(c.default_value);
    for (const std::string& s : c.steps) {
        if (s == "<")
            f.backspace();
        else
            f.type(s);
    }
    EXPECT_EQ(f.text(), c.want_text);
    EXPECT_EQ(f.value(), c.want_value);
}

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
    f.open(0);
    EXPECT_TRUE(f.selected());
    f.type("1");
    EXPECT_FALSE(f.selected());
}

// ---- keys and window size ----------------------------------------------------------------------

TEST(Keys, MapToTheGamesKeys) {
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
        {518.4, 921.6, 0, 0, 518, 922},        // display unknown: as wished
        {0, -5, 1920, 1080, 1, 1},             // nonsense wishes still make a window
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        sdl::fit_window_to_display(c.w, c.h, c.usable_w, c.usable_h, w, h);
        EXPECT_EQ(w, c.want_w) << c.usable_w << "x" << c.usable_h;
        EXPECT_EQ(h, c.want_h) << c.usable_w << "x" << c.usable_h;
    }
}

}  // namespace
}  // namespace gx::test

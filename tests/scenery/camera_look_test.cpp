// The game's camera as a screenshot shows it, drawn by the window's renderer on a software
// surface.
#include <gtest/gtest.h>

#include "runtime/sdl/canvas.h"
#include "support/harness.h"

namespace gx {
namespace {

using test::Harness;
using test::HarnessOptions;

// Drawn as a screenshot is, on every display configuration: the close-up, half way through the
// widening and after it, no row or column of the picture is bare background.
TEST(GameCameraLook, NoBlankBandOnAnyDisplay) {
    struct Case {
        const char* name;
        Platform platform;
        bool browser;
        double display_w, display_h;
    };
    for (Case k : {Case{"windows", Platform::windows, false, 1920, 1080},
                   Case{"linux", Platform::linux, false, 1920, 1080},
                   Case{"macos", Platform::macos, false, 2560, 1600},
                   Case{"browser", Platform::linux, true, 1280, 720},
                   Case{"android", Platform::android, false, 1080, 2340},
                   Case{"ios", Platform::ios, false, 1125, 2436},
                   Case{"winphone", Platform::winphone, false, 720, 1280}}) {
        HarnessOptions o;
        o.platform = k.platform;
        o.browser = k.browser;
        o.display_w = k.display_w;
        o.display_h = k.display_h;
        Harness h(o);
        h.to_level();
        auto blank_lines = [&] {
            const DrawList& list = h.game().draw_list();
            int w = 0, hh = 0;
            sdl::SoftwareCanvas::screenshot_size(list.view, w, hh);
            sdl::SoftwareCanvas canvas(shared_sprites(), w, hh);
            canvas.draw(list);
            const Rgb bg = h.game().scene().background;
            int blank = 0;
            for (int y = 0; y < hh; ++y) {
                bool all = true;
                for (int x = 0; x < w && all; ++x) all = canvas.pixel(x, y) == bg;
                blank += all;
            }
            for (int x = 0; x < w; ++x) {
                bool all = true;
                for (int y = 0; y < hh && all; ++y) all = canvas.pixel(x, y) == bg;
                blank += all;
            }
            return blank;
        };
        h.frames(60);  // past the opening fade
        EXPECT_EQ(blank_lines(), 0) << k.name << " close-up";
        h.press(20, 20);
        h.frames(21);
        EXPECT_EQ(blank_lines(), 0) << k.name << " widening";
        h.frames(40);
        EXPECT_EQ(blank_lines(), 0) << k.name << " widened";
    }
}

}  // namespace
}  // namespace gx

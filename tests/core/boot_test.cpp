// Boot, display configuration and the intro.
#include <gtest/gtest.h>

#include <string_view>

#include "build_config.h"
#include "core/boot.h"
#include "core/scenes.h"
#include "storage/store_access.h"
#include "support/harness.h"

namespace gx {
namespace {

using test::Harness;
using test::HarnessOptions;

// Launches the game and follows its first frames: what the boot takes from and leaves in the
// store, where the random seed comes from, how the view is set for each platform and when the
// intro gives way to the level. The launch checks look at the Harness as soon as it is built; the
// display and intro checks step it frame by frame, since the display is set on the third frame and
// the intro follows. Where two launches share a store, the files object is made outside and handed
// to both.
TEST(Boot, EveryLaunchStartsInSoundModeOneWhateverTheStoreHeld) {
    for (double stored : {0.0, 2.0}) {
        MemorySecureMapFiles files;
        {
            Harness first({}, &files);
            first.gl().sfx = 0;
            SiniContext s = store(first.game());
            vrk_sini_open(s, kSettingsFile);
            vrk_sini_write_real(s, "options", "sfx", stored);
            vrk_sini_close(s);
        }
        Harness next({}, &files);
        EXPECT_EQ(next.gl().sfx, 1);
        SiniContext s = store(next.game());
        vrk_sini_open(s, kSettingsFile);
        // The boot writes the mode back as well, so the store no longer holds the 0 or 2. The
        // fallback of -1 would show a missing entry.
        EXPECT_EQ(vrk_sini_read_real(s, "options", "sfx", -1), 1);
        vrk_sini_close(s);
    }
}

TEST(Boot, SeedsFromTheClocksSecondsSoLaunchesInTheSameSecondMatch) {
    auto draws = [](int second, int hour) {
        HarnessOptions o;
        // Takes away the harness's own fixed seed, so that the launch has to use the clock.
        o.seed.reset();
        o.clock_second = second;
        Harness h(o);
        h.system.time.hour = hour;
        std::vector<double> out;
        for (int i = 0; i < 5; ++i) out.push_back(h.game().rng().real(1000));
        return out;
    };
    EXPECT_EQ(draws(17, 3), draws(17, 22));
    EXPECT_NE(draws(17, 3), draws(18, 3));
    HarnessOptions fixed;
    fixed.seed = 17;
    Harness h(fixed);
    EXPECT_EQ(h.game().rng().seed(), 17u);
}

TEST(Boot, SetsLaunchStateAndInitialisesTheBackendWithTheBuildKeys) {
    Harness h;
    EXPECT_EQ(h.gl().Ad_Interstitial_Count, 0);
    EXPECT_EQ(h.gl().Ad_Interstitial_Trigger, 4);
    EXPECT_TRUE(h.backend.initialised);
    // A build that names no backend has empty keys; one that does has 40 letters and digits each.
    EXPECT_EQ(h.backend.keys_well_formed, std::string_view(build::backend_rest_key).size() == 40);
    EXPECT_NE(std::find(h.calls.calls.begin(), h.calls.calls.end(),
                        "system.disable_double_tap_secondary"),
              h.calls.calls.end());
    // The store visit of the boot, exactly.
    ASSERT_GE(h.log.lines.size(), 4u);
    EXPECT_EQ(h.log.lines[0], "OPEN INI NOT FOUND: settings");
    EXPECT_EQ(h.log.lines.back(), "CLOSE INI: ");
}

struct DisplayCase {
    Platform platform;
    bool browser;
    double dw, dh;
    double config;
    double vw, vh, pw, ph;
};

TEST(Boot, ConfiguresTheDisplayOnTheThirdFrameForEveryPlatform) {
    // Desktops and browsers get a fixed 432 by 768 view with a port 1.2 times as large, 518.4 by
    // 921.6. Phones get a width of 540 and the height that keeps the display's shape: 1080 by 2340
    // gives 540 * 2340 / 1080 = 1170. The ios case has fractions to show that the sides are
    // rounded before the division, to 1170 and 2532.
    const DisplayCase cases[] = {
        {Platform::windows, false, 1920, 1080, 0, 432, 768, 518.4, 921.6},
        {Platform::linux, false, 1920, 1080, 1, 432, 768, 518.4, 921.6},
        {Platform::macos, false, 2560, 1600, 2, 432, 768, 518.4, 921.6},
        {Platform::android, false, 1080, 1920, 3, 540, 960, 540, 960},
        {Platform::android, false, 1080, 2340, 3, 540, 1170, 540, 1170},
        {Platform::ios, false, 1170.4, 2531.6, 4, 540, 540 / (1170.0 / 2532), 540,
         540 / (1170.0 / 2532)},
        {Platform::winphone, false, 720, 1280, 5, 540, 960, 540, 960},
        {Platform::android, true, 1080, 2340, 6, 432, 768, 518.4, 921.6},
        {Platform::other, false, 800, 600, 0, 432, 768, 518.4, 921.6},
    };
    for (const DisplayCase& c : cases) {
        HarnessOptions o;
        o.platform = c.platform;
        o.browser = c.browser;
        o.display_w = c.dw;
        o.display_h = c.dh;
        Harness h(o);
        h.frames(2);
        EXPECT_EQ(h.gl().Config, 0);
        EXPECT_EQ(h.game().scene().name, kSceneBoot);
        // The boot scene's own view changes too, in the frame that configures the display.
        ViewRect boot_view;
        // The earlier hook is kept and called from the new one, so whatever was already listening
        // goes on working.
        auto drawn = h.game().on_frame_drawn;
        h.game().on_frame_drawn = [&](Game& g) {
            // By the time frame() returns the intro is the current scene, so the boot's view can
            // be caught only while its last frame is drawn.
            if (g.scene().name == kSceneBoot) boot_view = g.view();
            if (drawn) drawn(g);
        };
        h.frame();
        EXPECT_NEAR(boot_view.w, c.vw, 1e-9) << platform_name(c.platform);
        EXPECT_NEAR(boot_view.h, c.vh, 1e-9) << platform_name(c.platform);
        EXPECT_NEAR(boot_view.port_w, c.pw, 1e-9);
        EXPECT_NEAR(boot_view.port_h, c.ph, 1e-9);
        EXPECT_EQ(h.gl().Config, c.config) << platform_name(c.platform);
        ASSERT_EQ(h.game().scene().name, kSceneIntro);
        const ViewRect& v = h.game().view();
        EXPECT_EQ(v.x, 0);
        EXPECT_EQ(v.y, 0);
        EXPECT_NEAR(v.w, c.vw, 1e-9);
        EXPECT_NEAR(v.h, c.vh, 1e-9);
        EXPECT_NEAR(v.port_w, c.pw, 1e-9);
        EXPECT_NEAR(v.port_h, c.ph, 1e-9);
        // The expected width tells the two groups apart: 432 for desktops and browsers, 540 for
        // phones. Only the first group asks for the window to be centred.
        bool desktop = c.vw == 432;
        EXPECT_EQ(h.game().window().centre_requests, desktop ? 1 : 0);
        if (desktop) {
            EXPECT_EQ(h.game().window().width, 432);
        }
        EXPECT_NEAR(h.game().window().surface_height, c.vh, 1e-9);
        // Every later scene starts with the same view.
        h.to_level();
        EXPECT_NEAR(h.game().view().h, c.vh, 1e-9);
        EXPECT_EQ(h.game().view().x, 0);
    }
}

TEST(Intro, HoldsItsLastFrameFor120FramesAndChangesSceneOnTheNext) {
    Harness h;
    h.frames(3);
    ASSERT_EQ(h.game().scene().name, kSceneIntro);
    auto* intro = h.game().first<O_Intro>();
    ASSERT_NE(intro, nullptr);
    EXPECT_DOUBLE_EQ(intro->x, 216);
    EXPECT_DOUBLE_EQ(intro->y, 768 * 0.45);
    EXPECT_EQ(intro->image_xscale, 0.75);
    // Sound 60 was started with the intro (it belongs to the first intro frame's sounds).
    h.frame();
    EXPECT_EQ(h.plays_in_frame(3), std::vector<int>{60});
    ASSERT_TRUE(h.run_until([](Game& g) {
        auto* i = g.first<O_Intro>();
        return i && i->timer_start == 1;
    }));
    intro = h.game().first<O_Intro>();
    ASSERT_GE(intro->sprite_index, 0);
    // Frames are numbered from 0, so the last is one less than the count.
    int last = h.game().sprites().get(intro->sprite_index).frame_count() - 1;
    for (int step = 1; step <= 120; ++step) {
        h.frame();
        ASSERT_EQ(h.game().scene().name, kSceneIntro) << step;
        EXPECT_EQ(static_cast<int>(h.game().first<O_Intro>()->image_index), last);
    }
    // The 121st frame after the timer started: the loop has shown that the first 120 stay in the
    // intro.
    h.frame();
    EXPECT_EQ(h.game().scene().name, kSceneLevel);
}

}  // namespace
}  // namespace gx

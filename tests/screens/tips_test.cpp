// The first-run tips: when they show, their two pages, the presses that count and the
// dismissal that is stored once and starts the waves.
#include <gtest/gtest.h>

#include "enemies/waves.h"
#include "screens/tips.h"
#include "screens_support.h"
#include "storage/store_access.h"

namespace gx {
namespace {

using test::drawn_text;
using test::Harness;
using test::press_elsewhere;

double stored_tips(Game& g) {
    SiniContext s = store(g);
    vrk_sini_open(s, kSettingsFile);
    double v = vrk_sini_read_real(s, "tips", "activated", -1);
    vrk_sini_close(s);
    return v;
}

// The first run on a fresh store: the start tap brings the tips.
class Tips : public ::testing::Test {
protected:
    void SetUp() override {
        h.to_level();
        h.frame();
        press_elsewhere(h);
        h.frame();
        ASSERT_EQ(h.gl().Tap_To_Start, 1);
        tips = h.game().first<O_Tips>();
        ASSERT_NE(tips, nullptr);
    }
    // Runs until the overlay has drawn `n` frames.
    void to_shown(int n) {
        int left = n - static_cast<int>(tips->time_show);
        ASSERT_GE(left, 0);
        h.frames(left);
        ASSERT_EQ(tips->time_show, n);
    }
    void press_at_frame(int n) {
        to_shown(n - 1);
        press_elsewhere(h);
        h.frame();
    }
    Harness h;
    O_Tips* tips = nullptr;
};

TEST_F(Tips, TheStartTapBringsTheTipsAndNoWaves) {
    EXPECT_EQ(tips->time_show, 1);  // created and drawn on the start tap's frame
    EXPECT_EQ(h.game().count<O_Enemies>(), 0);
}

TEST_F(Tips, BandAndTextFadeInFromFrame21) {
    struct Case {
        int frame;
        bool drawn;
        double band, text;
    };
    const Case cases[] = {{20, false, 0, 0},    {21, true, 0.02, 0.02}, {45, true, 0.5, 0.5},
                          {60, true, 0.5, 0.8}, {70, true, 0.5, 1},     {120, true, 0.5, 1}};
    for (const Case& c : cases) {
        to_shown(c.frame);
        auto first = drawn_text(h.game(), "Tap once to jump");
        auto second = drawn_text(h.game(), "Twice to double jump");
        EXPECT_EQ(first.has_value(), c.drawn) << "frame " << c.frame;
        if (!first || !second) continue;
        EXPECT_NEAR(first->alpha, c.text, 1e-9) << "frame " << c.frame;
        EXPECT_NEAR(second->y - first->y, 40, 1e-12);
        const ViewRect& v = h.game().view();
        EXPECT_NEAR(first->y, v.y + v.h / 2 - 70, 1e-9);
        bool band = false;
        for (const auto& cmd : h.game().draw_list().cmds)
            if (const auto* r = std::get_if<RectCmd>(&cmd); r && r->y2 - r->y1 == 108) {
                band = true;
                EXPECT_NEAR(r->alpha, c.band, 1e-9) << "frame " << c.frame;
            }
        EXPECT_TRUE(band) << "frame " << c.frame;
    }
}

TEST_F(Tips, PressesCountFromFrame31AndTwoInOneFrameAreOne) {
    for (int frame : {5, 20, 30}) {
        press_at_frame(frame);
        EXPECT_EQ(tips->step, 0) << "frame " << frame;
    }
    EXPECT_EQ(h.gl().Tap_To_Start, 4);  // the controller still counts every one as a tap
    to_shown(40);
    press_elsewhere(h);
    press_elsewhere(h);
    h.frame();
    EXPECT_EQ(tips->step, 1);
    EXPECT_TRUE(h.game().exists<O_Tips>());
    EXPECT_TRUE(drawn_text(h.game(), "GOOD LUCK"));
    EXPECT_FALSE(drawn_text(h.game(), "Tap once to jump"));
}

TEST_F(Tips, KeysNeverTurnThePage) {
    to_shown(50);
    for (int i = 0; i < 5; ++i) {
        h.key(Key::Space);
        h.frame();
    }
    EXPECT_EQ(tips->step, 0);
    EXPECT_TRUE(h.game().exists<O_Tips>());
}

// A pad has no pointer: its buttons turn the pages as presses do, from the same frame on,
// while the D-pad does nothing here either.
TEST_F(Tips, AGamepadButtonTurnsThePagesAsAPressDoes) {
    auto pad_at_frame = [&](int n, PadButton b) {
        to_shown(n - 1);
        h.game().input().pad_button(b);
        h.frame();
    };
    pad_at_frame(30, PadButton::a);
    EXPECT_EQ(tips->step, 0);
    pad_at_frame(31, PadButton::a);
    EXPECT_EQ(tips->step, 1);
    pad_at_frame(40, PadButton::dpad_up);
    EXPECT_EQ(tips->step, 1);
    EXPECT_EQ(stored_tips(h.game()), -1);
    pad_at_frame(41, PadButton::start);
    EXPECT_FALSE(h.game().exists<O_Tips>());
    EXPECT_EQ(stored_tips(h.game()), 0);
    EXPECT_EQ(h.game().count<O_Enemies>(), 1);
}

TEST_F(Tips, TheSecondPageKeepsItsAlphaAndTheNextPressStoresTheFlagAndStartsTheWavesOnce) {
    press_at_frame(40);
    ASSERT_EQ(tips->step, 1);
    auto luck = drawn_text(h.game(), "GOOD LUCK");
    ASSERT_TRUE(luck);
    EXPECT_NEAR(luck->alpha, 0.4, 1e-9);  // 20 frames of fade so far
    EXPECT_NEAR(luck->xscale, 2.5, 1e-12);
    EXPECT_EQ(stored_tips(h.game()), -1);  // nothing written yet

    press_at_frame(41);
    EXPECT_FALSE(h.game().exists<O_Tips>());
    EXPECT_TRUE(drawn_text(h.game(), "GOOD LUCK"));  // the dismissing frame still draws it
    EXPECT_EQ(stored_tips(h.game()), 0);
    EXPECT_EQ(h.gl().tips, 1);  // in memory until the next scene start
    EXPECT_EQ(h.game().count<O_Enemies>(), 1);
    for (int i = 0; i < 5; ++i) {
        press_elsewhere(h);
        h.frame();
    }
    EXPECT_EQ(h.game().count<O_Enemies>(), 1);

    // The next scene start reads the flag: the start tap goes straight to the waves.
    h.game().restart_scene();
    h.frame();
    EXPECT_EQ(h.gl().tips, 0);
    h.frame();
    press_elsewhere(h);
    h.frame();
    EXPECT_EQ(h.gl().Run_Time_Level, 1);
    EXPECT_EQ(h.game().count<O_Tips>(), 0);
    EXPECT_EQ(h.game().count<O_Enemies>(), 1);
}

}  // namespace
}  // namespace gx

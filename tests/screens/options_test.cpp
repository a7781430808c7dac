// The options menu: opening and closing it, the four buttons, the panels and their exit, the
// sound toggle and its store write, and the Stats panel's figures.
#include <gtest/gtest.h>

#include "screens/options.h"
#include "screens/score_display.h"
#include "screens_support.h"
#include "storage/store_access.h"

namespace gx {
namespace {

using test::drawn_text;
using test::Harness;
using test::press_elsewhere;
using test::press_on;

// Fixture for the menu tests. It starts on the title with the options button present and the menu
// closed; the helpers below act by real presses, so a test goes through the same input path as a
// player.
class Options : public ::testing::Test {
protected:
    void SetUp() override {
        h.to_level();
        // The controller brings the options button on the scene's first frame; by the third the
        // camera holds the title's close-up, where the menu is opened from.
        h.frames(3);
        ASSERT_EQ(h.game().count<O_Options>(), 1);
    }
    template <class T>
    void press() {
        // ASSERT_NE leaves only this helper when the entity is missing, which protects the
        // dereference below; the calling test still carries on.
        T* e = h.game().first<T>();
        ASSERT_NE(e, nullptr) << T::kind_name;
        press_on(h, *e);
        h.frame();
    }
    // On return the menu's first frame has already run, and the frame counts in the tests start
    // from there.
    void open_menu() {
        press<O_Options>();
        ASSERT_EQ(h.gl().options_on, 1);
    }
    int option_buttons() {
        Game& g = h.game();
        return g.count<O_Option_Button_1>() + g.count<O_Option_Button_2>() +
               g.count<O_Option_Button_3>() + g.count<O_Option_Button_4>();
    }
    // Reads the settings back from the store, not from the global, so it shows that the toggle was
    // really written. The default -1 is none of the modes 0, 1 and 2, so a missing entry cannot
    // pass for one.
    double stored_sfx() {
        SiniContext s = store(h.game());
        vrk_sini_open(s, kSettingsFile);
        double v = vrk_sini_read_real(s, "options", "sfx", -1);
        vrk_sini_close(s);
        return v;
    }
    Harness h;
};

TEST_F(Options, TheButtonSitsInTheBottomRightCornerSeeThrough) {
    const O_Options* b = h.game().first<O_Options>();
    const Sprite& s = h.game().sprites().get(b->sprite_index);
    const ViewRect& v = h.game().view();
    // 1.2 * 0.8 = 0.96, so a sprite 100 pixels wide has its position 96 pixels in from the right
    // edge. The height works the same way.
    EXPECT_DOUBLE_EQ(b->x, v.x + v.w - 1.2 * s.width * 0.8);
    EXPECT_DOUBLE_EQ(b->y, v.y + v.h - 1.2 * s.height * 0.8);
    EXPECT_EQ(b->image_alpha, 0.3);
    double x1, y1, x2, y2;
    // The position alone does not show where the sprite ends, so the box it covers is checked
    // against the view's edges too.
    ASSERT_TRUE(h.game().bbox(*b, b->x, b->y, x1, y1, x2, y2));
    EXPECT_LE(x2, v.x + v.w);
    EXPECT_LE(y2, v.y + v.h);
}

TEST_F(Options, OpeningDarkensTheViewAndRaisesFourButtons) {
    open_menu();
    EXPECT_EQ(h.gl().Tap_To_Start, 0);
    EXPECT_EQ(option_buttons(), 4);
    ASSERT_EQ(h.game().count<O_Options_BG>(), 1);
    const O_Options_BG* bg = h.game().first<O_Options_BG>();
    // The opening press already ran one step of 0.05. Thirteen more give 14 * 0.05 = 0.70, the
    // next reaches 0.75, and the last ten must not go past it.
    EXPECT_NEAR(bg->opacity, 0.05, 1e-9);
    h.frames(13);
    EXPECT_NEAR(bg->opacity, 0.70, 1e-9);
    h.frame();
    EXPECT_NEAR(bg->opacity, 0.75, 1e-9);
    h.frames(10);
    EXPECT_NEAR(bg->opacity, 0.75, 1e-9);
}

TEST_F(Options, EachButtonRisesAHundredPixelsAfterItsDelayAndFadesInOverFourteenFrames) {
    struct Case {
        int k;
        int first_moving_frame;
    };
    // Each button waits two frames longer than the one before: button k first moves on frame 2k -
    // 1.
    const Case cases[] = {{1, 1}, {2, 3}, {3, 5}, {4, 7}};
    open_menu();  // the menu's first frame has run
    Game& g = h.game();
    std::vector<Entity*> buttons = {g.first<O_Option_Button_1>(), g.first<O_Option_Button_2>(),
                                    g.first<O_Option_Button_3>(), g.first<O_Option_Button_4>()};
    const ViewRect& v = g.view();
    double start = v.y + v.h * 3 / 4;
    // Per frame of the menu, each button's distance risen and its alpha.
    std::vector<std::vector<std::pair<double, double>>> seen(4);
    // The state is stored before the next frame runs, and open_menu has already run one, so index
    // frame - 1 holds the menu as it stood after that numbered frame.
    for (int frame = 1; frame <= 60; ++frame) {
        for (int i = 0; i < 4; ++i)
            seen[i].push_back({start - buttons[i]->y, buttons[i]->image_alpha});
        h.frame();
    }
    for (const Case& c : cases) {
        const Entity* b = buttons[c.k - 1];
        EXPECT_DOUBLE_EQ(b->x, v.x + v.w * c.k / 5) << "button " << c.k;
        const auto& s = seen[c.k - 1];
        int f = c.first_moving_frame;
        if (f > 1) {
            // Index f - 2 is the frame just before the first move. Button 1 moves on frame 1 and
            // has no such entry, hence the guard.
            EXPECT_EQ(s[f - 2].first, 0) << "button " << c.k << " moved early";
        }
        EXPECT_NEAR(s[f - 1].first, 20, 1e-9) << "button " << c.k;
        // The fade lags the movement by a frame: the button has risen 20 pixels and is still fully
        // transparent.
        EXPECT_EQ(s[f - 1].second, 0) << "button " << c.k;
        // For button 4, f is 7, so this reads index 18, which is frame 19, the 13th counted from
        // frame 7.
        EXPECT_LT(s[f + 11].second, 1) << "button " << c.k;  // its 13th moving frame
        EXPECT_EQ(s[f + 12].second, 1) << "button " << c.k;  // its 14th
        EXPECT_NEAR(s.back().first, 100, 0.01) << "button " << c.k;
    }
}

TEST_F(Options, PressingTheButtonTwiceTakesTheMenuAwayAtOnce) {
    open_menu();
    h.frames(5);
    press<O_Options>();
    EXPECT_EQ(h.gl().options_on, 0);
    // Closing by the button skips the fade that a press elsewhere starts, so the background is
    // gone within the same frame and the options button stays.
    EXPECT_EQ(h.game().count<O_Options_BG>(), 0);
    EXPECT_EQ(option_buttons(), 0);
    EXPECT_EQ(h.game().count<O_Options>(), 1);
    EXPECT_EQ(h.gl().Tap_To_Start, 0);
}

TEST_F(Options, APressElsewhereClosesTheMenuAndOnlyTheNextStartsTheRun) {
    open_menu();
    h.frames(20);  // the background is at its full 0.75
    press_elsewhere(h);
    h.frame();
    EXPECT_EQ(h.gl().options_on, 0);
    EXPECT_EQ(h.gl().Tap_To_Start, 0);
    EXPECT_EQ(option_buttons(), 0);
    // The options button goes away as well and returns only with the end of the fade, so it cannot
    // be pressed in between.
    EXPECT_EQ(h.game().count<O_Options>(), 0);
    ASSERT_EQ(h.game().count<O_Options_BG>(), 1);
    EXPECT_EQ(h.game().first<O_Options_BG>()->destroy, 1);
    // From 0.75 in steps of 0.05: 0.1 on the 13th frame is not yet below it; the 14th is.
    h.frames(12);
    EXPECT_EQ(h.game().count<O_Options_BG>(), 1);
    // The frame of the closing press took the first step down, so the twelve since then end on the
    // 13th and this one is the 14th.
    h.frame();
    EXPECT_EQ(h.game().count<O_Options_BG>(), 0);
    EXPECT_EQ(h.game().count<O_Options>(), 1);
    EXPECT_EQ(h.gl().options_on, 0);
    // The same press that only closed the menu before now starts the run, since no menu or
    // background is left to take it.
    press_elsewhere(h);
    h.frame();
    EXPECT_EQ(h.gl().Tap_To_Start, 1);
    EXPECT_EQ(h.game().count<O_Options>(), 0);
}

TEST_F(Options, AKeyWithThePointerOnTheButtonIsNotAStartTap) {
    press<O_Options>();
    press<O_Options>();  // open and closed again; the pointer rests on the button
    // The key is judged together with the resting pointer: over the button it neither starts the
    // run nor opens the menu.
    h.key(Key::Space);
    h.frame();
    EXPECT_EQ(h.gl().Tap_To_Start, 0);
    EXPECT_EQ(h.game().count<O_Options_BG>(), 0);  // keys never press the button itself
}

// Options already derives from the test base class, so only the parameter interface is added. The
// parameter is the panel's number, 1 to 3.
class Panels : public Options, public ::testing::WithParamInterface<int> {};

TEST_P(Panels, AButtonOpensItsPanelWhichOnlyItsExitCloses) {
    const int k = GetParam();
    const char* titles[] = {"HELP", "ABOUT", "STATS"};
    auto panels = [&] {
        Game& g = h.game();
        return g.count<O_Option_1>() + g.count<O_Option_2>() + g.count<O_Option_3>();
    };
    // Compared with panels(): when both are 1, the requested panel is open and neither of the
    // other two is.
    auto this_panel = [&] {
        Game& g = h.game();
        return k == 1   ? g.count<O_Option_1>()
               : k == 2 ? g.count<O_Option_2>()
                        : g.count<O_Option_3>();
    };
    open_menu();
    // Pressed on the menu's second frame, while the button is still invisible.
    if (k == 1) press<O_Option_Button_1>();
    // The button's type is a template argument and must be known at compile time, so the number is
    // turned into a type by one test per button.
    if (k == 2) press<O_Option_Button_2>();
    if (k == 3) press<O_Option_Button_3>();
    EXPECT_EQ(this_panel(), 1);
    EXPECT_EQ(panels(), 1);
    EXPECT_EQ(h.game().count<O_Options_Exit>(), 1);
    EXPECT_EQ(option_buttons(), 0);
    EXPECT_EQ(h.game().count<O_Options>(), 0);
    EXPECT_EQ(h.game().count<O_Options_BG>(), 1);
    // The flag covers the panel as well as the menu, so it stays set although the four buttons are
    // gone.
    EXPECT_EQ(h.gl().options_on, 1);
    EXPECT_EQ(h.gl().Tap_To_Start, 0);
    auto title = drawn_text(h.game(), titles[k - 1]);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->colour, kWhite);
    EXPECT_NEAR(title->xscale, 2.34, 1e-12);

    const O_Options_Exit* exit = h.game().first<O_Options_Exit>();
    EXPECT_EQ(exit->x, h.game().view().x + 32);
    EXPECT_EQ(exit->y, h.game().view().y + 37);

    // Presses and keys anywhere else change nothing.
    for (int i = 0; i < 3; ++i) {
        press_elsewhere(h);
        h.frame();
        h.key(Key::Space);
        h.frame();
    }
    EXPECT_EQ(this_panel(), 1);
    EXPECT_EQ(h.gl().Tap_To_Start, 0);
    // Opening the menu, pressing its button and the loop took 1 + 1 + 6 frames; with these ten
    // that makes 18, more than the 15 steps needed to reach 0.75.
    h.frames(10);
    EXPECT_NEAR(h.game().first<O_Options_BG>()->opacity, 0.75, 1e-9);  // held behind the panel

    press<O_Options_Exit>();
    EXPECT_EQ(panels(), 0);
    EXPECT_EQ(h.game().count<O_Options_Exit>(), 0);
    EXPECT_EQ(h.gl().options_on, 1);  // until the background has faded out
    EXPECT_EQ(h.game().first<O_Options_BG>()->destroy, 1);
    press_elsewhere(h);  // while leaving a panel, presses do nothing
    h.frame();
    EXPECT_EQ(h.gl().Tap_To_Start, 0);
    // Twenty is a limit, not a fixed wait: the fade needs 14 steps and the two frames above have
    // already taken some of them.
    ASSERT_TRUE(h.run_until([](Game& g) { return !g.exists<O_Options_BG>(); }, 20));
    // Leaving a panel goes back to the title with its options button, not to the menu with its
    // four.
    EXPECT_EQ(h.game().count<O_Options>(), 1);
    EXPECT_EQ(h.gl().options_on, 0);
}

INSTANTIATE_TEST_SUITE_P(HelpAboutStats, Panels, ::testing::Values(1, 2, 3));

TEST_F(Options, TheSoundToggleCyclesTheModeStoresItAndShowsItAtOnce) {
    struct Case {
        double before, after;
        double frame;  // the toggle's frame for the new mode
    };
    // The modes run 1, 2, 0 and back to 1, each case starting where the last one ended, so their
    // order matters. The picture is one ahead of the mode, wrapping at 3: mode 2 shows frame 0.
    const Case cases[] = {{1, 2, 0}, {2, 0, 1}, {0, 1, 2}};
    open_menu();
    for (const Case& c : cases) {
        ASSERT_EQ(h.gl().sfx, c.before);
        press<O_Option_Button_4>();
        EXPECT_EQ(h.gl().sfx, c.after);
        EXPECT_EQ(stored_sfx(), c.after);
        EXPECT_EQ(h.game().first<O_Option_Button_4>()->image_index, c.frame);
        EXPECT_EQ(h.gl().options_on, 1);  // the menu stays open
        EXPECT_EQ(option_buttons(), 4);
        EXPECT_EQ(h.gl().Tap_To_Start, 0);
    }
}

TEST_F(Options, OnAnEmptyStoreTheStatsAreZeroesOneGameAndTheTimeSinceTheSceneBegan) {
    open_menu();
    press<O_Option_Button_3>();
    h.frames(100);
    const char* labels[] = {"Best Score",  "Total Score",   "Average Score",
                            "Total Games", "Total Jumps: ", "Time Played"};
    // Taken after the hundred frames and with no frame before stats_rows, so both read the same
    // counter. The clock format itself has its own test with the score display.
    std::string time = Sr_time_decode(h.game(), h.gl().Run_Time_Run);
    const std::string values[] = {"0", "0", "0", "1", "0", time};
    auto rows = stats_rows(h.game());
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(rows[r].label, labels[r]);
        EXPECT_EQ(rows[r].value, values[r]) << labels[r];
        auto label = drawn_text(h.game(), labels[r]);
        ASSERT_TRUE(label) << labels[r];
        const O_Option_3* panel = h.game().first<O_Option_3>();
        // Rows are 55 pixels apart and measured from the panel's own y, so the check holds
        // wherever the panel stands: the first is at 115, the sixth at 390.
        EXPECT_DOUBLE_EQ(label->y, panel->y + 115 + 55 * r);
    }
    auto shown = drawn_text(h.game(), time);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->colour, kGrey);
}

TEST_F(Options, TheAverageShowsTwoDecimalsOnlyWhenItIsNotWhole) {
    struct Case {
        double cumulated, score, games;
        const char* average;
    };
    // 25 / 2 = 12.5 is padded to two decimals, 24 / 2 is whole and loses them, and 10 / 3 is cut
    // to 3.33.
    const Case cases[] = {
        {25, 0, 2, "12.50"}, {24, 0, 2, "12"}, {10, 0, 3, "3.33"}, {0, 0, 1, "0"}};
    for (const Case& c : cases) {
        h.gl().score_cumulated = c.cumulated;
        h.gl().Score = c.score;
        h.gl().games_nb = c.games;
        // Row 2 is the average. The rows are computed straight from the globals, so no panel has
        // to be open and no frame has to run.
        EXPECT_EQ(stats_rows(h.game())[2].value, c.average) << c.cumulated << "/" << c.games;
    }
}

}  // namespace
}  // namespace gx

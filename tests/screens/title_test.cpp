// The title: the items' entrance, the prompt's blink, the dinosaur's held pose and the fly-out.
#include <gtest/gtest.h>

#include "screens/options.h"
#include "screens/title.h"
#include "screens_support.h"

namespace gx {
namespace {

using test::drawn_sprite;
using test::drawn_text;
using test::Harness;

// Steps a running game frame by frame and compares the title's items with numbers worked out in
// advance: position, opacity, image frame and drawn text. Item 1 is the logo, 2 the dinosaur and 3
// the prompt; each is looked up by that number among the live entities, and the result is null
// while it does not exist. Tests count frames either from the controller's start or from an item's
// own creation. The start tap divides them: before it items rise and fade in, after it they fade
// out.
O_Title_UI* item(Game& g, int which) {
    O_Title_UI* found = nullptr;
    g.each<O_Title_UI>([&](O_Title_UI& e) {
        if (e.item == which) found = &e;
    });
    return found;
}

class Title : public ::testing::Test {
protected:
    void SetUp() override { h.to_level(); }
    // Runs until the item has drawn `n` frames since its creation.
    O_Title_UI* drawn_frames(int which, int n) {
        EXPECT_TRUE(h.run_until([&](Game& g) { return item(g, which) != nullptr; }, 40));
        O_Title_UI* e = item(h.game(), which);
        int first = static_cast<int>(h.gl().Run_Time_Run);
        // The frame that creates an item also draws it and counts as its first, so n = 1 runs
        // nothing more.
        h.frames(n - 1);
        EXPECT_EQ(h.gl().Run_Time_Run, first + n - 1);
        return e;
    }
    Harness h;
};

TEST_F(Title, TheItemsComeOnTheControllersFrames3_8And20) {
    // Each arrival is pinned from both sides: the count one frame before it and the count on it.
    // The row for 200 shows that no fourth item follows.
    const int expected[][2] = {{2, 0}, {3, 1}, {7, 1}, {8, 2}, {19, 2}, {20, 3}, {200, 3}};
    for (const auto& [frame, count] : expected) {
        // The rows hold absolute controller frames, so only the distance from the current one is
        // run.
        h.frames(frame - static_cast<int>(h.gl().Run_Time_Run));
        EXPECT_EQ(h.game().count<O_Title_UI>(), count) << "frame " << frame;
    }
    for (int which : {1, 2, 3}) ASSERT_NE(item(h.game(), which), nullptr);
}

TEST_F(Title, AnItemRisesSixtyTwoPixelsInFortyFramesAndIsOpaqueFromItsSeventh) {
    struct Case {
        int frame;
        double rise;
        double opacity;
        bool moving;
    };
    // rise = 7 (0.9 + ... + 0.9^n); the step drops under 0.1 on frame 41.
    const Case cases[] = {
        {1, 6.3, 0.14, true},  {6, 29.519, 0.75295, true}, {7, 32.867, 1, true},
        {40, 62.069, 1, true}, {41, 62.069, 1, false},     {80, 62.069, 1, false},
    };
    O_Title_UI* logo = drawn_frames(1, 1);
    const ViewRect& v = h.game().view();
    double start = v.y + v.h / 3.5;
    int at = 1;
    for (const Case& c : cases) {
        h.frames(c.frame - at);
        at = c.frame;
        // Y grows downwards, so a rising item has a smaller y than its start.
        EXPECT_NEAR(start - logo->y, c.rise, 0.01) << "frame " << c.frame;
        EXPECT_NEAR(logo->opacity, c.opacity, 1e-4) << "frame " << c.frame;
        EXPECT_EQ(logo->y_move > 0, c.moving) << "frame " << c.frame;
    }
}

// One cycle is 21 frames, as in 106 to 114 hidden and 115 to 126 shown. Blinking only begins on
// frame 90, which leaves just four frames, 90 to 93, of the first hidden spell.
TEST_F(Title, ThePromptFadesInThenBlinksNineFramesHiddenAndTwelveShown) {
    // Drawn frames of the prompt and whether the white text shows on them.
    const std::pair<int, bool> cases[] = {{1, true},   {89, true},  {90, false},  {93, false},
                                          {94, true},  {105, true}, {106, false}, {114, false},
                                          {115, true}, {126, true}, {127, false}};
    O_Title_UI* prompt = drawn_frames(3, 1);
    int at = 1;
    for (const auto& [frame, shown] : cases) {
        h.frames(frame - at);
        at = frame;
        // Ties the item's own timer to the drawn frame, so the rows above can be read as timer
        // values.
        ASSERT_EQ(prompt->timer, frame);
        auto text = drawn_text(h.game(), kTapToStart);
        EXPECT_EQ(text.has_value(), shown) << "frame " << frame;
        if (text && frame > 90) {
            EXPECT_EQ(text->alpha, 1);
        }
    }
}

TEST_F(Title, TheShadowOnlyShowsNearFullOpacity) {
    O_Title_UI* prompt = drawn_frames(3, 3);  // opacity 0.1 * 1.4^3: well under 0.8
    int shadows = 0;
    for (const auto& c : h.game().draw_list().cmds)
        if (const auto* t = std::get_if<TextCmd>(&c); t && t->colour == kBlack) ++shadows;
    EXPECT_EQ(shadows, 0);
    // Frame 13 of the prompt, well after the seventh, where its opacity reaches 1.
    h.frames(10);
    // The shadow is recognised by its colour alone, as the black text of the frame.
    auto shadow = std::find_if(h.game().draw_list().cmds.begin(), h.game().draw_list().cmds.end(),
                               [](const DrawCmd& c) {
                                   const auto* t = std::get_if<TextCmd>(&c);
                                   return t && t->colour == kBlack;
                               });
    ASSERT_NE(shadow, h.game().draw_list().cmds.end());
    const auto& t = std::get<TextCmd>(*shadow);
    EXPECT_NEAR(t.alpha, 0.2, 1e-9);
    EXPECT_NEAR(t.y - prompt->y, 212, 1e-9);
    EXPECT_NEAR(t.x - prompt->x, -2, 1e-9);
}

TEST_F(Title, TheDinosaurHoldsFrameThirtyFromItsThirtiethDrawnFrame) {
    drawn_frames(2, 1);
    double previous = -1;
    for (int frame = 1; frame <= 60; ++frame) {
        auto dino = drawn_sprite(h.game(), "S_Title_Dino");
        ASSERT_TRUE(dino) << "frame " << frame;
        if (frame >= 30) {
            // From here the image no longer advances. Before it, the image must move by exactly
            // one per drawn frame; the first pass has no earlier image to compare with.
            EXPECT_EQ(dino->frame, 30) << "frame " << frame;
        } else if (previous >= 0) {
            EXPECT_EQ(dino->frame, previous + 1) << "frame " << frame;
        }
        previous = dino->frame;
        h.frame();
    }
}

TEST_F(Title, AfterTheStartTapTheItemsFlyUpEachAtItsOwnRatio) {
    // Long enough for all three entrances to end, so the stored positions are resting ones and
    // only the fly-out moves the items afterwards.
    h.frames(120);
    std::pair<O_Title_UI*, double> items[] = {
        {item(h.game(), 1), 1.4}, {item(h.game(), 2), 1.3}, {item(h.game(), 3), 1.2}};
    double y0[3], a0[3];
    for (int i = 0; i < 3; ++i) {
        y0[i] = items[i].first->y;
        a0[i] = items[i].first->opacity;
    }
    test::press_elsewhere(h);
    h.frame();
    ASSERT_EQ(h.gl().Tap_To_Start, 1);
    h.frame();
    for (int i = 0; i < 3; ++i) {
        auto [e, ratio] = items[i];
        // Two frames have passed since the positions were stored, and the step is multiplied by
        // the ratio on each. The logo moves 0.5 * 1.4 = 0.7, then 0.7 * 1.4 = 0.98, together 1.68.
        EXPECT_NEAR(y0[i] - e->y, 0.5 * ratio + 0.5 * ratio * ratio, 1e-9) << "item " << i + 1;
        // Opacity falls to 0.8 of itself per frame, so two frames leave 0.8 * 0.8 = 0.64.
        EXPECT_NEAR(e->opacity, a0[i] * 0.64, 1e-9) << "item " << i + 1;
        EXPECT_EQ(e->active, 2);
    }
    // The prompt never blinks again, whatever taps follow.
    for (int f = 0; f < 25; ++f) {
        h.tap();
        h.frame();
        auto text = drawn_text(h.game(), kTapToStart);
        if (!text) break;  // faded away, or dropped above the view
        EXPECT_NEAR(text->alpha, items[2].first->opacity, 1e-12);
    }
    // Out of the view and faded, they are dropped.
    h.frames(60);
    EXPECT_EQ(h.game().count<O_Title_UI>(), 0);
}

TEST_F(Title, AnItemCreatedAfterTheStartTapOnlyFadesOut) {
    // The tap has to land before controller frame 3, on which the logo is created.
    h.frame();
    test::press_elsewhere(h);
    h.frame();
    ASSERT_EQ(h.gl().Tap_To_Start, 1);
    ASSERT_TRUE(h.run_until([](Game& g) { return item(g, 1) != nullptr; }, 5));
    auto logo = drawn_sprite(h.game(), "S_Title_Gorlax");
    ASSERT_TRUE(logo);
    // The starting opacity of 0.1 already takes one fade step on the creation frame: 0.1 * 0.8 =
    // 0.08, then 0.064 on the next.
    EXPECT_NEAR(logo->alpha, 0.08, 1e-12);
    // Items that were present at the tap go to 2 and fly up; this one stays at 1.
    EXPECT_EQ(item(h.game(), 1)->active, 1);
    h.frame();
    EXPECT_NEAR(drawn_sprite(h.game(), "S_Title_Gorlax")->alpha, 0.064, 1e-12);
}

}  // namespace
}  // namespace gx

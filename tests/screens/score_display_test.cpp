// The in-run score's fade, pulse and fade-out, the debug overlay, and clock texts.
#include <gtest/gtest.h>

#include "player/player.h"
#include "screens/game_over.h"
#include "screens/score_display.h"
#include "support/harness.h"

namespace gx {
namespace {

using test::Harness;

// Both pointers refer into the draw list and own nothing, so they are fetched again after each
// frame. Null means that the text was not drawn.
struct ScoreTexts {
    const TextCmd* text = nullptr;
    const TextCmd* shadow = nullptr;
};

// The score is the text in the score colour; its shadow is the black text drawn just before it.
ScoreTexts score_texts(const Game& g) {
    ScoreTexts out;
    const auto& cmds = g.draw_list().cmds;
    for (std::size_t i = 0; i < cmds.size(); ++i) {
        const auto* t = std::get_if<TextCmd>(&cmds[i]);
        if (t && t->colour == kScoreColour) {
            out.text = t;
            // The shadow is recognised only by its place, one command earlier. Should that command
            // be something other than a text, get_if leaves the pointer null.
            if (i > 0) out.shadow = std::get_if<TextCmd>(&cmds[i - 1]);
        }
    }
    return out;
}

// Fixture that stops on the title before the start tap, so each test decides itself when the run
// begins.
class Score : public ::testing::Test {
protected:
    void SetUp() override {
        h.to_level();
        h.gl().tips = 0;
        h.gl().debug_wave = 2;
        h.frames(5);
    }
    Harness h;
};

TEST_F(Score, NothingBeforeTheStartTapThenFadesInOverFifteenFrames) {
    EXPECT_EQ(score_texts(h.game()).text, nullptr);
    h.press(300, 300);
    h.frame();
    struct Expect {
        double level, text_alpha, shadow_alpha;
    };
    // The text gains 0.06 a frame and stops at 0.9 on the 15th. The shadow is a third of that less
    // 0.1: 0.06 gives -0.08, 0.3 gives 0 and 0.9 gives 0.2, so it is not visible before the sixth
    // frame.
    const Expect want[] = {{1, 0.06, -0.08}, {5, 0.3, 0},    {6, 0.36, 0.02}, {14, 0.84, 0.18},
                           {15, 0.9, 0.2},   {16, 0.9, 0.2}, {200, 0.9, 0.2}};
    // The levels must rise, because the loop below can only run the clock forward.
    for (const Expect& w : want) {
        while (h.gl().Run_Time_Level < w.level) h.frame();
        ScoreTexts s = score_texts(h.game());
        ASSERT_NE(s.text, nullptr);
        ASSERT_NE(s.shadow, nullptr);
        EXPECT_NEAR(s.text->alpha, w.text_alpha, 1e-9) << w.level;
        EXPECT_NEAR(s.shadow->alpha, w.shadow_alpha, 1e-9) << w.level;
        EXPECT_EQ(s.text->text, "0");
        // Top centre of the view as the camera left it, widening or not.
        const ViewRect& v = h.game().draw_list().view;
        EXPECT_DOUBLE_EQ(s.text->x, v.x + v.w / 2);
        EXPECT_NEAR(s.text->y, v.y + v.h / 25, 1e-9);
        EXPECT_DOUBLE_EQ(s.shadow->x, v.x + v.w / 2 + 3);
        EXPECT_EQ(s.shadow->colour, kBlack);
        EXPECT_EQ(s.text->xscale, 4);
    }
}

TEST_F(Score, APointSwellsTheDigitsForFiveFrames) {
    h.press(300, 300);
    // Long enough for the fifteen-frame fade to be over before the point is scored.
    h.frames(20);
    h.gl().Score = 1;
    h.gl().Score_Size = 2;  // what a scoring enemy sets in its Step
    std::vector<double> scales;
    for (int i = 0; i < 7; ++i) {
        h.frame();
        // Divided by the resting scale of 4, so 1 means the normal size.
        scales.push_back(score_texts(h.game()).text->xscale / 4);
    }
    // The size loses 0.2 at each draw and the digits use it only while it is above 1. From 2 it
    // gives 1.8, 1.6, 1.4, 1.2 and 1; after that it goes on falling while the digits keep their
    // normal size.
    const std::vector<double> want = {1.8, 1.6, 1.4, 1.2, 1, 1, 1};
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(scales[i], want[i], 1e-9) << i;
    h.frames(4);
    EXPECT_EQ(h.gl().Score_Size, 0);  // ten draws after the point, and never below
    EXPECT_EQ(score_texts(h.game()).text->text, "1");
}

TEST_F(Score, AfterDeathTheGameOverCounterFadesItOut) {
    h.press(300, 300);
    h.frames(30);
    // Created directly, without a death, because the fade depends on this object's timer alone.
    auto* over = h.game().create<O_Game_Over>(0, 0);
    struct Expect {
        double timer, text_alpha, shadow_alpha;
    };
    // Nothing changes up to 10, then the text loses 0.06 a frame: at 20 it is 0.9 - 10 * 0.06 =
    // 0.3, and at 25 it is 0. The shadow keeps its relation to the text and ends at -0.1.
    const Expect want[] = {{1, 0.9, 0.2}, {10, 0.9, 0.2},    {11, 0.84, 0.18},
                           {20, 0.3, 0},  {24, 0.06, -0.08}, {25, 0, -0.1}};
    for (const Expect& w : want) {
        while (over->timer < w.timer) h.frame();
        ScoreTexts s = score_texts(h.game());
        EXPECT_NEAR(s.text->alpha, w.text_alpha, 1e-9) << w.timer;
        EXPECT_NEAR(s.shadow->alpha, w.shadow_alpha, 1e-9) << w.timer;
    }
}

TEST_F(Score, TheOverlayShowsSixteenLabelledLinesOnlyWhenAskedFor) {
    // Left alignment is what tells the overlay's lines from the other texts on the screen.
    auto overlay_lines = [&] {
        std::vector<const TextCmd*> out;
        for (const auto& c : h.game().draw_list().cmds)
            if (const auto* t = std::get_if<TextCmd>(&c); t && t->halign == HAlign::left)
                out.push_back(t);
        return out;
    };
    EXPECT_TRUE(overlay_lines().empty());
    h.system.display_w = 1080;
    h.system.display_h = 2340;
    // With three games this makes the average 10 / 3, which the last check expects as 3.33.
    h.gl().score_cumulated = 10;
    h.gl().games_nb = 3;
    h.key(Key::Num0);
    h.frame();
    auto lines = overlay_lines();
    ASSERT_EQ(lines.size(), 16u);
    const char* labels[] = {
        "Wave: ",        "Invicibility: ",  "Current Wave: ", "Room Speed: ",
        "Level Time: ",  "wave nb: ",       "Width: ",        "highscore: ",
        "game_nb: ",     "jumps_nb: ",      "run_time: ",     "time_played: ",
        "Score Cumul: ", "Average Score: ", "Ad Load: ",      "Interstitial COunt: "};
    // The view stored with the draw list is the one this frame was drawn with, so the positions
    // are compared against that.
    const ViewRect& v = h.game().draw_list().view;
    // Line k stands at 30 * (k + 1) below the view's top, from 30 for the first to 480 for the
    // last.
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(lines[k]->text.rfind(labels[k], 0), 0u) << lines[k]->text;
        EXPECT_DOUBLE_EQ(lines[k]->x, v.x + 30);
        EXPECT_DOUBLE_EQ(lines[k]->y, v.y + 30.0 * (k + 1));
        EXPECT_EQ(lines[k]->xscale, 2);
        EXPECT_EQ(lines[k]->colour, kBlack);
        EXPECT_EQ(lines[k]->valign, VAlign::middle);
    }
    EXPECT_EQ(lines[3]->text, "Room Speed: 60");
    EXPECT_EQ(lines[6]->text, "Width: 1080   Height: 2340");
    EXPECT_EQ(lines[13]->text, "Average Score: 3.33");
}

TEST(TimeDecode, ClockTextAtTheFrameRateInForce) {
    RecordingLog log;
    Game g(Services{.log = &log}, nullptr);
    struct Case {
        double fps, frames;
        const char* text;
    };
    // 223500 frames are 3725 seconds at 60 a second, or 1:02:05, but 2980 at 75, or 49:40. Part
    // seconds are dropped, so 59 frames are still zero, and the hours run past 99 without
    // wrapping.
    const Case cases[] = {
        {60, 223500, "01:02:05"},           {60, 59, "00:00:00"},     {60, 60, "00:00:01"},
        {60, 3600 * 60 * 100, "100:00:00"}, {75, 223500, "00:49:40"}, {61, 3660, "00:01:00"},
    };
    for (const Case& c : cases) {
        // The speed is set before each decode because the text depends on the rate at the time of
        // the call, not on the one at which the frames were counted.
        g.set_room_speed(c.fps);
        EXPECT_EQ(Sr_time_decode(g, c.frames), c.text) << c.fps << " " << c.frames;
    }
}

}  // namespace
}  // namespace gx

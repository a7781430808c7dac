// The opening fade from black at every scene start and the restart fade that ends a game: its
// music fade, its advertising step and the restart after its eleventh frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound_control.h"
#include "core/computer.h"
#include "screens/fades.h"
#include "support/harness.h"

namespace gx {
namespace {

using test::Harness;

// Alpha of the black overlay over the whole view in this frame's draw list, if drawn.
std::optional<double> overlay_alpha(const Game& g) {
    const ViewRect& v = g.view();
    for (const auto& c : g.draw_list().cmds)
        if (const auto* r = std::get_if<RectCmd>(&c))
            if (r->colour == kBlack && r->x1 == v.x && r->y1 == v.y && r->x2 == v.x + v.w &&
                r->y2 == v.y + v.h)
                return r->alpha;
    return std::nullopt;
}

int log_count(const Harness& h, const std::string& line) {
    return static_cast<int>(std::count(h.log.lines.begin(), h.log.lines.end(), line));
}

TEST(OpeningFade, IsBlackForFiveFramesThenClearsAndGoes) {
    Harness h;
    h.to_level();
    std::vector<double> alphas;  // -1: nothing drawn
    std::vector<bool> alive;
    for (int i = 0; i < 27; ++i) {
        h.frame();
        alphas.push_back(overlay_alpha(h.game()).value_or(-1));
        alive.push_back(h.game().exists<O_Fade_Out>());
    }
    for (int f = 1; f <= 5; ++f) EXPECT_EQ(alphas[f - 1], 1) << f;
    for (int f = 6; f <= 24; ++f) EXPECT_NEAR(alphas[f - 1], 1 - 0.05 * (f - 5), 1e-9) << f;
    EXPECT_EQ(alphas[24], -1);  // frame 25: clear, still there
    EXPECT_TRUE(alive[24]);
    EXPECT_FALSE(alive[25]);  // gone on its 26th frame
}

class RestartFade : public ::testing::Test {
protected:
    void SetUp() override {
        h.to_level();
        h.frames(30);
    }
    EntityId controller() { return h.game().first<O_Computer>()->id; }
    Harness h;
};

TEST_F(RestartFade, FadesTheMusicCountsAndRestartsAfterElevenFrames) {
    EntityId before = controller();
    h.game().create<O_Fade_In>(0, 0);
    // The creation steps, before anything is drawn.
    const auto& gains = h.audio.calls;
    ASSERT_FALSE(gains.empty());
    EXPECT_EQ(gains.back().op, "gain");
    EXPECT_EQ(gains.back().sound, Sd_GameOver);
    EXPECT_EQ(gains.back().volume, 0);
    EXPECT_EQ(gains.back().ms, 3000);
    EXPECT_EQ(log_count(h, "Remove banner"), 1);
    EXPECT_EQ(h.gl().Ad_Interstitial_Count, 1);

    for (int f = 1; f <= 10; ++f) {
        h.frame();
        ASSERT_EQ(controller(), before) << f;
        EXPECT_NEAR(overlay_alpha(h.game()).value_or(-1), 0.1 * f, 1e-9) << f;
    }
    h.frame();  // the 11th asks, and the frame's end restarts
    EntityId after = controller();
    EXPECT_NE(after, before);
    EXPECT_FALSE(h.game().exists<O_Fade_In>());
    EXPECT_TRUE(h.game().exists<O_Fade_Out>());
    h.frames(30);
    EXPECT_EQ(controller(), after);  // once only
    EXPECT_EQ(h.gl().Ad_Interstitial_Count, 1);
}

TEST_F(RestartFade, ASecondFadeRunsTheAdStepAgainButRestartsOnce) {
    EntityId before = controller();
    h.game().create<O_Fade_In>(0, 0);
    h.frames(3);
    h.game().create<O_Fade_In>(0, 0);
    EXPECT_EQ(h.gl().Ad_Interstitial_Count, 2);
    EXPECT_EQ(log_count(h, "Remove banner"), 2);
    h.frames(8);
    EntityId after = controller();
    EXPECT_NE(after, before);
    h.frames(20);
    EXPECT_EQ(controller(), after);
}

TEST_F(RestartFade, TheSecondFadeShowsTheInterstitialWhenTheFirstReachedTheTrigger) {
    h.gl().Ad_Interstitial_Count = 3;
    h.game().create<O_Fade_In>(0, 0);
    EXPECT_EQ(h.gl().Ad_Interstitial_Count, 4);
    h.game().create<O_Fade_In>(0, 0);
    EXPECT_EQ(h.gl().Ad_Interstitial_Count, 0);
    EXPECT_EQ(
        std::count(h.calls.calls.begin(), h.calls.calls.end(), "ads.mobile_show_interstitial"), 1);
}

}  // namespace
}  // namespace gx

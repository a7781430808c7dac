// A whole game through the harness: start tap, a death, the commit, the panel, the restart,
// and the next run starting from the stored statistics.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/computer.h"
#include "player/player.h"
#include "screens/fades.h"
#include "screens/game_over.h"
#include "screens/game_over_ui.h"
#include "support/harness.h"

namespace gx {
namespace {

using test::Harness;

TEST(GameOverRun, FromTheStartTapToDeathToThePanelToTheNextRun) {
    Harness h;
    h.to_level();
    h.gl().tips = 0;  // straight to the waves
    h.frames(40);
    h.press(216, 420);
    h.frame();
    ASSERT_EQ(h.gl().Tap_To_Start, 1);

    // Standing still, the fighter meets the first enemy that comes.
    ASSERT_TRUE(h.run_until([](Game& g) { return g.exists<O_Game_Over>(); }, 6000));
    EXPECT_EQ(h.game().first<O_Player>()->dead, 2);
    EXPECT_EQ(h.backend.objects.size(), 1u);
    const double best = h.gl().Score;

    ASSERT_TRUE(h.run_until([](Game& g) { return g.count<O_Game_Over_UI>() == 7; }, 100));
    const O_Game_Over_UI* button = nullptr;
    h.game().each<O_Game_Over_UI>([&](O_Game_Over_UI& ui) {
        if (ui.item == 6) button = &ui;
    });
    ASSERT_NE(button, nullptr);
    h.frames(20);
    EntityId first_controller = h.game().first<O_Computer>()->id;
    h.press(button->x, button->y + 400);
    h.frame();
    ASSERT_EQ(h.game().count<O_Fade_In>(), 1);
    EXPECT_EQ(h.gl().Ad_Interstitial_Count, 1);

    ASSERT_TRUE(
        h.run_until([&](Game& g) { return g.first<O_Computer>()->id != first_controller; }, 20));
    EXPECT_FALSE(h.game().exists<O_Game_Over>());
    EXPECT_FALSE(h.game().exists<O_Game_Over_UI>());
    EXPECT_EQ(h.gl().games_nb, 2);
    EXPECT_EQ(h.gl().highscore, best);
    EXPECT_EQ(h.gl().Tap_To_Start, 0);

    // The next run starts as the first did, and ends with a second record.
    h.gl().tips = 0;
    h.frames(40);
    h.press(216, 420);
    h.frame();
    EXPECT_EQ(h.gl().Tap_To_Start, 1);
    ASSERT_TRUE(h.run_until([](Game& g) { return g.exists<O_Game_Over>(); }, 6000));
    EXPECT_EQ(h.backend.objects.size(), 2u);
    EXPECT_EQ(h.gl().games_nb, 3);
}

}  // namespace
}  // namespace gx

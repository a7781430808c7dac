// The fighter: jumps, ground contact, death, animation, dust and trail.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/sound_control.h"
#include "core/kinds.h"
#include "player/effects.h"
#include "player/ground.h"
#include "player/player.h"
#include "screens/game_over.h"
#include "support/harness.h"

namespace gx {
namespace {

using test::Harness;
using test::HarnessOptions;

// A plain box of the enemy kind number, so contacts can be staged without the wave logic.
class T_Enemy : public Entity {
public:
    static constexpr int kind_number = kind::O_Enemy;
    static constexpr const char* kind_name = "T_Enemy";
    void on_create(Game& g) override {
        sprite_index = g.sprite_id("T_Box_32");
        image_speed = 0;
    }
};

HarnessOptions with_enemy_box() {
    HarnessOptions o;
    o.sprites = test::sprites_with_test_boxes();
    o.register_extra = [](Game& g) { g.kinds().stand_in<T_Enemy>(); };
    return o;
}

// A game scene with no waves and no tips, a few frames in: the fighter stands on the ground.
std::unique_ptr<Harness> standing() {
    auto h = std::make_unique<Harness>(with_enemy_box());
    h->to_level();
    h->gl().tips = 0;
    h->gl().debug_wave = 2;  // no waves: these tests stage their own enemies
    h->frames(3);
    return h;
}

// The start tap; the controller steps first, so it is also the first jump.
void start(Harness& h) {
    h.press(300, 300);
    h.frame();
}

class Fighter : public ::testing::Test {
protected:
    O_Player& p() { return *h.game().first<O_Player>(); }
    void start() { gx::start(h); }
    int count_plays(const std::vector<int>& sounds, std::initializer_list<int> of) {
        int n = 0;
        for (int s : sounds)
            for (int o : of) n += s == o;
        return n;
    }
    std::unique_ptr<Harness> owner = standing();
    Harness& h = *owner;
};

TEST_F(Fighter, StandsOnTheGroundLineWithoutDustOrSound) {
    EXPECT_EQ(p().x, 432 / 3.6);
    EXPECT_NEAR(p().x_max, 432 / 2.8, 1e-12);
    EXPECT_EQ(p().y, 512);
    EXPECT_EQ(p().grounded, 1);
    EXPECT_EQ(p().jump, 0);
    EXPECT_EQ(p().gravity, 0);
    EXPECT_EQ(h.game().count<O_Fall_Dust>(), 0);
    EXPECT_EQ(count_plays(h.all_plays(), {11, 12, 13, 14, 15}), 0);
    h.frames(50);
    EXPECT_EQ(p().y, 512);
    EXPECT_EQ(h.game().count<O_Fall_Dust>(), 0);
}

TEST_F(Fighter, AGroundJumpPeaks159AndAHalfAboveTheGroundOnTheTwelfthFrame) {
    start();
    std::vector<double> heights{512 - p().y};
    while (p().jump != 0 && heights.size() < 100) {
        h.frame();
        heights.push_back(512 - p().y);
    }
    auto peak = std::max_element(heights.begin(), heights.end());
    EXPECT_DOUBLE_EQ(*peak, 159.5);
    EXPECT_EQ(peak - heights.begin() + 1, 12);
    // It comes down in fewer frames than it went up.
    EXPECT_LT(heights.end() - peak - 1, peak - heights.begin() + 1);
    EXPECT_EQ(h.gl().jumps_nb_count, 1);
}

TEST_F(Fighter, BothJumpsSetTheVerticalSpeedToMinus14WhateverItWas) {
    start();
    // After the Step's -14, the frame's motion takes 0.25 of friction (and 0.5 of gravity in
    // the air), so the speed seen after a jump frame is exact.
    EXPECT_EQ(p().vspeed, -13.75);
    for (int falling : {0, 9, 14}) {
        auto owned = standing();
        Harness& other = *owned;
        gx::start(other);
        O_Player& q = *other.game().first<O_Player>();
        for (int i = 0; i < falling; ++i) other.frame();
        ASSERT_EQ(q.jump, 1);
        other.tap();
        other.frame();
        EXPECT_EQ(q.vspeed, -13.25) << falling;
        EXPECT_EQ(q.jump, 2);
        EXPECT_EQ(other.gl().jumps_nb_count, 2);
        other.tap();  // both jumps used: nothing
        other.frame();
        EXPECT_EQ(other.gl().jumps_nb_count, 2);
        EXPECT_NE(q.vspeed, -13.25);
    }
}

TEST_F(Fighter, AGroundJumpLeavesFiveTrailParticlesAndOneDust) {
    int before = h.game().count<O_Particle>();
    EXPECT_EQ(before, 0);
    start();
    EXPECT_EQ(h.game().count<O_Jump_Dust>(), 1);
    int made = 0;
    for (int i = 0; i < 30; ++i) {
        made = std::max(made, h.game().count<O_Particle>());
        h.frame();
    }
    EXPECT_EQ(made, 5);
    // Each particle fades by 0.1 a frame and is gone after ten.
    EXPECT_EQ(h.game().count<O_Particle>(), 0);
}

TEST_F(Fighter, EveryLandingRaisesDustAndOneLandingSoundButNotBeforeTheRun) {
    start();
    ASSERT_TRUE(h.run_until([&](Game&) { return p().grounded == 1; }, 100));
    EXPECT_EQ(h.game().count<O_Fall_Dust>(), 1);
    EXPECT_EQ(count_plays(h.plays_in_frame(h.sounds().size() - 1), {11, 12, 13, 14, 15}), 1);
    // A double-jump landing too.
    h.frames(30);
    h.tap();
    h.frame();
    h.frames(3);
    h.tap();
    h.frame();
    ASSERT_EQ(p().jump, 2);
    ASSERT_TRUE(h.run_until([&](Game&) { return p().grounded == 1; }, 100));
    EXPECT_EQ(count_plays(h.plays_in_frame(h.sounds().size() - 1), {11, 12, 13, 14, 15}), 1);
}

TEST_F(Fighter, ATapOnTheLandingFrameIsAGroundJump) {
    start();
    // Runs are deterministic: count the frames to the landing on a twin, then tap on it here.
    auto owned = standing();
    Harness& twin = *owned;
    gx::start(twin);
    // The jump frame still counts as grounded (contact is resolved before the jump).
    int k = 0;
    do {
        twin.frame();
        ++k;
    } while (twin.game().first<O_Player>()->grounded == 0 && k < 100);
    h.frames(k - 1);
    ASSERT_EQ(p().grounded, 0);
    double x_before = p().x;
    h.tap();
    h.frame();
    EXPECT_EQ(p().jump, 1);
    EXPECT_EQ(p().x, x_before + 1);
    EXPECT_EQ(h.game().count<O_Jump_Dust>(), 1);
    EXPECT_EQ(count_plays(h.plays_in_frame(h.sounds().size() - 1), {10, 15, 17}), 1);
}

TEST(FighterLanding, ALandingOnTheStartTapsFrameIsSilentAndRaisesNoDust) {
    // The fighter is lifted before the run; the start tap comes on the frame it lands.
    auto lifted = [] {
        auto h = standing();
        O_Player& p = *h->game().first<O_Player>();
        p.y -= 120;
        p.grounded = 0;
        return h;
    };
    int k = 0;
    {
        auto twin = lifted();
        do {
            twin->frame();
            ++k;
        } while (twin->game().first<O_Player>()->grounded == 0 && k < 100);
    }
    auto h = lifted();
    h->frames(k - 1);
    ASSERT_EQ(h->game().first<O_Player>()->grounded, 0);
    h->press(300, 300);
    h->frame();
    EXPECT_EQ(h->gl().Run_Time_Level, 1);
    EXPECT_EQ(h->game().first<O_Player>()->grounded, 1);
    EXPECT_EQ(h->game().count<O_Fall_Dust>(), 0);
    for (int s : h->plays_in_frame(h->sounds().size() - 1)) EXPECT_TRUE(s < 11 || s > 14) << s;
}

TEST_F(Fighter, CreepsForwardOnePixelPerGroundJumpUpToItsLimit) {
    start();
    int jumps = 1;
    while (jumps < 50) {
        ASSERT_TRUE(h.run_until([&](Game&) { return p().grounded == 1; }, 100));
        h.tap();
        h.frame();
        ++jumps;
    }
    EXPECT_EQ(p().x, 155);  // 120 + 35, then no further
}

TEST_F(Fighter, DiesOneFrameAfterContactOnceAndFallsToTheGround) {
    start();
    ASSERT_TRUE(h.run_until([&](Game&) { return p().grounded == 1; }, 100));
    h.game().create<T_Enemy>(p().x, p().y);
    h.frame();
    EXPECT_EQ(p().dead, 1);
    EXPECT_EQ(count_plays(h.plays_in_frame(h.sounds().size() - 1), {53, 56, 57}), 1);
    EXPECT_EQ(h.game().count<O_Game_Over>(), 0);
    h.frame();
    EXPECT_EQ(p().dead, 2);
    EXPECT_EQ(h.game().count<O_Game_Over>(), 1);
    EXPECT_LT(p().hspeed, -4);  // knocked back, then braked by friction
    h.frame();                  // the knock-back frame still began on the ground
    EXPECT_EQ(p().grounded, 0);
    EXPECT_EQ(p().sprite_index, h.game().sprite_id("S_Dead"));
    // Further contacts change nothing.
    for (int i = 0; i < 200; ++i) {
        h.game().create<T_Enemy>(p().x, p().y);
        h.frame();
    }
    EXPECT_EQ(h.game().count<O_Game_Over>(), 1);
    EXPECT_EQ(p().grounded, 1);
    EXPECT_EQ(p().sprite_index, h.game().sprite_id("S_Dead_Ground"));
    int last = h.game().sprites().get(p().sprite_index).frame_count() - 1;
    EXPECT_EQ(p().image_index, last);
    // The slide ends inside the view's left edge at the latest.
    double half = h.game().sprites().get(p().sprite_index).width / 2.0;
    EXPECT_GE(p().x, h.game().view().x + half);
    // Taps while dead do nothing.
    double jumps = h.gl().jumps_nb_count;
    h.tap();
    h.frame();
    EXPECT_EQ(h.gl().jumps_nb_count, jumps);
}

TEST_F(Fighter, InvincibleFightersLetEnemiesThroughUntilSwitchedBack) {
    start();
    ASSERT_TRUE(h.run_until([&](Game&) { return p().grounded == 1; }, 100));
    h.gl().debug_invicible = 1;
    auto* e = h.game().create<T_Enemy>(p().x, p().y);
    h.frames(3);
    EXPECT_EQ(p().dead, 0);
    h.gl().debug_invicible = 0;
    e->x = p().x;
    e->y = p().y;
    h.frame();
    EXPECT_EQ(p().dead, 1);
}

TEST_F(Fighter, NoJumpBeforeTheRunStarts) {
    // The options button is not in this build, so a press anywhere is the start tap; before it,
    // the fighter ignores taps only because Tap_To_Start is 0 in its own Step.
    h.gl().Tap_To_Start = 0;
    O_Player& f = p();
    f.jump = 0;
    h.gl().options_on = 1;  // a panel is open: the controller ignores the tap
    h.press(300, 300);
    h.frame();
    EXPECT_EQ(f.jump, 0);
    EXPECT_EQ(h.gl().jumps_nb_count, 0);
}

TEST_F(Fighter, TheMarkerFollowsAtAQuarterOfTheFightersSpeed) {
    auto* m = h.game().first<O_Camera_Follow>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->x, 216);
    start();
    // The marker steps after the fighter, so it sees the speed before the frame's motion:
    // rising, that is 0.25 of friction and 0.5 of gravity faster than what is left after it.
    for (int i = 0; i < 5; ++i) {
        h.frame();
        EXPECT_EQ(m->vspeed * 4, p().vspeed - 0.75);
    }
    ASSERT_TRUE(h.run_until([&](Game&) { return p().grounded == 1; }, 100));
    // Snapped to the fighter's y in its Step, and at rest there: no speed is left from the fall
    // to carry it below the fighter.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(m->y, p().y) << i;
        EXPECT_EQ(m->vspeed, 0) << i;
        h.frame();
    }
}

struct SpriteCase {
    int frames;
    double loop;
    std::vector<int> shown;
};

TEST(SrSprite, LoopsNeverShowTheStopFrameAndOneShotsHoldTheLast) {
    const SpriteCase cases[] = {
        {4, 1, {1, 2, 0, 1, 2, 0, 1}},
        {4, 0, {1, 2, 3, 3, 3, 3, 3}},
        {1, 1, {0, 0, 0}},
    };
    for (const SpriteCase& c : cases) {
        auto sprites = std::make_shared<SpriteRegistry>();
        Sprite s;
        s.name = "S_Stand";
        s.frames.resize(static_cast<std::size_t>(c.frames));
        sprites->add(s);
        Game g(Services{}, sprites);
        O_Player e;
        e.sprite_index = 0;
        std::vector<int> shown;
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            Sr_Sprite(g, e, 1, 0, 0, 1, c.loop);
            shown.push_back(static_cast<int>(std::floor(e.image_index)));
        }
        EXPECT_EQ(shown, c.shown) << c.frames << " frames, loop " << c.loop;
        EXPECT_EQ(e.sprite_stop, c.frames - 1);
    }
}

}  // namespace
}  // namespace gx

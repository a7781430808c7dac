// Ambient effects: the ground strip, grass, sun glows, light rays and motes.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/globals.h"
#include "scenery/ambient.h"
#include "support/harness.h"

namespace gx {
namespace {

using test::Harness;

// Runs the ambient effects inside a real level and checks them through their fields and the sprite
// commands they add to the draw list. The fixture fixes the view and the ground line first,
// because the entities read both when they are created. A test then creates its own entity beside
// those of the layout and calls its step or draw method directly, so nothing else moves in
// between. Random values are tested by range over many seeds, or against a second generator with
// the same seed.
class Ambient : public ::testing::Test {
protected:
    void SetUp() override {
        h.to_level();
        g().view() = ViewRect{0, 0, 432, 768, 0, 432, 768};
        globals(g()).Ground_y = 512;
    }
    Game& g() { return h.game(); }
    std::size_t draws() { return g().draw_list().cmds.size(); }
    // The list holds several kinds of command; std::get throws if the one at this index is not a
    // sprite, which fails the test.
    const SpriteCmd& cmd(std::size_t i) { return std::get<SpriteCmd>(g().draw_list().cmds[i]); }
    std::string name_of(int sprite) { return g().sprites().get(sprite).name; }
    Harness h;
};

TEST_F(Ambient, TheLayoutStandsInTheGameScene) {
    EXPECT_EQ(g().count<O_Ground>(), 1);
    EXPECT_GE(g().count<O_Grass>(), 1);
    EXPECT_EQ(g().count<O_Sunlight>(), 1);
    EXPECT_GE(g().count<O_Sunlight_t>(), 1);
    EXPECT_GE(g().count<O_Overlay>(), 1);
    EXPECT_EQ(g().count<O_Particle_System>(), 1);
}

TEST_F(Ambient, TheGroundStripDrawsOnlyOnLevelOne) {
    O_Ground& ground = *g().create<O_Ground>(0, 0);
    // Created at 0, 0 but placed by itself: the middle of the 432-wide view, on the ground line
    // set by the fixture.
    EXPECT_EQ(ground.x, 216);
    EXPECT_EQ(ground.y, 512);
    for (double level : {1.0, 2.0}) {
        globals(g()).Level = level;
        std::size_t before = draws();
        ground.on_draw(g());
        // Must stop the test on failure, since the checks below read the command that should have
        // been added.
        ASSERT_EQ(draws(), before + (level == 1 ? 1 : 0));
        if (level == 1) {
            EXPECT_EQ(name_of(cmd(before).sprite), "S_Ground_2");
            EXPECT_EQ(cmd(before).xscale, 1);
            EXPECT_EQ(cmd(before).alpha, 1);
        }
    }
}

// What the collider used to draw, the strip covers: the whole width and depth of every view the
// game uses, below the ground line.
TEST_F(Ambient, TheGroundStripCoversTheViewBelowTheGroundLine) {
    const Sprite& s = g().sprites().get(g().sprite_id("S_Ground_2"));
    // The origin is at the sprite's top edge, so its full height lies below the ground line and
    // can be compared with the depth needed.
    EXPECT_EQ(s.yorig, 0);
    EXPECT_GE(s.width / 2.0, 270 + 1);  // a 540-wide phone view centred on the strip
    EXPECT_GE(s.height, 1260 / 3.0);    // a tall phone's view reaches a third of it below
}

TEST_F(Ambient, GrassFallsOnWholeNumbersAcrossTheView) {
    std::set<int> sprites;
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        g().rng().set_seed(seed);
        O_Grass& tuft = *g().create<O_Grass>(0, 0);
        EXPECT_EQ(tuft.x, std::floor(tuft.x));
        EXPECT_GE(tuft.x, 0);
        EXPECT_LE(tuft.x, 432);
        // Five below the ground line at 512.
        EXPECT_EQ(tuft.y, 517);
        EXPECT_EQ(name_of(tuft.sprite_index), tuft.sprite == 1 ? "S_Grass" : "S_Grass_2");
        sprites.insert(static_cast<int>(tuft.sprite));
        std::size_t before = draws();
        tuft.on_draw(g());
        EXPECT_DOUBLE_EQ(cmd(before).xscale, 0.7);
        EXPECT_DOUBLE_EQ(cmd(before).alpha, 0.5);
        EXPECT_EQ(cmd(before).blend, Blend::normal);
    }
    // Guards against a choice that always falls on the same sprite, which the range checks would
    // not notice.
    EXPECT_EQ(sprites, (std::set<int>{1, 2}));
}

TEST_F(Ambient, TheSunGlowFollowsHalfTheViewAndTheFixedOneStays) {
    // Set before the glows are created, because they take their starting height from the view at
    // that moment.
    g().view().y = 40;
    O_Sunlight& sun = *g().create<O_Sunlight>(0, 0);
    O_Sunlight_t& fixed = *g().create<O_Sunlight_t>(0, 0);
    EXPECT_EQ(sun.x_start, 216);
    EXPECT_EQ(sun.y_start, 40);
    EXPECT_EQ(fixed.y, 40);
    EXPECT_GE(fixed.x, 0);
    EXPECT_LT(fixed.x, 432);
    for (double vy : {0.0, -150.0, 120.0}) {
        g().view().y = vy;
        sun.on_end_step(g());
        EXPECT_EQ(sun.x, 216);
        // The glow moves half as far as the view: with the view at -150 it stands at 40 - 75 =
        // -35.
        EXPECT_DOUBLE_EQ(sun.y, 40 + vy / 2);
        EXPECT_EQ(sun.depth, 0.5);
    }
    for (Entity* e : {static_cast<Entity*>(&sun), static_cast<Entity*>(&fixed)}) {
        std::size_t before = draws();
        e->on_draw(g());
        EXPECT_EQ(name_of(cmd(before).sprite), "S_Sunlight");
        EXPECT_EQ(cmd(before).blend, Blend::add);
    }
}

TEST_F(Ambient, ARayStartsWithItsValuesInRange) {
    std::set<double> maxima;
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        g().rng().set_seed(seed);
        O_Overlay& ray = *g().create<O_Overlay>(0, 0);
        EXPECT_EQ(ray.angle, 15);
        EXPECT_GE(ray.timer_first, 300);
        EXPECT_LT(ray.timer_first, 800);
        EXPECT_GE(ray.x_pos, 43.2);
        EXPECT_LE(ray.x_pos, 43.2 + 388);
        EXPECT_GE(ray.y_start, 0);
        EXPECT_LE(ray.y_start, 100);
        EXPECT_GE(ray.opacity_speed, 0.0005);
        EXPECT_LT(ray.opacity_speed, 0.0014);
        // Rounded to whole tenths, so that the set compares 1, 2 and 3 rather than inexact
        // fractions.
        maxima.insert(std::round(ray.opacity_max * 10));
        EXPECT_EQ(std::fabs(ray.x_direction), 1);
        EXPECT_LE(std::fabs(ray.x_move), 0.3 + 1e-12);
        // The drift has the sign of its direction, but it may be zero, so the product is only
        // required not to be negative.
        EXPECT_EQ(ray.x_move * ray.x_direction >= 0, true);
        EXPECT_EQ(ray.opacity, 0);
        EXPECT_EQ(ray.opacity_fade, 0);
        g().destroy(ray);
    }
    EXPECT_EQ(maxima, (std::set<double>{1, 2, 3}));
}

struct CycleCase {
    double max, speed;
};

TEST_F(Ambient, ARayIsLitForAboutTwiceItsPeakOverItsSpeed) {
    const CycleCase cases[] = {{0.1, 0.0014}, {0.3, 0.0005}, {0.2, 0.001}};
    for (const CycleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "peak " << c.max << " speed " << c.speed);
        O_Overlay& ray = *g().create<O_Overlay>(0, 0);
        // No waiting time, so the fade-in starts with the first step and the count covers just the
        // light.
        ray.timer_first = 0;
        ray.opacity_max = c.max;
        ray.opacity_speed = c.speed;
        ray.x_move = 0;
        int lit = 0;
        double peak = 0;
        // The ray is dark at both ends of the cycle; only the fade flag tells the start from the
        // end.
        while (ray.opacity_fade == 0 || ray.opacity > 0) {
            ray.on_step(g());
            if (ray.opacity > 0) ++lit;
            peak = std::max(peak, ray.opacity);
            ASSERT_LT(lit, 5000);
        }
        // Up to the peak and down again at the same speed: 0.3 at 0.0005 a step takes 600 steps
        // each way, 1200 in all. The slack covers the steps at the turning points.
        EXPECT_NEAR(lit, 2 * c.max / c.speed, 3);
        EXPECT_LE(peak, c.max + 1e-12);
        // The wait is drawn from 300 upwards, and the step that reaches the dark already counts
        // one down.
        EXPECT_GE(ray.timer_new, 299);
        EXPECT_LT(ray.timer_new, 800);
        g().destroy(ray);
    }
}

TEST_F(Ambient, ARayWaitsInTheDarkThenComesBackElsewhere) {
    O_Overlay& ray = *g().create<O_Overlay>(0, 0);
    ray.timer_first = 5;
    for (int i = 0; i < 5; ++i) {
        ray.on_step(g());
        EXPECT_EQ(ray.opacity, 0) << i;  // the first fade-in waits until the timer is below 0
    }
    ray.on_step(g());
    EXPECT_GT(ray.opacity, 0);
    // Now mid fade-out, one step from the dark.
    ray.opacity_fade = 1;
    ray.opacity = ray.opacity_speed / 2;
    ray.timer_new = 2;  // dark for this step and the next, then one below 0
    for (int i = 0; i < 2; ++i) {
        ray.on_step(g());
        EXPECT_EQ(ray.opacity_fade, 1);
        EXPECT_EQ(ray.opacity, 0);
    }
    g().rng().set_seed(9);
    ray.on_step(g());  // timer_new goes below 0: a new cycle with fresh numbers
    // Replays the ray's draws from the same seed. The checks below take the numbers in the order
    // the ray does, so swapping two draws in either place breaks them.
    Random ref(9);
    EXPECT_EQ(ray.opacity_fade, 0);
    EXPECT_EQ(ray.opacity, 0);
    EXPECT_DOUBLE_EQ(ray.x_pos, 43.2 + static_cast<double>(ref.whole(0, 388)));
    EXPECT_DOUBLE_EQ(ray.opacity_speed, (ref.real(9) / 10 + 0.5) * 0.001);
    EXPECT_DOUBLE_EQ(ray.opacity_max, static_cast<double>(ref.whole(0, 2)) / 10 + 0.1);
    double dir = ref.whole(0, 1) == 0 ? 1 : -1;
    EXPECT_EQ(ray.x_direction, dir);
    EXPECT_DOUBLE_EQ(ray.x_move, static_cast<double>(ref.whole(0, 30)) / 100 * dir);
    EXPECT_EQ(ray.y_start, static_cast<double>(ref.whole(0, 100)));
    ray.on_step(g());
    EXPECT_GT(ray.opacity, 0);  // the next fade-in begins in the very next frame
}

TEST_F(Ambient, ARayDriftsAllTheTimeAndKeepsItsHeightOnScreen) {
    O_Overlay& ray = *g().create<O_Overlay>(0, 0);
    for (double move : {0.0, 0.25, -0.3}) {
        ray.x_move = move;
        double x0 = ray.x_pos;
        // The height is worked out from the view at each step: with a start value of 20 it would
        // be -80 - 20 - 300 = -400.
        g().view().y = -80;
        for (int i = 0; i < 10; ++i) ray.on_step(g());
        EXPECT_NEAR(ray.x_pos, x0 + 10 * move, 1e-9);
        EXPECT_DOUBLE_EQ(ray.y_pos, -80 - ray.y_start - 300);
    }
    // Dark rays add nothing; lit ones are additive at their opacity, turned by their angle.
    ray.opacity = 0;
    std::size_t before = draws();
    ray.on_draw(g());
    EXPECT_EQ(draws(), before);
    ray.opacity = 0.2;
    ray.on_draw(g());
    ASSERT_EQ(draws(), before + 1);
    EXPECT_EQ(name_of(cmd(before).sprite), "S_Overlay_Ray");
    EXPECT_DOUBLE_EQ(cmd(before).xscale, 1.2);
    EXPECT_DOUBLE_EQ(cmd(before).yscale, 1.2);
    EXPECT_EQ(cmd(before).angle, 15);
    EXPECT_EQ(cmd(before).alpha, 0.2);
    EXPECT_EQ(cmd(before).blend, Blend::add);
}

TEST_F(Ambient, SpaceAsksEachRayForItsAngle) {
    // Three rays, three prompts in the one frame: each ray takes the answer to its own.
    O_Overlay* rays[] = {g().create<O_Overlay>(0, 0), g().create<O_Overlay>(0, 0),
                         g().create<O_Overlay>(0, 0)};
    std::vector<std::string> titles;
    std::vector<double> defaults;
    double next_answer = 40;
    g().set_prompter([&](Game&, const PromptRequest& r) -> std::optional<double> {
        titles.push_back(r.title);
        defaults.push_back(r.default_value);
        // Adds before returning, so the answers are 45, 50 and 55, and a ray that took another's
        // answer would show it.
        return next_answer += 5;
    });
    g().input().key(Key::Space);
    for (O_Overlay* ray : rays) ray->on_step(g());
    // Comes after the three steps: the key must remain pressed until each ray has seen it.
    g().input().end_frame();
    // The prompter refers to local variables of this test, so it must not outlive them in the
    // game.
    g().set_prompter(nullptr);
    EXPECT_EQ(titles, std::vector<std::string>(3, "angle?"));
    EXPECT_EQ(defaults, std::vector<double>(3, 0));
    EXPECT_EQ(rays[0]->angle, 45);
    EXPECT_EQ(rays[1]->angle, 50);
    EXPECT_EQ(rays[2]->angle, 55);
}

TEST_F(Ambient, TheEmitterMakesMotesOnItsTimerAndOnKeyP) {
    O_Particle_System& sys = *g().create<O_Particle_System>(0, 0);
    EXPECT_GE(sys.timer_create, 20);
    EXPECT_LT(sys.timer_create, 120);
    g().destroy_all<O_Particle_Single>();
    h.frame();  // the removal happens after the frame
    auto motes = [&] { return g().count<O_Particle_Single>(); };
    const int base = motes();
    // Three steps bring the timer to 0.25, where a mote is made. The new wait is added to that
    // rest instead of replacing it, hence the quarter in both bounds.
    sys.timer_create = 3.25;
    sys.on_step(g());
    sys.on_step(g());
    EXPECT_EQ(motes(), base);
    sys.on_step(g());
    EXPECT_EQ(motes(), base + 1);
    EXPECT_GE(sys.timer_create, 50.25);
    EXPECT_LT(sys.timer_create, 250.25);
    // Far from running out, so the next mote can only come from the key.
    sys.timer_create = 100;
    g().input().key(Key::P);
    sys.on_step(g());
    g().input().end_frame();
    EXPECT_EQ(motes(), base + 2);
}

TEST_F(Ambient, AMotePlacesItselfAndDrawsItsOrderedNumbers) {
    g().view() = ViewRect{-20, 100, 400, 600, 0, 400, 600};
    for (std::uint32_t seed = 1; seed <= 100; ++seed) {
        g().rng().set_seed(seed);
        O_Particle_Single& m = *g().create<O_Particle_Single>(0, 0);
        Random ref(seed);
        EXPECT_DOUBLE_EQ(m.x, -20 + ref.real(400));
        // Drawn in a statement of its own, because C++ does not fix which of two calls in one sum
        // runs first, and the two numbers are used differently.
        double low = ref.real(600);
        EXPECT_DOUBLE_EQ(m.y, 100 + low + ref.real(600) / 2);
        EXPECT_DOUBLE_EQ(m.v_speed, (ref.real(20) + 5) * 0.1);
        EXPECT_DOUBLE_EQ(m.scale, (2 + ref.real(5)) * 0.1);
        EXPECT_DOUBLE_EQ(m.opacity, (3 + ref.real(5)) * 0.1);
        EXPECT_EQ(m.number, static_cast<double>(ref.whole(1, 2)));
        EXPECT_EQ(m.depth, -999);
        EXPECT_GE(m.y, 100);
        // The height is the view's top plus up to one view height and up to half of another.
        EXPECT_LT(m.y, 100 + 600 + 300);
        g().destroy(m);
    }
}

TEST_F(Ambient, AMoteWithACompanionDrawsTwoAndRisesFirst) {
    O_Particle_Single& m = *g().create<O_Particle_Single>(0, 0);
    m.x = 100;
    m.y = 400;
    m.v_speed = 2;
    m.scale = 0.6;
    m.opacity = 0.5;
    for (double number : {1.0, 2.0}) {
        m.number = number;
        std::size_t before = draws();
        m.on_draw(g());
        ASSERT_EQ(draws(), before + static_cast<std::size_t>(number));
        // The mote moves within its draw call and before the sprite is added, so the command
        // already has the new height.
        EXPECT_EQ(cmd(before).y, m.y);
        EXPECT_DOUBLE_EQ(cmd(before).xscale, 0.6);
        EXPECT_EQ(cmd(before).blend, Blend::add);
        EXPECT_EQ(cmd(before).alpha, 0.5);
        if (number == 2) {
            // The companion sits 20 to the right and 20 below, at half the scale and the same
            // opacity.
            EXPECT_EQ(cmd(before + 1).x, 120);
            EXPECT_EQ(cmd(before + 1).y, m.y + 20);
            EXPECT_DOUBLE_EQ(cmd(before + 1).xscale, 0.3);
            EXPECT_EQ(cmd(before + 1).alpha, 0.5);
        }
    }
    // Two draws at a speed of 2 take it from 400 to 396; the companion does not add a second move.
    EXPECT_EQ(m.y, 396);
}

TEST_F(Ambient, AMoteGoesOnlyOnceAboveHalfAViewOverTheTop) {
    O_Particle_Single& m = *g().create<O_Particle_Single>(0, 0);
    g().view().y = 0;
    // The line is half the view's height above its top, 0 - 768 / 2 = -384, and a mote exactly on
    // it still stays.
    for (double y : {-10.0, -383.9, -384.0}) {
        m.y = y;
        m.on_step(g());
        EXPECT_FALSE(m.destroyed()) << y;  // out of the view, not yet past the line
    }
    m.y = -384.01;
    m.on_step(g());
    EXPECT_TRUE(m.destroyed());
}

}  // namespace
}  // namespace gx

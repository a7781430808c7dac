// The scenery builder and its layers: the level list, the parallax rule, the flocks and the
// draw rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/globals.h"
#include "scenery/ambient.h"
#include "scenery/layers.h"
#include "scenery/level_creator.h"
#include "support/harness.h"

namespace gx {
namespace {

using test::Harness;

// A game scene on the 432 x 768 view, with the scene's own scenery cleared away so each case
// builds its own.
class Scenery : public ::testing::Test {
protected:
    // The base numbers of the expected values: ground line at 512 and a view 432 wide and 768
    // high, so a builder's centre is 216 and its gap, a hundredth of the height, is 7.68. The
    // scenery goes first because the level has already built a set of its own, which would throw
    // off the counts and indexes below.
    void SetUp() override {
        h.to_level();
        g().destroy_all<O_Level_BG>();
        g().destroy_all<O_Level_Creator>();
        g().destroy_all<O_Particle_System>();
        g().view() = ViewRect{0, 0, 432, 768, 0, 432, 768};
        globals(g()).Ground_y = 512;
    }
    Game& g() { return h.game(); }
    // Collects the layers in the order the game visits them. The cases rely on that being creation
    // order: they index into the list and take its last element as the newest layer.
    std::vector<O_Level_BG*> layers() {
        std::vector<O_Level_BG*> out;
        g().each<O_Level_BG>([&](O_Level_BG& e) { out.push_back(&e); });
        return out;
    }
    std::string name_of(const Entity& e) {
        return e.sprite_index >= 0 ? g().sprites().get(e.sprite_index).name : "";
    }
    // Birds share their type with the other layers, so only the sprite name tells them apart.
    int birds() {
        int n = 0;
        for (O_Level_BG* l : layers()) n += name_of(*l) == "S_Bird";
        return n;
    }
    O_Level_Creator& builder() { return *g().create<O_Level_Creator>(30, 40); }
    // Goes through the same creation function for each sprite. The caller's odd position (7, 9)
    // shows up as the layer's own position until an end step moves it to (xs, ys), so a case can
    // tell a placed layer from an unplaced one.
    O_Level_BG& layer(const char* sprite, double factor, double xs = 100, double ys = 200) {
        Entity caller;
        caller.x = 7;
        caller.y = 9;
        return *Sr_BG_ini(g(), caller, g().sprite_id(sprite), 1, xs, ys, factor);
    }
    // The last command must be a sprite, or std::get throws. The reference points into the draw
    // list, so use it before anything else is drawn.
    const SpriteCmd& last_sprite() { return std::get<SpriteCmd>(g().draw_list().cmds.back()); }
    Harness h;
};

// A negative x_start means the start is not compared; the birds use it, since those after the
// first begin at a random offset.
struct Row {
    const char* sprite;
    double speed, x_start, y_start, factor;
};

// The seed makes the flock size repeatable. Heights count gaps up from the ground line, so
// S_Jungle_Near starts at 512 - 19 * 7.68 = 366.08. The order matters as much as the values,
// because the comparison goes index by index.
TEST_F(Scenery, BuildsTheLevelListInOrderOnA432By768View) {
    g().rng().set_seed(5);
    O_Level_Creator& b = builder();
    EXPECT_EQ(b.xx, 216);
    EXPECT_EQ(b.yy, 512);
    EXPECT_DOUBLE_EQ(b.gap, 7.68);
    EXPECT_GE(b.timer_create, 400);
    EXPECT_LT(b.timer_create, 800);

    const double gap = 7.68;
    std::vector<Row> want = {
        {"S_Lense_Flare_Circle", 1, 216, 512, -1},
        {"S_Lense_Flare_Hexa", 1, 216, 512, -1},
        {"S_Lense_Flare_Hexa_2", 1, 216, 512, -1},
        {"S_Jungle_Near", 1, 216 - 55, 512 - 19 * gap, 6.5},
        {"S_Jungle_Far", 2, 216 - 85, 512 - 18 * gap, 3.5},
        {"S_Jungle", 1, 216 - 40, 512 - 23 * gap, 4.5},
    };
    // The opening flock sits between the near and the far layers, and its size is read from the
    // builder, so the list has 12 entries plus one to three birds.
    for (int i = 0; i < b.nb_random; ++i) want.push_back({"S_Bird", 1, -1, 312, 2});
    for (const Row& r : std::vector<Row>{{"S_Hills", 1, 216 + 75, 512 - 20 * gap, 3},
                                         {"S_Hills_Far", 1, 216 + 50, 512 - 24 * gap, 2},
                                         {"S_Cloud_1", 1, 216 + 50, 512 - 40 * gap, 1.7},
                                         {"S_Volcano_2", 1, 216 + 60, 512 - 36 * gap, 1.4},
                                         {"S_Sky_Clouds", 1, 216, 512 - 58 * gap, 1.05},
                                         {"S_Sky", 1, 216, -23.04, 1}})
        want.push_back(r);

    std::vector<O_Level_BG*> got = layers();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].sprite);
        EXPECT_EQ(name_of(*got[i]), want[i].sprite);
        EXPECT_EQ(got[i]->image_speed, want[i].speed);
        if (want[i].x_start >= 0) {
            EXPECT_DOUBLE_EQ(got[i]->x_start, want[i].x_start);
        }
        EXPECT_DOUBLE_EQ(got[i]->y_start, want[i].y_start);
        EXPECT_EQ(got[i]->bg_depth, want[i].factor);
        EXPECT_EQ(got[i]->x, 30);  // made at the builder's position, placed in End Step
    }
    // Index 6 below is the first bird, since six layers precede the flock.
    EXPECT_EQ(g().count<O_Particle_System>(), 1);
    // The first flock starts half a view width beyond the view's right edge.
    EXPECT_DOUBLE_EQ(got[6]->x_start, 216 + 432);
}

// A positive factor gives depth 1 / factor and a larger depth is drawn earlier: S_Sky at factor 1
// gets 1 and lies at the back, S_Jungle_Near at 6.5 gets about 0.154 and lies in front. End steps
// run first because that is where the depth is set. Birds are left out because their factor 2 ties
// with S_Hills_Far and their number varies; the flares have a negative factor and so no place in
// this order.
TEST_F(Scenery, DrawDepthsGoFarToNearAfterTheFirstEndStep) {
    builder();
    for (O_Level_BG* l : layers()) l->on_end_step(g());
    std::vector<std::string> back_to_front;
    std::vector<O_Level_BG*> all = layers();
    std::stable_sort(all.begin(), all.end(),
                     [](const O_Level_BG* a, const O_Level_BG* b) { return a->depth > b->depth; });
    for (O_Level_BG* l : all)
        if (l->bg_depth > 0 && name_of(*l) != "S_Bird") back_to_front.push_back(name_of(*l));
    EXPECT_EQ(back_to_front, (std::vector<std::string>{
                                 "S_Sky", "S_Sky_Clouds", "S_Volcano_2", "S_Cloud_1", "S_Hills_Far",
                                 "S_Hills", "S_Jungle_Far", "S_Jungle", "S_Jungle_Near"}));
    for (O_Level_BG* l : layers()) {
        if (l->bg_depth > 0)
            EXPECT_DOUBLE_EQ(l->depth, 1 / l->bg_depth);
        else
            EXPECT_EQ(l->depth, kLayerOwnDepth);
    }
}

// The level decides only what is built at creation. The timer is independent of it: one step takes
// 1.5 down to 0.5, which is below one, and a flock leaves.
TEST_F(Scenery, AnotherLevelBuildsNoLayersAndNoEmitterButStillSendsFlocks) {
    globals(g()).Level = 2;
    O_Level_Creator& b = builder();
    EXPECT_EQ(layers().size(), 0u);
    EXPECT_EQ(g().count<O_Particle_System>(), 0);
    b.timer_create = 1.5;
    b.on_step(g());
    EXPECT_GE(birds(), 1);
}

// For a positive factor the expected y is 200 + view_y / factor: with factor 2 and view_y -120
// that is 200 - 60 = 140. Factor -1 keeps the start height whatever the view does, and factor 0
// leaves the layer at its caller's (7, 9). Neither of these two takes a depth from the factor.
struct ParallaxCase {
    double factor, view_y;
    double y, depth;  // expected
};

TEST_F(Scenery, ParallaxPlacesByTheFactor) {
    const ParallaxCase cases[] = {
        {1, 0, 200, 1},
        {1, -120, 80, 1},
        {2, -120, 140, 0.5},
        {2, 60, 230, 0.5},
        {6.5, 130, 220, 1 / 6.5},
        {-1, -120, 200, kLayerOwnDepth},
        {-1, 300, 200, kLayerOwnDepth},
        {0, 300, 9, kLayerOwnDepth},
    };
    for (const ParallaxCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor << " view y " << c.view_y);
        O_Level_BG& l = layer("S_Hills", c.factor);
        g().view().y = c.view_y;
        l.on_end_step(g());
        EXPECT_EQ(l.x, c.factor == 0 ? 7 : 100);  // factor 0 stays where it was made
        EXPECT_DOUBLE_EQ(l.y, c.y);
        EXPECT_DOUBLE_EQ(l.depth, c.depth);
    }
}

// On screen the view's y is subtracted again, so factor 1 cancels out and factor 2 leaves half the
// movement. With the view at -100 the sky stays at -23.04, the factor 2 layer shows at 200 + 100 /
// 2 = 250 and the fixed one at 300.
TEST_F(Scenery, OnScreenAFactorOneLayerStaysPutAndAFactorTwoOneMovesHalfAsFar) {
    O_Level_BG& sky = layer("S_Sky", 1, 216, -23.04);
    O_Level_BG& half = layer("S_Hills_Far", 2);
    O_Level_BG& fixed = layer("S_Lense_Flare_Hexa", -1);
    auto screen_y = [&](const Entity& e) { return e.y - g().view().y; };
    for (double vy : {0.0, -100.0, 153.6}) {
        g().view().y = vy;
        for (O_Level_BG* l : {&sky, &half, &fixed}) l->on_end_step(g());
        EXPECT_DOUBLE_EQ(screen_y(sky), -23.04);
        EXPECT_DOUBLE_EQ(screen_y(half), 200 - vy / 2);
        EXPECT_DOUBLE_EQ(screen_y(fixed), 200 - vy);
    }
}

TEST_F(Scenery, TheFlockTimerFiresOnTheFrameItFallsBelowOne) {
    O_Level_Creator& b = builder();
    // The half makes the boundary plain: 399 steps bring the timer to 1.5, still not below one,
    // and the 400th brings it to 0.5 and fires.
    b.timer_create = 400.5;
    int before = birds();
    for (int i = 1; i < 400; ++i) b.on_step(g());
    EXPECT_EQ(birds(), before);
    // Must be read before the firing step, which sends a flock of this size and then draws the
    // next one.
    double n = b.nb_random;
    b.on_step(g());
    EXPECT_EQ(birds(), before + n);
    // The new wait is added to the 0.5 left over instead of replacing it, so the range of 400 to
    // 800 shifts up by a half.
    EXPECT_GE(b.timer_create, 400.5);
    EXPECT_LT(b.timer_create, 800.5);
}

// Every draw of a flock in its stated order: each bird's own four, the offsets in between,
// then the next wait and the next size.
TEST_F(Scenery, AFlockDrawsItsRandomNumbersInOrder) {
    O_Level_Creator& b = builder();
    b.nb_random = 3;
    b.timer_create = 1.5;
    const std::size_t first = layers().size();
    // Seeded only now, because building the level has already drawn numbers. The reference
    // generator below starts from the same seed and must make the same calls in the same order;
    // one call more or fewer shifts all values after it.
    g().rng().set_seed(77);
    b.on_step(g());
    Random ref(77);
    std::vector<double> want_x, want_xx, want_scale;
    const double right = 216 + 432;
    // The first bird takes no offset draw. The other two draw theirs before their own four
    // numbers, since the start position must be known when the bird is created. That makes 14
    // draws for three birds.
    for (int i = 0; i < 3; ++i) {
        double xs = right;
        if (i == 1) xs = right + 20 + ref.real(30);
        if (i == 2) xs = right + 40 + ref.real(30);
        want_x.push_back(xs);
        want_xx.push_back(static_cast<double>(ref.whole(0, 432)));
        // This result and that of real(1) below are thrown away, but the calls keep the reference
        // in step with the game.
        ref.real(30);  // the drift
        want_scale.push_back((6 + ref.real(4)) * 0.1);
        ref.real(1);
    }
    double wait = 400 + ref.real(400);
    double next = static_cast<double>(ref.whole(1, 3));
    std::vector<O_Level_BG*> got = layers();
    // The builder's own layers fill the first places, so the new birds start at index first.
    ASSERT_EQ(got.size(), first + 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(got[first + i]->x_start, want_x[i]);
        EXPECT_EQ(got[first + i]->xx, want_xx[i]);
        EXPECT_DOUBLE_EQ(got[first + i]->scale, want_scale[i]);
    }
    EXPECT_DOUBLE_EQ(b.timer_create, 0.5 + wait);
    EXPECT_EQ(b.nb_random, next);
}

// Forty seeds for each flock size. Both offsets are measured from the first bird and their ranges
// overlap, so the third bird may start ahead of the second: offsets of 49 and 41 are both allowed.
TEST_F(Scenery, FlockSizesAndOffsetsStayInTheirRanges) {
    O_Level_Creator& b = builder();
    for (int seed = 1; seed <= 40; ++seed) {
        for (int n = 1; n <= 3; ++n) {
            g().destroy_all<O_Level_BG>();
            g().rng().set_seed(static_cast<std::uint32_t>(seed));
            // Set again on each pass so the size comes from the loop and not from a random draw.
            b.nb_random = n;
            b.create_group(g());
            std::vector<O_Level_BG*> got;
            g().each<O_Level_BG>([&](O_Level_BG& e) {
                if (!e.destroyed()) got.push_back(&e);
            });
            ASSERT_EQ(got.size(), static_cast<std::size_t>(n));
            EXPECT_EQ(got[0]->x_start, 216 + 432);
            if (n >= 2) {
                EXPECT_GE(got[1]->x_start - got[0]->x_start, 20);
                EXPECT_LT(got[1]->x_start - got[0]->x_start, 50);
            }
            if (n == 3) {
                EXPECT_GE(got[2]->x_start - got[0]->x_start, 40);
                EXPECT_LT(got[2]->x_start - got[0]->x_start, 70);
            }
            for (O_Level_BG* l : got) {
                EXPECT_EQ(l->y_start, 312);
                EXPECT_EQ(l->bg_depth, 2);
            }
        }
    }
}

// The long timer keeps a regular flock out of the count. The view is shifted and widened so that
// its right edge, -43.2 + 518.4 = 475.2, differs from both 432 and the flocks' start at 648; a
// bird placed by either of those would fail.
TEST_F(Scenery, KeyBPutsOneBirdAtTheViewsRightEdge) {
    O_Level_Creator& b = builder();
    b.timer_create = 1000;
    g().view().x = -43.2;
    g().view().w = 518.4;
    const int before = birds();
    g().input().key(Key::B);
    b.on_step(g());
    g().input().end_frame();
    EXPECT_EQ(birds(), before + 1);
    EXPECT_DOUBLE_EQ(layers().back()->x_start, -43.2 + 518.4);
    EXPECT_EQ(layers().back()->y_start, 312);
}

// Four draws in a fixed order: xx, drift, scale, start frame. The drift is negated, which turns
// its half-open range round: a draw of 0 gives exactly -1, while -4 is never reached. A draw of 15
// gives -2.5 across and, at a quarter of that, -0.625 upwards.
TEST_F(Scenery, ALayerDrawsItsCreationNumbersInOrderWithinTheirRanges) {
    for (std::uint32_t seed = 1; seed <= 50; ++seed) {
        g().rng().set_seed(seed);
        O_Level_BG& l = layer("S_Bird", 2);
        Random ref(seed);
        EXPECT_EQ(l.xx, static_cast<double>(ref.whole(0, 432)));
        EXPECT_DOUBLE_EQ(l.speed_add_x, -(10 + ref.real(30)) / 10);
        EXPECT_DOUBLE_EQ(l.scale, (6 + ref.real(4)) * 0.1);
        EXPECT_DOUBLE_EQ(l.image_index,
                         ref.real(1) * g().sprites().get(l.sprite_index).frame_count());
        EXPECT_GT(l.speed_add_x, -4);
        EXPECT_LE(l.speed_add_x, -1);
        EXPECT_DOUBLE_EQ(l.speed_add_y, l.speed_add_x / 4);
        EXPECT_GE(l.scale, 0.6);
        EXPECT_LT(l.scale, 1.0);
    }
}

// One scale serves both axes. When drawn is false the fields after it are not read.
struct DrawCase {
    const char* sprite;
    double t;
    bool drawn;
    double x, y, scale, angle, alpha;
    Blend blend;
};

TEST_F(Scenery, EachSpriteDrawsByItsRule) {
    // Layer at (100, 200) with xx forced to 50; t is Run_Time_Level.
    const DrawCase cases[] = {
        {"S_Grass", 0, true, 50, 200, 0.8, 0, 1, Blend::normal},
        {"S_Grass_2", 0, true, 50, 200, 0.8, 0, 1, Blend::normal},
        {"S_Cloud_1", 0, true, 100, 200, 1, 0, 0.7, Blend::normal},
        {"S_Sky_Clouds", 0, true, 50, 200, 1, 0, 0.2, Blend::normal},
        {"S_Volcano_2", 0, true, 100, 200, 1, 0, 1, Blend::normal},
        {"S_Lense_Flare_Hexa", 0, true, 100, 200, 0.7, 0, 0.1, Blend::add},
        {"S_Lense_Flare_Hexa", 10, true, 111, 180, 0.7, 0, 0.06, Blend::add},
        {"S_Lense_Flare_Hexa_2", 10, true, 110, 192, 0.3, 90, 0.06, Blend::add},
        {"S_Lense_Flare_Circle", 10, true, 120, 140, 0.8, 90, 0.06, Blend::add},
        {"S_Lense_Flare_Circle", 25, false, 0, 0, 0, 0, 0, Blend::add},
        {"S_Lense_Flare_Hexa", 40, false, 0, 0, 0, 0, 0, Blend::add},
        {"S_Hills", 0, true, 100, 200, 1, 0, 1, Blend::normal},
        {"S_Sky", 0, true, 100, 200, 1, 0, 1, Blend::normal},
    };
    // The flare rows fit an alpha of 0.1 - 0.004 * t: 0.06 at 10 and zero at 25, from where
    // nothing is sent to the draw list.
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sprite << " t " << c.t);
        O_Level_BG& l = layer(c.sprite, -1);
        // The end step has to come before the draw, or the layer would still be at its caller's
        // position. xx is random at creation, so it is overwritten to make the expected x exact.
        l.on_end_step(g());
        l.xx = 50;
        globals(g()).Run_Time_Level = c.t;
        std::size_t before = g().draw_list().cmds.size();
        l.on_draw(g());
        // Stops the case if nothing was added, because last_sprite would otherwise return the
        // command of an earlier row.
        ASSERT_EQ(g().draw_list().cmds.size(), before + (c.drawn ? 1 : 0));
        if (!c.drawn) continue;
        const SpriteCmd& s = last_sprite();
        EXPECT_EQ(s.sprite, l.sprite_index);
        EXPECT_DOUBLE_EQ(s.x, c.x);
        EXPECT_DOUBLE_EQ(s.y, c.y);
        EXPECT_DOUBLE_EQ(s.xscale, c.scale);
        EXPECT_DOUBLE_EQ(s.yscale, c.scale);
        EXPECT_EQ(s.angle, c.angle);
        EXPECT_NEAR(s.alpha, c.alpha, 1e-12);
        EXPECT_EQ(s.blend, c.blend);
        EXPECT_EQ(s.colour, kWhite);
    }
}

// Despite their names speed_x and speed_y hold the distance covered so far; each draw adds
// speed_add_x and speed_add_y and the sprite appears at the start plus that sum. The slowest bird
// moves 1 a draw, so after 1000 draws from x 500 it is at -500 or further left.
TEST_F(Scenery, BirdsDriftLeftAndUpOnEveryDrawAndAreNeverRemoved) {
    O_Level_BG& bird = layer("S_Bird", 2, 500, 312);
    bird.on_end_step(g());
    for (int i = 0; i < 100; ++i) bird.on_draw(g());
    EXPECT_NEAR(bird.speed_x, 100 * bird.speed_add_x, 1e-9);
    EXPECT_NEAR(bird.speed_y, 100 * bird.speed_add_y, 1e-9);
    const SpriteCmd& s = last_sprite();
    EXPECT_NEAR(s.x, 500 + bird.speed_x, 1e-9);
    EXPECT_NEAR(s.y, 312 + bird.speed_y, 1e-9);
    EXPECT_EQ(s.xscale, bird.scale);
    EXPECT_EQ(s.yscale, bird.scale);
    // Far beyond the left edge it keeps flying, and stays, but is no longer sent to be drawn.
    for (int i = 0; i < 900; ++i) bird.on_draw(g());
    std::size_t before = g().draw_list().cmds.size();
    bird.on_draw(g());
    EXPECT_EQ(g().draw_list().cmds.size(), before);
    // The skipped draw counts as well: 100 + 900 + 1 draws, so the drift goes on while nothing is
    // shown.
    EXPECT_NEAR(bird.speed_x, 1001 * bird.speed_add_x, 1e-9);
    h.frames(3);
    EXPECT_FALSE(bird.destroyed());
}

// The restart has to bring back what SetUp destroyed, and takes effect with the frame that
// follows. The layer count is a lower bound because the size of the opening flock is random.
TEST_F(Scenery, TheWholeSceneKeepsItsSceneryAcrossARestart) {
    g().restart_scene();
    h.frame();
    EXPECT_EQ(g().count<O_Level_Creator>(), 1);
    EXPECT_EQ(g().count<O_Particle_System>(), 1);
    EXPECT_GE(g().count<O_Level_BG>(), 15);
    EXPECT_EQ(g().count<O_Ground>(), 1);
}

// A misspelt name would leave a hole in the jungle rather than fail, so every name is checked.
TEST_F(Scenery, EveryScenerySpriteExistsWithFramesToShow) {
    std::vector<std::string> names = {"S_Grass",    "S_Grass_2",     "S_Ground_2",
                                      "S_Sunlight", "S_Overlay_Ray", "S_Mote"};
    // Listed by hand, so a number newly given a name in scenery_sprite_name is covered only once
    // it is added here.
    for (int n : {8, 9, 11, 12, 16, 18, 21, 23, 24, 26, 28, 29, 30})
        names.push_back(scenery_sprite_name(n));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        int s = g().sprite_id(name);
        // An unknown name gives a negative index; the assertion ends the case before that index
        // reaches get.
        ASSERT_GE(s, 0);
        EXPECT_GE(g().sprites().get(s).frame_count(), 1);
    }
    // The two tufts share their frame count, so a tuft's random start frame fits either.
    EXPECT_EQ(g().sprites().get(g().sprite_id("S_Grass")).frame_count(),
              g().sprites().get(g().sprite_id("S_Grass_2")).frame_count());
}

}  // namespace
}  // namespace gx

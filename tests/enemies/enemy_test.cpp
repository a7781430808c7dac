// One enemy's life: spawn draws, the wait, the run, the voice, the point, the re-arm, removal.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/globals.h"
#include "enemies/enemy_kinds.h"
#include "enemy_field.h"

namespace gx {
namespace {

using test::EnemyField;

// Pins an enemy's behaviour to exact numbers by building a small field, spawning into it and
// stepping it one frame at a time. Spawn draws are checked against a second generator with the
// same seed, so the order of the draws counts as well as their values. Later tests change the
// globals, the view or the fighter, then read position, sounds, score and the wave flag
// afterwards. Within a frame the enemy's Step comes first and its motion after, so a Step judges
// the position that the previous frame left.
TEST(EnemySpawn, DrawsSpeedScaleRowLookAndFrameInThatOrder) {
    struct Case {
        int kind;
        double speed_min, speed_max, scale_min, scale_max, y_min, y_max;
    };
    const Case cases[] = {
        {1, 14, 15, 1.2, 1.3, 512, 512},
        {3, 15, 25, 0.7, 1.7, 512, 262},  // bounds may come high first
        {5, 13, 13, 1.8, 1.8, 400, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        EnemyField f(42);
        Random replay(42);
        O_Enemy* e = S_Enemy_Create(f.g, c.speed_min, c.speed_max, c.scale_min, c.scale_max,
                                    c.y_min, c.y_max, 2, c.kind, 0);
        // Every field is rebuilt from the replayed draws in the order the spawn takes them.
        // Swapping two of these lines would hand a draw to the wrong field.
        const double extra = replay.real(c.speed_max - c.speed_min);
        const double scale = c.scale_min + replay.real(c.scale_max - c.scale_min);
        // One draw from 0 to 1 is scaled by the signed distance, so reversed bounds work: from 512
        // to 262, a draw of 0.5 gives 512 - 125 = 387.
        const double y = c.y_min + (c.y_max - c.y_min) * replay.real(1);
        std::string sprite = "S_Enemy_" + std::to_string(c.kind);
        // The look is drawn for kind 3 alone. For the others && skips whole(), which leaves their
        // frame as the very next draw after the row.
        if (c.kind == 3 && replay.whole(0, 1) == 1) sprite = "S_Enemy_3_alt";
        const int frames = f.g.sprites().get(f.g.sprite_id(sprite)).frame_count();
        const double frame = replay.real(frames);

        EXPECT_EQ(e->speed, -(c.speed_min + extra));
        EXPECT_EQ(e->image_xscale, scale);
        EXPECT_EQ(e->image_yscale, scale);
        EXPECT_EQ(e->y, y);
        EXPECT_EQ(f.g.sprites().get(e->sprite_index).name, sprite);
        EXPECT_EQ(e->image_index, frame);
        // The animation keeps pace with the run: a speed of 14.5 drawn between 14 and 15 gives 1.4
        // * 14.5 / 15, about 1.353.
        EXPECT_DOUBLE_EQ(e->image_speed, 1.4 * (c.speed_min + extra) / c.speed_max);
        // Equal counts also rule out a further draw after the frame, which the values above could
        // not show.
        EXPECT_EQ(f.g.rng().draws(), replay.draws());
        EXPECT_EQ(e->x, f.g.view().x + 2 * f.g.view().w);
        EXPECT_EQ(e->creation_delay, 16);
        // The speed is held in its own field during the wait; hspeed takes it over at the release.
        EXPECT_EQ(e->hspeed, 0);
    }
}

TEST(EnemySpawn, EqualBoundsGiveThatSpeedExactlyAndFullAnimation) {
    for (double s : {10.0, 12.0, 17.0, 22.0}) {
        EnemyField f;
        O_Enemy* e = f.spawn(s);
        EXPECT_EQ(e->speed, -s);
        EXPECT_EQ(e->image_speed, 1.4);
    }
    // Unequal bounds: slower draws animate proportionally slower, never above 1.4.
    EnemyField f;
    for (int i = 0; i < 200; ++i) {
        O_Enemy* e = S_Enemy_Create(f.g, 14, 15, 1, 1, 512, 512, 1, 2, 0);
        // The draw can be 0 but not the whole range, so -14 may come up and -15 may not.
        EXPECT_GT(e->speed, -15);
        EXPECT_LE(e->speed, -14);
        EXPECT_LT(e->image_speed, 1.4);
        EXPECT_GE(e->image_speed, 1.4 * 14 / 15);
    }
}

TEST(EnemySpawn, TheFlyerWearsEitherLook) {
    EnemyField f;
    std::set<std::string> looks;
    for (int i = 0; i < 40; ++i)
        looks.insert(f.g.sprites().get(f.spawn(15, 1, 3)->sprite_index).name);
    EXPECT_EQ(looks, (std::set<std::string>{"S_Enemy_3", "S_Enemy_3_alt"}));
}

TEST(EnemyKinds, EachHasItsOwnNumberAndLooksAndEveryLookIsAGameSprite) {
    // The voice is found by the look, so a look in two kinds would give one the other's voice.
    std::set<int> numbers;
    std::set<std::string_view> looks;
    EnemyField f;
    for (const EnemyKind& k : enemy_kinds()) {
        EXPECT_TRUE(numbers.insert(k.number).second) << k.number;
        // Addresses are compared, so the lookup must return the table's own entry and not an equal
        // one.
        EXPECT_EQ(enemy_kind(k.number), &k);
        EXPECT_FALSE(k.looks.empty()) << k.number;
        for (std::string_view look : k.looks) {
            EXPECT_TRUE(looks.insert(look).second) << look;
            EXPECT_GE(f.g.sprite_id(look), 0) << look;
        }
        for (const VoiceChance* c : {&k.cry, &k.voice}) {
            EXPECT_FALSE(c->sounds.empty()) << k.number;
            // Together these three bounds keep the window from..to inside the range that is drawn
            // from.
            EXPECT_LE(0, c->from);
            EXPECT_LE(c->from, c->to);
            EXPECT_LE(c->to, c->draw_max);
        }
    }
    // A number no kind has: an enemy with no sprite, and no draw for a look.
    Random replay(7);
    O_Enemy* e = S_Enemy_Create(f.g, 15, 15, 1, 1, 512, 512, 1, 99, 0);
    EXPECT_EQ(enemy_kind(99), nullptr);
    EXPECT_EQ(e->sprite_index, -1);
    for (double range : {0.0, 0.0, 1.0, 0.0}) replay.real(range);  // speed, scale, row, frame
    EXPECT_EQ(f.g.rng().draws(), replay.draws());
}

TEST(EnemyRun, StandsStillForItsDelayThenRunsAtItsSpeed) {
    struct Case {
        double units, adjust;
        int first_moving_step;
    };
    // The enemy first moves on the first whole step beyond units times adjust: 2 * 8 = 16 gives
    // step 17, and 7.5 * 3 = 22.5 gives step 23.
    const Case cases[] = {{0, 8, 1},    {1, 8, 9},    {2, 8, 17},
                          {7.5, 8, 61}, {7.5, 3, 23}, {1, 40, 41}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.units << " units of " << c.adjust);
        EnemyField f;
        // Set before the spawn, because the spawn turns its units into creation_delay frames at
        // once.
        globals(f.g).delay_adjust = c.adjust;
        O_Enemy* e = f.spawn(10, c.units);
        const double x0 = e->x, y0 = e->y;
        for (int step = 1; step <= c.first_moving_step + 5; ++step) {
            f.frame();
            const bool moving = step >= c.first_moving_step;
            // The release and the first 10 px fall in the same frame, hence the + 1: with a first
            // moving step of 9, step 9 ends at x0 - 10 and step 14 at x0 - 60.
            EXPECT_EQ(e->x, moving ? x0 - 10.0 * (step - c.first_moving_step + 1) : x0)
                << "step " << step;
            EXPECT_EQ(e->y, y0);  // no gravity
            EXPECT_EQ(e->sfx_create, moving ? 1 : 0);
        }
        EXPECT_EQ(e->hspeed, -10);  // no friction
    }
}

TEST(EnemyVoice, ComesOnceOnTheTwentyFirstStepFromTheRelease) {
    struct Case {
        int kind;
        std::set<int> voices;
    };
    const std::set<int> shared = {31, 32, 33, 34, 35};
    auto with_shared = [&](std::set<int> own) {
        own.insert(shared.begin(), shared.end());
        return own;
    };
    const Case cases[] = {
        {1, with_shared({36, 37, 38, 39, 40})}, {2, with_shared({50, 51})},
        {3, {25, 26, 27, 28, 29, 30}},          {4, with_shared({41, 42, 43})},
        {5, with_shared({44, 45, 46})},         {6, with_shared({47, 48, 49})},
    };
    // Released on Step 17 (2 units of 8 frames), so the voice belongs to Step 37.
    const int kVoiceStep = 37;
    for (const Case& c : cases) {
        // Summed over the eight seeds, since the voice is a matter of chance and a single enemy
        // may stay silent even though its draw was made.
        int heard = 0;
        for (std::uint32_t seed = 1; seed <= 8; ++seed) {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << " seed " << seed);
            EnemyField f(seed);
            // At 2 px per frame the enemy covers only 208 px in the 120 steps, so neither the
            // score nor the removal comes into play.
            O_Enemy* e = f.spawn(2, 2, c.kind);
            for (int step = 1; step <= 120; ++step) {
                auto draws = f.g.rng().draws();
                f.frame();
                // Nothing but the voice draws, so the draws show when it was given.
                EXPECT_EQ(f.g.rng().draws() != draws, step == kVoiceStep) << "step " << step;
                const std::vector<int>& plays = f.plays.back();
                if (step != kVoiceStep) {
                    EXPECT_TRUE(plays.empty()) << "step " << step;
                }
                for (int s : plays) EXPECT_TRUE(c.voices.count(s)) << s;
                heard += static_cast<int>(plays.size());
            }
            EXPECT_EQ(e->sfx_stop, 1);
            // The release Step counts as the first one: Steps 17 to 37 make 21.
            EXPECT_EQ(e->sfx_timer, 21);
        }
        EXPECT_GT(heard, 0) << "kind " << c.kind;
    }
}

TEST(EnemyScore, OnePointOnTheTenthFrameAtOrLeftOfAnAliveFighter) {
    // At 12 px per frame from x 864 the enemy is at x 120 in Step 63.
    struct Case {
        const char* name;
        double fighter_x;
        int dies_before_step;  // 0: never
        double dead;
        int scoring_step;  // 0: never
    };
    // The enemy is level with x 120 from Step 63, so Steps 63 to 72 make ten. A fighter one pixel
    // further left moves the count to Steps 64 to 73. A death set before Step 72 still stops the
    // point; one set before Step 73 comes too late.
    const Case cases[] = {
        {"level with the fighter counts as past", 120, 0, 1, 72},
        {"one pixel short is not past", 119, 0, 1, 73},
        {"dead before the tenth frame", 120, 72, 1, 0},
        {"dead and handled before the tenth frame", 120, 60, 2, 0},
        {"dead before it even passed", 120, 30, 1, 0},
        {"dead after the point", 120, 73, 1, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnemyField f;
        f.fighter->x = c.fighter_x;
        O_Enemy* e = f.spawn(12);
        ASSERT_EQ(e->x, 864);
        int scored_at = 0;
        for (int step = 1; step <= 150; ++step) {
            if (step == c.dies_before_step) f.fighter->dead = c.dead;
            // Cleared before each frame, so a 2 afterwards can only come from the frame just run.
            globals(f.g).Score_Size = 0;
            const double before = globals(f.g).Score;
            f.frame();
            if (globals(f.g).Score != before) {
                EXPECT_EQ(scored_at, 0) << "scored twice";
                scored_at = step;
                EXPECT_EQ(globals(f.g).Score, before + 1);
                EXPECT_EQ(globals(f.g).Score_Size, 2);
                EXPECT_EQ(e->add_score_timer, 11);
            } else {
                EXPECT_EQ(globals(f.g).Score_Size, 0) << "step " << step;
            }
        }
        EXPECT_EQ(scored_at, c.scoring_step);
        EXPECT_EQ(f.g.count<O_Enemy>(), 0);  // long gone to the left
    }
}

TEST(EnemyScore, NobodyScoresWithoutAFighter) {
    EnemyField f;
    f.g.destroy(*f.fighter);
    O_Enemy* e = f.spawn(12);
    // This runs well past Step 72, in which the same enemy would score off a fighter at x 120.
    f.frames(90);
    EXPECT_EQ(globals(f.g).Score, 0);
    EXPECT_EQ(e->add_score_timer, 0);
}

TEST(EnemyWaveEnd, EachWavesFlaggedEntryReArmsOnceAndTheOthersNever) {
    for (int n = 1; n <= kWaveCount; ++n) {
        SCOPED_TRACE(testing::Message() << "wave " << n);
        EnemyField f(n);
        globals(f.g).debug_wave_nb = n;
        // The enemies may take several calls to appear. The cap ends the loop if they never do,
        // and the size check below then fails.
        for (int i = 0; i < 50 && f.g.count<O_Enemy>() == 0; ++i) S_Wave_Create(f.g);
        std::vector<O_Enemy*> e = f.enemies();
        ASSERT_EQ(e.size(), wave_entries(n).size());
        const double line = f.g.view().x + f.g.view().h / 2;
        globals(f.g).wave = 1;
        globals(f.g).wave_timer = 55;
        int rearms = 0;
        for (int step = 1; step <= 1000 && f.g.count<O_Enemy>() > 0; ++step) {
            f.frame();
            // The test holds wave at 1, so a 0 after a frame means a re-arm in that frame. Putting
            // it back to 1 below lets a second re-arm be counted.
            if (globals(f.g).wave == 0) {
                ++rearms;
                EXPECT_EQ(globals(f.g).wave_timer, 0);
                // The flagged enemy crossed the line in this Step.
                O_Enemy* last = e.back();
                // x is read after the motion, so the frame's hspeed is taken off again. With
                // hspeed -14 and x 366, this Step saw 380 and the one before saw 394, on either
                // side of a line at 384.
                const double x_at_step = last->x - last->hspeed;
                EXPECT_LT(x_at_step, line);
                EXPECT_GE(x_at_step - last->hspeed, line);
                EXPECT_EQ(last->wave_end, 0);
                globals(f.g).wave = 1;
                globals(f.g).wave_timer = 55;
            }
        }
        EXPECT_EQ(rearms, 1);
        EXPECT_EQ(f.g.count<O_Enemy>(), 0);
        // The fighter stood unharmed on the ground, so every enemy got its one point.
        EXPECT_EQ(globals(f.g).Score, static_cast<double>(e.size()));
    }
}

TEST(EnemyWaveEnd, TheLineIsHalfTheViewHeightInFromTheLeftEdge) {
    struct Case {
        double view_x, w, h;
        bool in_sight;  // whether the flagged enemy is on screen when it re-arms
    };
    const Case cases[] = {
        {0, 432, 768, true}, {150, 432, 768, true}, {0, 300, 768, false}, {0, 540, 1200, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.view_x);
        EnemyField f(1, c.w, c.h);
        f.g.view().x = c.view_x;
        O_Enemy* e = f.spawn(7, 0, 1, 1);
        EXPECT_EQ(e->x, c.view_x + 2 * c.w);
        globals(f.g).wave = 1;
        double x_at_step = e->x;
        for (int step = 1; step <= 400 && globals(f.g).wave == 1; ++step) {
            // Saved before the frame moves the enemy, so when the loop ends this is the x at which
            // it re-armed.
            x_at_step = e->x;
            f.frame();
        }
        ASSERT_EQ(globals(f.g).wave, 0);
        const double line = c.view_x + c.h / 2;
        EXPECT_LT(x_at_step, line);
        EXPECT_GE(x_at_step + 7, line);
        // The line takes no account of the width: 768 / 2 = 384 lies inside a view 432 wide but
        // beyond the right edge of one 300 wide.
        EXPECT_EQ(x_at_step < c.view_x + c.w, c.in_sight);
    }
}

TEST(EnemyRemoval, GoesOnceBeyondTwiceItsWidthTimesItsScalePast200) {
    // S_Enemy_1 is 41 px wide in the test art; the margin grows with the square of the scale.
    for (double view_x : {0.0, 150.0}) {
        for (double scale : {0.5, 1.0, 2.0, 2.5}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " view x " << view_x);
            EnemyField f;
            f.g.view().x = view_x;
            O_Enemy* e = f.spawn(10, 1000, 1, 0, scale);  // waits long enough to stay put
            // At scale 2 and view x 0 this is 0 - 328 - 200 = -528. Scale 1 alone could not tell
            // the scale from its square.
            const double edge = view_x - 2 * 41 * scale * scale - 200;
            // An enemy exactly on the edge stays; it has to be beyond it to go.
            e->x = edge;
            f.frame();
            EXPECT_FALSE(e->destroyed());
            e->x = edge - 0.01;
            f.frame();
            EXPECT_EQ(f.g.count<O_Enemy>(), 0);
        }
    }
}

TEST(EnemyRemoval, AnEnemyRemovedDoesNothingElseInThatStep) {
    // Removal comes first in the Step: an enemy already beyond the edge does nothing else.
    EnemyField f;
    // Flagged and without a delay, so at x -1000 it is past the line and would re-arm the wave if
    // its Step went on.
    O_Enemy* e = f.spawn(10, 0, 1, 1);
    e->x = -1000;
    globals(f.g).wave = 1;
    globals(f.g).wave_timer = 9;
    f.frame();
    EXPECT_EQ(f.g.count<O_Enemy>(), 0);
    EXPECT_EQ(globals(f.g).wave, 1);
    EXPECT_EQ(globals(f.g).Score, 0);
}

}  // namespace
}  // namespace gx

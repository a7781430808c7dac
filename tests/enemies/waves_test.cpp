// The wave scheduler and the wave generator: the wait, frozen mode, forced waves, the presets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <vector>

#include "core/globals.h"
#include "enemy_field.h"

namespace gx {
namespace {

using test::EnemyField;

// Steps the scheduler alone (no frame) until it starts a wave; returns the frames waited.
double wait_for_wave(EnemyField& f, O_Enemies& s) {
    // Needs wave and wave_timer at 0 on entry, because the timer itself is the count returned. The
    // cap lies well above the 800 frames a wait can last.
    for (int i = 0; i < 2000 && globals(f.g).wave == 0; ++i) s.on_step(f.g);
    return globals(f.g).wave_timer;
}

// The chance that a wait is at most t frames, when the t-th frame starts it with chance t / 800.
double wait_cdf(int t) {
    // Multiplies the chances of not starting on each frame so far. For t = 2 that is 799/800 *
    // 798/800, so the result is about 0.0037; at t = 800 the last factor is 0 and the result is 1.
    double still_waiting = 1;
    for (int k = 1; k <= t; ++k) still_waiting *= 1 - k / 800.0;
    return 1 - still_waiting;
}

TEST(Scheduler, WaitsAreDistributedAsTheirRuleSays) {
    EnemyField f(11);
    O_Enemies* s = f.g.create<O_Enemies>(0, 0);
    std::vector<double> waits;
    for (int i = 0; i < 10000; ++i) {
        // Reset at the top of the loop, so that wave is still set when the clean-up frame below
        // runs and that frame cannot start a wait of its own.
        globals(f.g).wave = 0;
        globals(f.g).wave_timer = 0;
        waits.push_back(wait_for_wave(f, *s));
        f.g.destroy_all<O_Enemy>();
        if (i % 64 == 0) f.frame();  // lets the game forget the removed enemies
    }
    // The timer is counted up before the draw, so the shortest wait is 1, and at 800 the chance is
    // 800/800.
    EXPECT_LE(*std::max_element(waits.begin(), waits.end()), 800);
    EXPECT_GE(*std::min_element(waits.begin(), waits.end()), 1);
    std::vector<double> sorted = waits;
    // Puts the median in its place without sorting the rest. The rule passes one half between t =
    // 32 (about 0.49) and t = 33 (about 0.51).
    std::nth_element(sorted.begin(), sorted.begin() + 5000, sorted.end());
    EXPECT_NEAR(sorted[5000], 33, 1);
    double mean = std::accumulate(waits.begin(), waits.end(), 0.0) / waits.size();
    EXPECT_NEAR(mean, 35.1, 0.8);
    for (int t : {5, 15, 33, 60, 100}) {
        double share = std::count_if(waits.begin(), waits.end(), [&](double w) { return w <= t; }) /
                       static_cast<double>(waits.size());
        // With 10000 waits the standard error of a share is at most 0.005, so the tolerance is
        // four times that.
        EXPECT_NEAR(share, wait_cdf(t), 0.02) << "waits of at most " << t << " frames";
    }
}

TEST(Scheduler, TheEightHundredthFrameOfWaitingAlwaysStartsAWave) {
    for (std::uint32_t seed = 1; seed <= 50; ++seed) {
        EnemyField f(seed);
        f.g.create<O_Enemies>(0, 0);
        // Set after the scheduler is created, because its creation puts the timer back to 0.
        globals(f.g).wave_timer = 799;
        f.frame();
        EXPECT_EQ(globals(f.g).wave, 1) << "seed " << seed;
        // The trigger leaves the timer at its last count; it is not cleared when the wave starts.
        EXPECT_EQ(globals(f.g).wave_timer, 800);
    }
}

TEST(Scheduler, FrozenModeCountsNothingAndResumesWhereItStopped) {
    for (double resume : {0.0, 1.0}) {
        EnemyField f(3);
        f.g.create<O_Enemies>(0, 0);
        globals(f.g).wave_timer = 17;  // part-way through a wait
        globals(f.g).debug_wave = 2;
        // The number of random draws is compared too: a frozen scheduler must not even roll, or
        // the sequence that follows would shift.
        auto draws = f.g.rng().draws();
        f.frames(1000);
        EXPECT_EQ(globals(f.g).wave_timer, 17);
        EXPECT_EQ(globals(f.g).wave, 0);
        EXPECT_EQ(f.g.count<O_Enemy>(), 0);
        EXPECT_EQ(f.g.rng().draws(), draws);

        // Enemies already out finish their run while frozen.
        f.spawn(12, 0, 1, 1);
        f.frames(200);
        EXPECT_EQ(f.g.count<O_Enemy>(), 0);
        EXPECT_EQ(globals(f.g).wave_timer, 0);  // the flagged one re-armed

        // Set again, since the flagged enemy has just cleared it.
        globals(f.g).wave_timer = 17;
        globals(f.g).debug_wave = resume;
        f.frame();
        // A wave may start on this very frame, with chance 18/800, but the timer reads 18 in
        // either case.
        EXPECT_EQ(globals(f.g).wave_timer, 18) << "mode " << resume;
    }
}

TEST(Scheduler, CreationStartsAFreshWait) {
    EnemyField f;
    globals(f.g).wave = 1;
    globals(f.g).wave_timer = 300;
    f.g.create<O_Enemies>(0, 0);
    // Both values were left as if a wave were running, so a scheduler that kept the old state
    // would show here.
    EXPECT_EQ(globals(f.g).wave, 0);
    EXPECT_EQ(globals(f.g).wave_timer, 0);
}

// Runs scheduler frames until it triggers (seen as Wave_Current being set again); returns the
// enemies spawned by that trigger.
std::vector<O_Enemy*> next_trigger(EnemyField& f) {
    globals(f.g).wave = 1;  // keeps the scheduler still while the last wave is cleared away
    f.g.destroy_all<O_Enemy>();
    // Lets the game drop the destroyed enemies, so they are not returned with the next wave.
    // Pointers from an earlier call must not be used after this.
    f.frame();
    globals(f.g).wave = 0;
    globals(f.g).wave_timer = 0;
    // 900 frames cover the longest wait of 800.
    for (int i = 0; i < 900; ++i) {
        // A forced wave writes the same number each time and a random single preset writes 0, so
        // neither a change of value nor 0 can mark a trigger; -1 can.
        globals(f.g).Wave_Current = -1;
        f.frame();
        // Stops on the trigger frame itself, so the enemies are returned as they were made.
        if (globals(f.g).Wave_Current != -1) break;
    }
    return f.enemies();
}

TEST(Scheduler, AForcedWaveComesHalfTheTimeAndTheOtherHalfWaitsOn) {
    for (int n : {1, 13, 17, 30}) {
        EnemyField f(100 + n);
        f.g.create<O_Enemies>(0, 0);
        globals(f.g).debug_wave_nb = n;
        int spawned = 0, waited = 0;
        const int kTriggers = 300;
        for (int i = 0; i < kTriggers; ++i) {
            auto e = next_trigger(f);
            // The forced number is recorded on both halves, even when nothing is spawned.
            ASSERT_EQ(globals(f.g).Wave_Current, n);
            if (e.empty()) {
                // Back to waiting at once, the timer going on from the trigger frame.
                EXPECT_EQ(globals(f.g).wave, 0);
                EXPECT_GT(globals(f.g).wave_timer, 0);
                ++waited;
            } else {
                // Never a preset: always the whole wave n.
                EXPECT_EQ(globals(f.g).wave, 1);
                ASSERT_EQ(e.size(), wave_entries(n).size());
                ++spawned;
            }
        }
        // The standard error over 300 triggers is about 0.03, so 0.1 leaves room for more than
        // three of them.
        EXPECT_NEAR(spawned / double(kTriggers), 0.5, 0.1) << "wave " << n;
        EXPECT_EQ(spawned + waited, kTriggers);
    }
}

TEST(Scheduler, AfterAForcedSingleDrawTheTimerCountsOn) {
    EnemyField f(5);
    f.g.create<O_Enemies>(0, 0);
    globals(f.g).debug_wave_nb = 4;
    // Find a trigger that fell on the single-enemy half, then watch the next frame.
    for (int i = 0; i < 100; ++i) {
        auto e = next_trigger(f);
        if (!e.empty()) continue;
        double t = globals(f.g).wave_timer;
        globals(f.g).Wave_Current = -1;
        f.frame();
        // The next frame can trigger again, with chance (t + 1) / 800, and then says nothing about
        // quiet counting. Such a case is passed over and the search goes on.
        if (globals(f.g).Wave_Current == -1) {
            EXPECT_EQ(globals(f.g).wave_timer, t + 1);
            return;
        }
    }
    ADD_FAILURE() << "no quiet frame after a single-enemy draw";
}

TEST(Scheduler, AForcedNumberWithNoWaveSpawnsNothingAndStaysBusyUntilAFlaggedEnemyPasses) {
    for (double n : {31.0, -2.0}) {
        EnemyField f(9);
        f.g.create<O_Enemies>(0, 0);
        globals(f.g).debug_wave_nb = n;
        // Triggers on the single half return to waiting; the first on the table half sticks.
        ASSERT_TRUE([&] {
            // EXPECT is used inside because a fatal ASSERT returns no value and cannot stand in a
            // lambda that returns bool; the ASSERT around the call stops the test.
            for (int i = 0; i < 20000; ++i) {
                f.frame();
                EXPECT_EQ(f.g.count<O_Enemy>(), 0);
                if (globals(f.g).wave == 1) return true;
            }
            return false;
        }());
        // With no enemy out, nothing can clear wave, so the timer must stand still for all 2000
        // frames.
        double t = globals(f.g).wave_timer;
        f.frames(2000);
        EXPECT_EQ(globals(f.g).wave, 1);
        EXPECT_EQ(globals(f.g).wave_timer, t);
        EXPECT_EQ(globals(f.g).Wave_Current, n);
        // A flagged enemy, like the one developer key Q sends, gets the scheduler going again.
        S_Enemy_Create(f.g, 12, 18, 1.8, 2.5, EnemyField::kGround, EnemyField::kGround, 1, 1, 1);
        ASSERT_TRUE([&] {
            for (int i = 0; i < 300; ++i) {
                f.frame();
                if (globals(f.g).wave == 0) return true;
            }
            return false;
        }());
    }
}

TEST(Scheduler, RandomWavesAreSinglePresetsOrWholeTableWaves) {
    EnemyField f(21);
    f.g.create<O_Enemies>(0, 0);
    int singles = 0;
    std::set<double> waves_seen;
    for (int i = 0; i < 400; ++i) {
        auto e = next_trigger(f);
        ASSERT_FALSE(e.empty());
        EXPECT_EQ(globals(f.g).wave, 1);
        if (globals(f.g).Wave_Current == 0) {
            // Fatal, because e[0] is read next.
            ASSERT_EQ(e.size(), 1u);
            EXPECT_EQ(e[0]->wave_end, 1);
            EXPECT_EQ(e[0]->creation_delay, 8);
            ++singles;
        } else {
            waves_seen.insert(globals(f.g).Wave_Current);
            // A fractional wave number would give no entries and fail here, so the numbers
            // gathered are whole.
            EXPECT_EQ(e.size(), wave_entries(globals(f.g).Wave_Current).size());
        }
    }
    EXPECT_NEAR(singles / 400.0, 0.5, 0.1);
    // About 200 of the 400 triggers draw a table wave, near 7 for each of the 30. The fixed seed
    // makes the outcome repeat from run to run.
    EXPECT_EQ(waves_seen.size(), 30u);
    EXPECT_EQ(*waves_seen.begin(), 1);
    EXPECT_EQ(*waves_seen.rbegin(), 30);
}

TEST(Scheduler, SinglePresetsStayWithinTheirBounds) {
    struct Preset {
        int number;
        double speed_min, speed_max, scale_min, scale_max, y_low, y_high;
        std::set<std::string> sprites;
    };
    const double g0 = EnemyField::kGround;
    const Preset presets[] = {
        {1, 15, 23, 1.5, 2.5, g0, g0, {"S_Enemy_1"}},
        {2, 10, 15, 0.9, 1.25, g0, g0, {"S_Enemy_2"}},
        {3, 15, 25, 0.7, 1.7, g0 - 250, g0, {"S_Enemy_3", "S_Enemy_3_alt"}},
        {4, 10, 15, 0.9, 1.3, g0, g0, {"S_Enemy_4"}},
    };
    // The presets are spawned directly, with no scheduler and no frame run, so the enemies pile up
    // unmoved and the last in the list is the newest.
    for (const Preset& p : presets) {
        EnemyField f(p.number);
        double y_min = 1e9, y_max = -1e9;
        std::set<std::string> sprites;
        for (int i = 0; i < 300; ++i) {
            spawn_single_preset(f.g, p.number);
            O_Enemy* e = f.enemies().back();
            // Enemies move left, so speed is negative and is turned round to compare. The lower
            // bound can be reached, the upper one cannot.
            EXPECT_GE(-e->speed, p.speed_min);
            EXPECT_LT(-e->speed, p.speed_max);
            EXPECT_GE(e->image_xscale, p.scale_min);
            EXPECT_LT(e->image_xscale, p.scale_max);
            EXPECT_EQ(e->image_yscale, e->image_xscale);
            EXPECT_EQ(e->creation_delay, 8);
            EXPECT_EQ(e->wave_end, 1);
            y_min = std::min(y_min, e->y);
            y_max = std::max(y_max, e->y);
            sprites.insert(f.g.sprites().get(e->sprite_index).name);
        }
        // The sets must be equal, so the flyer has to show both of its sprites within the 300
        // spawns.
        EXPECT_EQ(sprites, p.sprites) << "preset " << p.number;
        EXPECT_GE(y_min, p.y_low);
        EXPECT_LE(y_max, p.y_high);
        if (p.y_low != p.y_high) {
            // The flyer spreads over the whole span between the ground line and the top row.
            EXPECT_LT(y_min, p.y_low + 25);
            EXPECT_GT(y_max, p.y_high - 25);
        }
    }
}

TEST(Waves, AllEntriesSpawnTogetherAsTheTableGivesThem) {
    for (int n = 1; n <= kWaveCount; ++n) {
        SCOPED_TRACE(testing::Message() << "wave " << n);
        EnemyField f(n);
        f.g.create<O_Enemies>(0, 0);
        globals(f.g).debug_wave_nb = n;
        std::vector<O_Enemy*> e;
        // Half of the forced triggers spawn nothing, so several tries may be needed; fifty empty
        // ones in a row would be about one in 10^15.
        for (int i = 0; i < 50 && e.empty(); ++i) e = next_trigger(f);
        auto w = wave_entries(n);
        ASSERT_EQ(e.size(), w.size());
        // One full view width beyond the right edge of the view.
        const double spawn_x = f.g.view().x + 2 * f.g.view().w;
        for (std::size_t i = 0; i < w.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "entry " << i + 1);
            const WaveEntry& we = w[i];
            // Made in the same Step, so none has counted a Step or moved yet.
            EXPECT_EQ(e[i]->creation_delay_timer, 0);
            EXPECT_EQ(e[i]->x, spawn_x);
            EXPECT_EQ(e[i]->y, EnemyField::kGround - we.height);
            // A delay unit is 8 Steps. Enemies are matched to rows by position, so the spawn order
            // must be the table order.
            EXPECT_EQ(e[i]->creation_delay, we.delay_units * 8);
            EXPECT_EQ(e[i]->wave_end, we.wave_end);
            if (we.speed_min == we.speed_max) {
                EXPECT_EQ(e[i]->speed, -we.speed_min);
            } else {
                EXPECT_LE(-e[i]->speed, we.speed_max);
                EXPECT_GE(-e[i]->speed, we.speed_min);
            }
            EXPECT_GE(e[i]->image_xscale, we.scale_min);
            EXPECT_LE(e[i]->image_xscale, we.scale_max);
            std::string sprite = f.g.sprites().get(e[i]->sprite_index).name;
            if (we.kind == 3)
                EXPECT_TRUE(sprite == "S_Enemy_3" || sprite == "S_Enemy_3_alt") << sprite;
            else
                EXPECT_EQ(sprite, "S_Enemy_" + std::to_string(we.kind));
        }
        // This wave ends on a delay of 7.5 units, and 7.5 * 8 = 60 shows that the half is kept and
        // not rounded away.
        if (n == 13) {
            EXPECT_EQ(e.back()->creation_delay, 60);
        }
    }
}

TEST(Waves, TheRowsFollowTheGroundLineOfTheMoment) {
    EnemyField f(2);
    // Changed before the spawn, because the height is taken from the ground line at that moment.
    globals(f.g).Ground_y = 700;
    globals(f.g).debug_wave_nb = 5;
    // Calls the generator itself, without a scheduler, again until the half that spawns the whole
    // wave comes up.
    for (int i = 0; i < 50 && f.g.count<O_Enemy>() == 0; ++i) S_Wave_Create(f.g);
    std::vector<double> ys;
    for (O_Enemy* e : f.enemies()) ys.push_back(e->y);
    // The heights of wave 5 in table order are 0, 50, 100, 200 and 150, each taken from 700; the
    // last two are not in rising order.
    EXPECT_EQ(ys, (std::vector<double>{700, 650, 600, 500, 550}));
}

}  // namespace
}  // namespace gx

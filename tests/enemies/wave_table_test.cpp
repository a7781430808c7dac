// The wave table, checked against the totals it is known by, so a slip in one row shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "enemies/enemy_kinds.h"
#include "enemies/waves.h"

namespace gx {
namespace {

// Holds the wave data to fixed figures from several sides: the size and place of each wave, limits
// for every entry, the end flags, column sums and a dozen rows in full. Each test reads the table
// afresh, either whole through wave_table() or one wave at a time through wave_entries(), and
// shares no state with the others. A deliberate change to a row will therefore usually need new
// numbers in more than one test.
TEST(WaveTable, HoldsThirtyWavesOf114EntriesInOrder) {
    auto table = wave_table();
    EXPECT_EQ(table.size(), 114u);
    const std::size_t sizes[kWaveCount] = {3, 3, 3, 4, 5, 3, 3, 5, 4, 5, 3, 3, 3, 3, 3,
                                           5, 6, 5, 3, 4, 4, 2, 2, 3, 4, 4, 4, 4, 4, 7};
    std::size_t seen = 0;
    for (int n = 1; n <= kWaveCount; ++n) {
        auto w = wave_entries(n);
        EXPECT_EQ(w.size(), sizes[n - 1]) << "wave " << n;
        for (const WaveEntry& e : w) EXPECT_EQ(e.wave, n);
        // Each wave is one contiguous run of the table, in wave order.
        if (!w.empty()) {
            // Addresses are compared, so wave_entries must give a window onto the table itself.
            // Wave 4, for example, has to start at entry 9, after three waves of 3.
            EXPECT_EQ(w.data(), table.data() + seen) << "wave " << n;
        }
        seen += w.size();
    }
    EXPECT_EQ(seen, table.size());
}

TEST(WaveTable, NumbersOutsideTheTableNameNoWave) {
    // The number is a double, so 2.5 must find nothing rather than be rounded to a neighbouring
    // wave.
    for (double n : {0.0, -1.0, 31.0, 2.5, 1e9}) EXPECT_TRUE(wave_entries(n).empty()) << n;
}

TEST(WaveTable, EveryEntryIsAPlausibleSpawn) {
    // Heights above the ground line, in steps of 50, with 0 for the ground.
    const std::set<double> rows = {0, 50, 100, 150, 200, 250};
    for (const WaveEntry& e : wave_table()) {
        SCOPED_TRACE(testing::Message() << "wave " << e.wave);
        EXPECT_LE(e.speed_min, e.speed_max);
        EXPECT_GT(e.speed_min, 0);
        EXPECT_LE(e.scale_min, e.scale_max);
        EXPECT_GT(e.scale_min, 0);
        EXPECT_TRUE(rows.count(e.height)) << e.height;
        EXPECT_GT(e.delay_units, 0);
        EXPECT_NE(enemy_kind(e.kind), nullptr) << e.kind;
    }
}

TEST(WaveTable, OnlyFlyersRunRaisedAndEightRunOnTheGround) {
    int flyers_on_ground = 0;
    for (const WaveEntry& e : wave_table()) {
        if (e.height > 0) {
            EXPECT_EQ(e.kind, 3) << "wave " << e.wave;
        }
        if (e.kind == 3 && e.height == 0) ++flyers_on_ground;
    }
    // These 8 and the 53 raised entries make up the 61 of kind 3 in the tallies below.
    EXPECT_EQ(flyers_on_ground, 8);
}

TEST(WaveTable, OnlyTheLastEntryOfEachWaveEndsIt) {
    for (int n = 1; n <= kWaveCount; ++n) {
        auto w = wave_entries(n);
        int flagged = 0;
        // With flags of 0 or 1 the sum is the number of flagged entries.
        for (const WaveEntry& e : w) flagged += e.wave_end;
        EXPECT_EQ(flagged, 1) << "wave " << n;
        EXPECT_EQ(w.back().wave_end, 1) << "wave " << n;
    }
}

TEST(WaveTable, OverlappingWavesAreExactlyThoseWhoseFlaggedEntryIsNotTheLongestWait) {
    std::set<int> overlapping;
    for (int n = 1; n <= kWaveCount; ++n) {
        auto w = wave_entries(n);
        double longest = 0;
        for (const WaveEntry& e : w) longest = std::max(longest, e.delay_units);
        // A tie does not count. In a wave listed below, some entry waits longer than the flagged
        // one: in wave 17 the flagged entry comes last in the table but not last in waiting time.
        if (w.back().delay_units < longest) overlapping.insert(n);
    }
    EXPECT_EQ(overlapping, (std::set<int>{8, 9, 16, 17, 24, 25, 27, 28}));
}

TEST(WaveTable, ColumnTotalsAndTalliesMatchTheTable) {
    double speed_min = 0, speed_max = 0, scale_min = 0, scale_max = 0, height = 0, delay = 0;
    std::map<int, int> kinds;
    std::map<double, int> rows;
    for (const WaveEntry& e : wave_table()) {
        speed_min += e.speed_min;
        speed_max += e.speed_max;
        scale_min += e.scale_min;
        scale_max += e.scale_max;
        height += e.height;
        delay += e.delay_units;
        ++kinds[e.kind];
        ++rows[e.height];
    }
    EXPECT_EQ(speed_min, 1804);
    EXPECT_EQ(speed_max, 1808);
    // Scales such as 1.2 have no exact binary form, so their sum carries rounding error and needs
    // a tolerance. The other columns add up to whole numbers or halves, which doubles hold
    // exactly.
    EXPECT_NEAR(scale_min, 125.95, 1e-9);
    EXPECT_NEAR(scale_max, 126.35, 1e-9);
    EXPECT_EQ(height, 5850);
    EXPECT_EQ(delay, 571.5);
    EXPECT_EQ(kinds, (std::map<int, int>{{1, 8}, {2, 14}, {3, 61}, {4, 10}, {5, 11}, {6, 10}}));
    // The rows agree with the height total: 1000 + 1300 + 1650 + 1400 + 500 = 5850.
    EXPECT_EQ(rows,
              (std::map<double, int>{{0, 61}, {50, 20}, {100, 13}, {150, 11}, {200, 7}, {250, 2}}));
}

TEST(WaveTable, SpotChecksOfRows) {
    struct Row {
        int wave;
        std::size_t entry;  // 1-based, as the table counts them
        WaveEntry want;
    };
    // The inner braces follow the field order of WaveEntry: wave, two speeds, two scales, height,
    // delay, kind, end flag.
    const Row rows[] = {
        {1, 1, {1, 14, 15, 1, 1.2, 0, 1, 2, 0}},
        {1, 3, {1, 20, 20, 1.4, 1.4, 0, 7, 1, 1}},
        {4, 4, {4, 17, 17, 1, 1, 50, 11, 3, 1}},
        {8, 5, {8, 17, 17, 1, 1, 250, 1, 3, 1}},
        {13, 3, {13, 14, 15, 1.2, 1.2, 0, 7.5, 2, 1}},
        {17, 4, {17, 20, 20, 1.1, 1.1, 200, 12, 3, 0}},
        {18, 2, {18, 14, 15, 1.2, 1.3, 0, 1, 2, 0}},
        {19, 1, {19, 14, 14, 1.25, 1.25, 0, 1, 2, 0}},
        {23, 1, {23, 13, 13, 1.8, 1.8, 0, 1, 5, 0}},
        {26, 4, {26, 14, 14, 1.2, 1.2, 0, 14, 6, 1}},
        {28, 2, {28, 17, 17, 1, 1, 50, 16, 3, 0}},
        {30, 7, {30, 17, 17, 1, 1, 200, 14, 3, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "wave " << r.wave << " entry " << r.entry);
        auto w = wave_entries(r.wave);
        // Stops the test before the index below could run past the end of a wave that is too
        // short.
        ASSERT_GE(w.size(), r.entry);
        const WaveEntry& e = w[r.entry - 1];
        // Compared field by field, so a failure names the column that is wrong.
        EXPECT_EQ(e.wave, r.want.wave);
        EXPECT_EQ(e.speed_min, r.want.speed_min);
        EXPECT_EQ(e.speed_max, r.want.speed_max);
        EXPECT_EQ(e.scale_min, r.want.scale_min);
        EXPECT_EQ(e.scale_max, r.want.scale_max);
        EXPECT_EQ(e.height, r.want.height);
        EXPECT_EQ(e.delay_units, r.want.delay_units);
        EXPECT_EQ(e.kind, r.want.kind);
        EXPECT_EQ(e.wave_end, r.want.wave_end);
    }
}

}  // namespace
}  // namespace gx

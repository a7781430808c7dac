// Number text, tolerant thresholds and the random draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <map>

#include "runtime/numbers.h"
#include "runtime/random.h"

namespace gx {
namespace {

TEST(Numbers, TextIsWholeWithoutPointOtherwiseTwoDecimals) {
    const std::pair<double, const char*> cases[] = {
        {0, "0"},           {-0.0, "0"},     {7, "7"},         {-12, "-12"},
        {10.0 / 3, "3.33"}, {2.5, "2.50"},   {-0.5, "-0.50"},  {223500, "223500"},
        {0.999, "1.00"},    {0.1 * 30, "3"}, {-0.001, "0.00"},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(num_to_text(v), want) << v;
    // Whole numbers are written as the C library's "%.0f" writes them, up to the largest.
    std::mt19937_64 bits(99);
    std::vector<double> wholes = {
        999999999999999872.0, -999999999999999872.0, 4503599627370497.0, 9007199254740993.0, 1e17,
        123456789012345678.0};
    for (int i = 0; i < 20000; ++i)
        wholes.push_back(std::trunc(std::ldexp(static_cast<double>(bits() >> 11), -(i % 60)) *
                                    (i % 2 ? -1 : 1)));
    for (double w : wholes) {
        if (!(std::fabs(w) < 1e18)) continue;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f", w + 0.0);
        ASSERT_EQ(num_to_text(w), buf) << w;
    }
}

TEST(Numbers, SteppedFadesReachThresholdsOnTheCountedStep) {
    // 0.75 stepped down by 0.05 is below 0.1 on its 14th step, not on its 13th.
    double a = 0.75;
    int step = 0;
    while (!approx_lt(a, 0.1)) {
        a -= 0.05;
        ++step;
    }
    EXPECT_EQ(step, 14);
    // And 0.1 stepped up ten times counts as equal to 1.
    double b = 0;
    for (int i = 0; i < 10; ++i) b += 0.1;
    EXPECT_TRUE(approx_eq(b, 1));
    EXPECT_TRUE(approx_ge(b, 1));
    EXPECT_FALSE(approx_gt(b, 1));
}

TEST(Random, SameSeedSameSequenceAndWholeDrawsCoverBothEnds) {
    Random a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        double x = a.real(800);
        EXPECT_EQ(x, b.real(800));
        differs |= x != c.real(800);
        EXPECT_GE(x, 0);
        EXPECT_LT(x, 800);
    }
    EXPECT_TRUE(differs);
    std::map<long long, int> seen;
    Random r(7);
    for (int i = 0; i < 5000; ++i) ++seen[r.whole(5, 8)];
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& [v, n] : seen) {
        EXPECT_GE(v, 5);
        EXPECT_LE(v, 8);
        EXPECT_GT(n, 1000);
    }
}

// The generator is the standard's MT19937, and its whole state carries into another: a proof of
// a run takes it at the run's start and the replay goes on from it.
TEST(Random, TheEngineIsTheStandardMersenneTwisterAndItsStateCarriesOver) {
    for (std::uint32_t seed : {0u, 1u, 59u, 5489u, 4294967295u}) {
        Mt19937 ours(seed);
        std::mt19937 standard(seed);
        for (int i = 0; i < 5000; ++i) ASSERT_EQ(ours(), standard()) << "seed " << seed;
    }
    Random a(31);
    for (int i = 0; i < 777; ++i) a.real(1);  // mid-way through a twist
    Random b(5);
    ASSERT_TRUE(b.set_state(a.state()));
    EXPECT_EQ(b.seed(), 31u);
    EXPECT_EQ(b.draws(), 777u);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(a.whole(0, 1000000), b.whole(0, 1000000));
    Random::State impossible = a.state();
    impossible.next = Mt19937::kWords + 1;
    EXPECT_FALSE(b.set_state(impossible));
    EXPECT_EQ(a.real(1), b.real(1)) << "a refused state changes nothing";
}

}  // namespace
}  // namespace gx

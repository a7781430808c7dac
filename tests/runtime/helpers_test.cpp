// Number text, tolerant thresholds, the random draws and the input script.
#include <gtest/gtest.h>

#include <map>

#include "app/script.h"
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

TEST(Script, ParsesEventsAndRejectsMalformedLines) {
    Script s;
    std::string error;
    ASSERT_TRUE(s.parse(
        "# warm-up\n\n10 tap\n12 press 100 200.5\n3 key space\n4 key Q\n5 answer 7\n", error))
        << error;
    ASSERT_EQ(s.events().size(), 5u);
    EXPECT_EQ(s.events()[0].frame, 3u);  // kept in frame order
    EXPECT_EQ(s.events()[0].key, Key::Space);
    EXPECT_EQ(s.events()[1].key, Key::Q);
    EXPECT_EQ(s.events()[4].y, 200.5);

    const char* bad[] = {"0 tap",    "x tap",    "5 jump",    "5 press 1", "5 key",
                         "5 key f1", "5 answer", "5 tap now", "-3 tap"};
    for (const char* line : bad) {
        EXPECT_FALSE(s.parse(line, error)) << line;
        EXPECT_NE(error.find("line 1"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace gx

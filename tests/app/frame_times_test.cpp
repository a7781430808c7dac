// The report's frame times come from a summary of fixed size: exact count, mean and largest, and
// percentiles within one bucket of the true ones, however many frames were added.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "app/trace.h"

namespace gx {
namespace {

// The true percentile as the report has always defined it: the value at rank ceil(p n).
double exact(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    auto i = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
    return v[std::min(v.size() - 1, i == 0 ? 0 : i - 1)];
}

TEST(FrameTimes, SummaryMatchesTheFramesWithinABucket) {
    struct Case {
        const char* what;
        double lo, hi;  // uniform range of the times, us
        double spike;   // one frame this long, or 0
    };
    const Case cases[] = {
        {"a quiet title", 2, 9, 0},
        {"a run with a slow first frame", 4, 30, 1450},
        {"slow frames only", 150, 4000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> d(c.lo, c.hi);
        std::vector<double> v;
        FrameTimes t;
        for (int i = 0; i < 20000; ++i) v.push_back(d(rng));
        if (c.spike > 0) v.push_back(c.spike);
        double sum = 0;
        for (double x : v) {
            t.add(x);
            sum += x;
        }
        EXPECT_EQ(t.count(), v.size());
        EXPECT_NEAR(t.mean(), sum / static_cast<double>(v.size()), 1e-9 * sum);
        EXPECT_EQ(t.max(), *std::max_element(v.begin(), v.end()));
        for (double p : {0.5, 0.99}) {
            double want = exact(v, p), got = t.percentile(p);
            EXPECT_GE(got, want) << "p" << p;
            EXPECT_LE(got, std::max(want + 0.05, want * 1.01) + 1e-9) << "p" << p;
        }
    }
}

TEST(FrameTimes, NothingAddedReadsZeroAndBadReadingsCountAsZero) {
    FrameTimes t;
    EXPECT_EQ(t.mean(), 0);
    EXPECT_EQ(t.percentile(0.99), 0);
    EXPECT_EQ(t.max(), 0);
    t.add(-3);
    t.add(std::nan(""));
    EXPECT_EQ(t.count(), 2u);
    EXPECT_EQ(t.max(), 0);
    EXPECT_LE(t.percentile(0.5), 0.05);
}

}  // namespace
}  // namespace gx

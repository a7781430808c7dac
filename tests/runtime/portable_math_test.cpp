// The game's own trigonometry and lengths: accurate, exact where exactness matters, and built
// from basic arithmetic only, so every build of the game moves the same.
#include "runtime/portable_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// Distance in units of the last place of `want`.
double ulps(double got, long double want) {
    // The gap to the next double above |want| is the unit, so near 0.5 it is 2^-53. For a want of
    // 0 it is the smallest subnormal, which is why the sampled angles skip zero references.
    const double w = static_cast<double>(std::fabs(want));
    const double ulp = std::nextafter(w, std::numeric_limits<double>::infinity()) - w;
    return static_cast<double>(std::fabs(static_cast<long double>(got) - want)) / ulp;
}

TEST(PortableMath, RightAnglesAreExactWithoutNegativeZeros) {
    struct Case {
        double deg, s, c;
    };
    // Rows past one turn test the reduction: 1e6 * 90 is 250000 whole turns and so lands on 0,
    // while 450 is one turn and a quarter.
    const Case cases[] = {{0, 0, 1},
                          {90, 1, 0},
                          {180, 0, -1},
                          {270, -1, 0},
                          {360, 0, 1},
                          {-90, -1, 0},
                          {-180, 0, -1},
                          {450, 1, 0},
                          {-720, 0, 1},
                          {1e6 * 90, 0, 1},
                          {30, 0.5, std::sqrt(3.0) / 2},
                          {-0.0, 0, 1}};
    for (const Case& k : cases) {
        // 9 lies outside the range of both functions, so an output left unwritten fails the
        // comparison.
        double s = 9, c = 9;
        gx::pmath::sincos_deg(k.deg, s, c);
        if (k.deg == 30) {
            EXPECT_LE(ulps(s, 0.5L), 1) << k.deg;
            continue;
        }
        EXPECT_EQ(s, k.s) << k.deg;
        EXPECT_EQ(c, k.c) << k.deg;
        // -0 == 0 holds, so EXPECT_EQ lets a negative zero through and the sign bit has to be
        // looked at separately.
        EXPECT_FALSE(std::signbit(s) && s == 0) << "sine of " << k.deg << " is -0";
        EXPECT_FALSE(std::signbit(c) && c == 0) << "cosine of " << k.deg << " is -0";
    }
    double s = 0, c = 0;
    gx::pmath::sincos_deg(std::numeric_limits<double>::infinity(), s, c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c));
}

TEST(PortableMath, SineAndCosineAreWithinTwoUnitsInTheLastPlace) {
    const long double pi = 3.141592653589793238462643383279502884L;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> angle(-1080, 1080);
    double worst = 0;
    for (int i = 0; i < 200000; ++i) {
        double d = angle(rng);
        // Steps 21, 42 and so on take both changes: 12.34 becomes 12.3 and then 0.0123.
        if (i % 3 == 0) d = std::round(d * 10) / 10;  // the game's stepped angles
        if (i % 7 == 0) d /= 1000;                    // and tiny ones
        double s = 0, c = 0;
        gx::pmath::sincos_deg(d, s, c);
        // The reference reduces in degrees too, so it does not lose what it measures.
        const long double m = std::fmod(std::fabs(static_cast<long double>(d)), 360.0L);
        // The nearest quarter turn, leaving a remainder of at most 45 degrees either way: 100
        // gives k = 1 and 10 degrees, 350 gives k = 4 and -10 degrees.
        const int k = static_cast<int>(std::floor(m / 90 + 0.5L));
        const long double r = (m - 90.0L * k) * pi / 180;
        long double rs = std::sin(r), rc = std::cos(r);
        // A quarter turn takes (sin, cos) to (cos, -sin), so for 100 degrees the sine is cos 10
        // and the cosine is -sin 10.
        for (int q = 0; q < k % 4; ++q) {
            const long double t = rs;
            rs = rc;
            rc = -t;
        }
        // The reduction worked on |d|; sine is odd and cosine even, so the sign goes back on the
        // sine alone.
        if (d < 0) rs = -rs;
        if (rs != 0) worst = std::max(worst, ulps(s, rs));
        if (rc != 0) worst = std::max(worst, ulps(c, rc));
    }
    EXPECT_LE(worst, 2.0);
}

TEST(PortableMath, HypotIsTheLengthEvenAtTheEndsOfTheRange) {
    EXPECT_EQ(gx::pmath::hypot(3, 4), 5);
    EXPECT_EQ(gx::pmath::hypot(-3, 4), 5);
    EXPECT_EQ(gx::pmath::hypot(0, 0), 0);
    EXPECT_EQ(gx::pmath::hypot(0, -2.5), 2.5);
    // Squaring 1e200 overflows a double and squaring 3e-200 underflows to 0, so a plain root of
    // the summed squares would give infinity here and 0 on the next line.
    EXPECT_LE(ulps(gx::pmath::hypot(1e200, 1e200), 1.4142135623730950488e200L), 1);
    EXPECT_LE(ulps(gx::pmath::hypot(3e-200, 4e-200), 5e-200L), 1);
    // An infinite side wins over a NaN, as in the C library's hypot; beside a finite side the NaN
    // comes through.
    EXPECT_EQ(gx::pmath::hypot(std::numeric_limits<double>::infinity(), NAN),
              std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(gx::pmath::hypot(NAN, 1)));
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> speed(-40, 40);
    for (int i = 0; i < 10000; ++i) {
        const double x = speed(rng), y = speed(rng);
        EXPECT_LE(ulps(gx::pmath::hypot(x, y), std::sqrt(static_cast<long double>(x) * x +
                                                         static_cast<long double>(y) * y)),
                  2)
            << x << ", " << y;
    }
}

}  // namespace

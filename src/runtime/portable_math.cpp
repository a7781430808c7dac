#include "runtime/portable_math.h"

#include <cmath>
#include <limits>

namespace gx::pmath {

namespace {

constexpr double kRadPerDeg = 3.14159265358979323846 / 180.0;

// Taylor series on [-pi/4, pi/4], far enough that the first term left out is below half a unit
// in the last place; evaluated by Horner's rule in one fixed order.
double kernel_sin(double r) {
    const double r2 = r * r;
    const double p =
        -1.0 / 6 +
        r2 * (1.0 / 120 +
              r2 * (-1.0 / 5040 +
                    r2 * (1.0 / 362880 +
                          r2 * (-1.0 / 39916800 +
                                r2 * (1.0 / 6227020800 + r2 * (-1.0 / 1307674368000 +
                                                               r2 * (1.0 / 355687428096000)))))));
    return r + r * r2 * p;
}

double kernel_cos(double r) {
    const double r2 = r * r;
    const double q =
        1.0 / 24 +
        r2 * (-1.0 / 720 +
              r2 * (1.0 / 40320 +
                    r2 * (-1.0 / 3628800 +
                          r2 * (1.0 / 479001600 + r2 * (-1.0 / 87178291200 +
                                                        r2 * (1.0 / 20922789888000 +
                                                              r2 * (-1.0 / 6402373705728000)))))));
    return 1.0 - (0.5 * r2 - r2 * r2 * q);
}

}  // namespace

void sincos_deg(double deg, double& s, double& c) {
    // Most of what collides stands unturned: the values the series gives at 0, without it.
    if (deg == 0) {
        s = 0.0;
        c = 1.0;
        return;
    }
    if (!std::isfinite(deg)) {
        s = c = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    // fmod is exact, and so is taking the nearest quarter turn off: m and 90 k lie within a
    // factor of two of each other (Sterbenz), which leaves d in [-45, 45] without rounding.
    // Negative angles go through their mirror image, as adding 360 would round.
    const bool negative = deg < 0;
    const double m = std::fmod(std::fabs(deg), 360.0);
    const int k = m < 45 ? 0 : m < 135 ? 1 : m < 225 ? 2 : m < 315 ? 3 : 4;
    const double d = m - 90.0 * k;
    const double r = d * kRadPerDeg;
    const double sr = kernel_sin(r), cr = kernel_cos(r);
    switch (k % 4) {
        case 0:
            s = sr, c = cr;
            break;
        case 1:
            s = cr, c = -sr;
            break;
        case 2:
            s = -sr, c = -cr;
            break;
        default:
            s = -cr, c = sr;
            break;
    }
    if (negative) s = -s;
    // No negative zeros: 180 degrees has sine 0, not -0.
    s += 0.0;
    c += 0.0;
}

double sin_deg(double deg) {
    double s = 0, c = 0;
    sincos_deg(deg, s, c);
    return s;
}

double hypot(double x, double y) {
    x = std::fabs(x);
    y = std::fabs(y);
    if (std::isinf(x) || std::isinf(y)) return std::numeric_limits<double>::infinity();
    if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
    const double big = x > y ? x : y, small = x > y ? y : x;
    if (big == 0) return 0;
    // Squares of game-sized values are far from both ends of the range; only extreme inputs
    // take the scaled form.
    if (big < 1e150 && small > 1e-150) return std::sqrt(x * x + y * y);
    const double t = small / big;
    return big * std::sqrt(1.0 + t * t);
}

}  // namespace gx::pmath

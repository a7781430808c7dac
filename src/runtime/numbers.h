#pragma once
// Number helpers shared by every part of the game.
#include <string>

namespace gx {

// Stepped values (fades by 0.05, slides by ratios) pick up tiny binary errors; thresholds are
// compared with this much slack so they trip on the frame a person would count.
inline constexpr double kTolerance = 1e-7;

inline bool approx_eq(double a, double b) {
    return a - b < kTolerance && b - a < kTolerance;
}
inline bool approx_lt(double a, double b) {
    return a < b - kTolerance;
}
inline bool approx_gt(double a, double b) {
    return a > b + kTolerance;
}
inline bool approx_le(double a, double b) {
    return !approx_gt(a, b);
}
inline bool approx_ge(double a, double b) {
    return !approx_lt(a, b);
}

// The game's text form of a number: whole values without a decimal point, others with two
// decimals ("3", "3.33", "-0.50").
std::string num_to_text(double value);

}  // namespace gx

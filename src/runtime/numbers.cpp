#include "runtime/numbers.h"

#include <cmath>
#include <cstdio>

namespace gx {

std::string num_to_text(double value) {
    char buf[64];
    // A sum of steps that lands on a whole number (0.1 added thirty times) counts as whole.
    const double whole = std::nearbyint(value);
    if (std::isfinite(value) && std::fabs(value - whole) < 1e-9 && std::fabs(whole) < 1e18) {
        // Below 10^18 a whole double is a long long exactly, and its digits are what "%.0f"
        // writes, without the C library's long road through the real (the score is drawn as
        // text every frame). No "-0": the long long of -0.0 is 0.
        return std::to_string(static_cast<long long>(whole));
    }
    std::snprintf(buf, sizeof buf, "%.2f", value);
    std::string text(buf);
    if (text == "-0.00") text = "0.00";
    return text;
}

}  // namespace gx

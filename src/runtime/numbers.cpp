#include "runtime/numbers.h"

#include <cmath>
#include <cstdio>

namespace gx {

std::string num_to_text(double value) {
    char buf[64];
    // A sum of steps that lands on a whole number (0.1 added thirty times) counts as whole.
    const double whole = std::nearbyint(value);
    if (std::isfinite(value) && std::fabs(value - whole) < 1e-9 && std::fabs(whole) < 1e18) {
        std::snprintf(buf, sizeof buf, "%.0f", whole + 0.0);  // + 0.0: no "-0"
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.2f", value);
    std::string text(buf);
    if (text == "-0.00") text = "0.00";
    return text;
}

}  // namespace gx

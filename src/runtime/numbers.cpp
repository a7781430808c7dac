#include "runtime/numbers.h"

#include <cmath>
#include <cstdio>

namespace gx {

std::string num_to_text(double value) {
    char buf[64];
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.0f", value == 0 ? 0.0 : value);
    } else {
        std::snprintf(buf, sizeof buf, "%.2f", value);
    }
    return buf;
}

}  // namespace gx

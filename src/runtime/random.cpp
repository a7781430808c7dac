#include "runtime/random.h"

#include <cmath>
#include <utility>

namespace gx {

double Random::unit() {
    ++draws_;
    // 53 random bits, built by hand so the sequence is the same with every standard library.
    std::uint64_t a = engine_() >> 5;
    std::uint64_t b = engine_() >> 6;
    return (static_cast<double>(a) * 67108864.0 + static_cast<double>(b)) *
           (1.0 / 9007199254740992.0);
}

long long Random::whole(long long a, long long b) {
    if (a > b) std::swap(a, b);
    double span = static_cast<double>(b - a + 1);
    long long v = a + static_cast<long long>(std::floor(unit() * span));
    return v > b ? b : v;
}

}  // namespace gx

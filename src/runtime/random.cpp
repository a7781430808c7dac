/*
 * Produces a repeatable pseudo-random sequence from a seed with the 32-bit Mersenne Twister. Each
 * fraction uses up two engine outputs and counts as one draw, and a whole number is scaled from
 * one fraction.
 */
#include "runtime/random.h"

#include <cmath>
#include <utility>

namespace gx {

namespace {
constexpr std::size_t kShift = 397;
constexpr std::uint32_t kMatrix = 0x9908b0dfu, kUpper = 0x80000000u, kLower = 0x7fffffffu;
}  // namespace

void Mt19937::seed(std::uint32_t s) {
    words_[0] = s;
    for (std::size_t i = 1; i < kWords; ++i) {
        std::uint32_t prev = words_[i - 1];
        words_[i] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<std::uint32_t>(i);
    }
    next_ = kWords;
}

void Mt19937::twist() {
    for (std::size_t i = 0; i < kWords; ++i) {
        // Works in place, so order matters: once i + kShift wraps, it reads words already renewed
        // in this pass.
        std::uint32_t y = (words_[i] & kUpper) | (words_[(i + 1) % kWords] & kLower);
        words_[i] = words_[(i + kShift) % kWords] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
    }
    next_ = 0;
}

bool Mt19937::set_state(const std::array<std::uint32_t, kWords>& words, std::size_t next) {
    if (next > kWords) return false;
    words_ = words;
    next_ = next;
    return true;
}

bool Random::set_state(const State& s) {
    // The engine checks first, so a refused state leaves the seed and draw count alone.
    if (!engine_.set_state(s.words, s.next)) return false;
    seed_ = s.seed;
    draws_ = s.draws;
    return true;
}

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
    // A span above 2^53 can round up as a double and carry v past b.
    return v > b ? b : v;
}

}  // namespace gx

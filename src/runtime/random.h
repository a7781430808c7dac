#pragma once
// The game's one random generator. Deterministic for a seed on every platform.
#include <cstdint>
#include <random>

namespace gx {

class Random {
public:
    explicit Random(std::uint32_t seed = 0) { set_seed(seed); }
    void set_seed(std::uint32_t seed) {
        seed_ = seed;
        engine_.seed(seed);
        draws_ = 0;
    }
    std::uint32_t seed() const { return seed_; }
    // Uniform real in [0, n).
    double real(double n) { return unit() * n; }
    // Uniform whole number in [a, b], both ends included (the ends may come in either order).
    long long whole(long long a, long long b);
    // How many draws since seeding; handy for tests that check draw order does not depend on mode.
    std::uint64_t draws() const { return draws_; }

private:
    double unit();
    std::mt19937 engine_;
    std::uint32_t seed_ = 0;
    std::uint64_t draws_ = 0;
};

}  // namespace gx

#pragma once
// The game's one random generator. Deterministic for a seed on every platform, and its whole
// state can be taken and put back (a run's proof carries it), the same on every build.
#include <array>
#include <cstdint>

namespace gx {

// The 32-bit Mersenne Twister (MT19937), drawing the same sequence as std::mt19937 for a seed,
// with a state of its own that every build lays out alike (the standard library's text form of
// its engine differs between libraries).
class Mt19937 {
public:
    static constexpr std::size_t kWords = 624;
    explicit Mt19937(std::uint32_t seed = 5489u) { this->seed(seed); }
    void seed(std::uint32_t s);
    std::uint32_t operator()() {
        if (next_ >= kWords) twist();
        std::uint32_t y = words_[next_++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        return y ^ (y >> 18);
    }

    // The state: 624 words and the place of the next one to be tempered and drawn (624: all
    // drawn, the next draw twists first).
    const std::array<std::uint32_t, kWords>& words() const { return words_; }
    std::size_t next() const { return next_; }
    // False (and nothing changed) when `next` is beyond 624.
    bool set_state(const std::array<std::uint32_t, kWords>& words, std::size_t next);

private:
    void twist();
    std::array<std::uint32_t, kWords> words_{};
    std::size_t next_ = kWords;
};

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

    // Everything the generator holds, to carry a game's random state into another game.
    struct State {
        std::uint32_t seed = 0;
        std::uint64_t draws = 0;
        std::array<std::uint32_t, Mt19937::kWords> words{};
        std::size_t next = 0;
    };
    State state() const { return {seed_, draws_, engine_.words(), engine_.next()}; }
    // False (and nothing changed) for a state no generator can be in.
    bool set_state(const State& s);

private:
    double unit();
    Mt19937 engine_;
    std::uint32_t seed_ = 0;
    std::uint64_t draws_ = 0;
};

}  // namespace gx

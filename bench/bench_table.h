#pragma once
// The game as scripts/bench's table measures it in-process: the headless runner's game from the
// first frame of the game scene, timed by the thread's CPU clock.
#include <time.h>

#include "bench_game.h"
#include "core/globals.h"

namespace gx_bench {

inline double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Play : BenchGame {
    explicit Play(bool invincible) {
        // Never hit, so the run (and its scenery) goes on for as long as we play.
        if (invincible) gx::globals(*game).debug_invicible = 1;
    }
    void frame() { autoplay_frame(); }
    // CPU seconds of n frames.
    double play(long n) {
        double t0 = cpu_seconds();
        for (long i = 0; i < n; ++i) frame();
        return cpu_seconds() - t0;
    }
};

inline constexpr long kMinute = 3600;

}  // namespace gx_bench

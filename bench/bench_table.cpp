// The rows of scripts/bench's table that are measured in-process: what one simulated frame costs
// at the idle title, in a busy wave, in the first minute of play and after an hour of it, what
// drawing a frame of a run costs on the software canvas, and one store visit. Every time is the
// thread's CPU time per frame (manual time), so a loaded machine moves the figures little.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <memory>

#include "bench_game.h"
#include "core/globals.h"
#include "runtime/game.h"
#include "runtime/sdl/canvas.h"

namespace {

double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The whole game, as the headless runner builds it, at the first frame of the game scene.
struct Play : gx_bench::BenchGame {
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

constexpr long kMinute = 3600;

// The title before the start tap: the scenery and the fighter standing, nothing pressed.
void BM_TableSimIdleTitle(benchmark::State& state) {
    Play p(false);
    for (auto _ : state) {
        double t0 = cpu_seconds();
        for (long i = 0; i < kMinute; ++i) p.game->frame();
        state.SetIterationTime((cpu_seconds() - t0) / kMinute);
    }
}
BENCHMARK(BM_TableSimIdleTitle)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

// The first minute of an invincible autoplay run, per frame.
void BM_TableSimFirstMinute(benchmark::State& state) {
    for (auto _ : state) {
        Play p(true);
        state.SetIterationTime(p.play(kMinute) / kMinute);
    }
}
BENCHMARK(BM_TableSimFirstMinute)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

// The same run after an hour: the minutes that follow the first hour, per frame.
void BM_TableSimAfterOneHour(benchmark::State& state) {
    static Play* p = [] {
        auto* q = new Play(true);
        q->play(60 * kMinute);
        return q;
    }();
    for (auto _ : state) state.SetIterationTime(p->play(kMinute) / kMinute);
}
BENCHMARK(BM_TableSimAfterOneHour)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

// The busiest of the frames in the thick of the run: the most costly frame of each second of
// an invincible run's third minute, once the waves run several rows deep, on average.
void BM_TableSimBusiestFrame(benchmark::State& state) {
    for (auto _ : state) {
        Play p(true);
        p.play(2 * kMinute);
        double sum = 0;
        for (int s = 0; s < 60; ++s) {
            double worst = 0;
            for (int i = 0; i < 60; ++i) {
                double t0 = cpu_seconds();
                p.frame();
                worst = std::max(worst, cpu_seconds() - t0);
            }
            sum += worst;
        }
        state.SetIterationTime(sum / 60);
    }
}
BENCHMARK(BM_TableSimBusiestFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

// Drawing frames of a run on the software canvas at a phone's port size: a minute of frames of
// the third minute of play, the draw list of each drawn in turn.
void BM_TableDraw(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    Play p(true);
    p.play(2 * kMinute);
    gx::sdl::SoftwareCanvas canvas(gx::shared_sprites(), w, h);
    for (auto _ : state) {
        double spent = 0;
        for (int i = 0; i < 600; ++i) {
            p.frame();
            double t0 = cpu_seconds();
            canvas.draw(p.game->draw_list());
            spent += cpu_seconds() - t0;
        }
        benchmark::DoNotOptimize(canvas.pixel(1, 1));
        state.SetIterationTime(spent / 600);
    }
}
BENCHMARK(BM_TableDraw)
    ->Args({432, 768})
    ->Args({540, 1170})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

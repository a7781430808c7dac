// The rows of scripts/bench's table that are measured in-process: what one simulated frame costs
// at the idle title, in a busy wave, in the first minute of play and after an hour of it, and one
// store visit (bench_store.cpp); what drawing a frame of a run costs is in bench_table_draw.cpp.
// Every time is the thread's CPU time per frame (manual time), so a loaded machine moves the
// figures little.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench_table.h"
#include "runtime/game.h"

namespace {

using gx_bench::cpu_seconds;
using gx_bench::kMinute;
using gx_bench::Play;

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

}  // namespace

// The cost of one simulated frame of the game scene.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_game.h"
#include "runtime/game.h"

namespace {

using World = gx_bench::BenchGame;

// Before the start tap: controller, fighter, ground and marker.
void BM_FrameTitle(benchmark::State& state) {
    World w;
    for (auto _ : state) w.game->frame();
}
BENCHMARK(BM_FrameTitle);

// A run played by the built-in player, waves and all (its planning included).
void BM_FrameAutoplayRun(benchmark::State& state) {
    World w;
    for (auto _ : state) {
        w.autoplay_frame();
    }
    state.counters["entities"] = w.game->entity_count();
}
BENCHMARK(BM_FrameAutoplayRun);

// Boot to the game scene: the launch a player waits through, minus the intro's hold.
void BM_LaunchToGameScene(benchmark::State& state) {
    for (auto _ : state) {
        World w;
        benchmark::DoNotOptimize(w.game->frame_number());
    }
}
BENCHMARK(BM_LaunchToGameScene)->Unit(benchmark::kMicrosecond);

}  // namespace

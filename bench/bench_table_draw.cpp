// The drawing row of scripts/bench's table: what drawing a frame of a run costs on the software
// canvas, in the thread's CPU time per frame (manual time).
#include <benchmark/benchmark.h>

#include "bench_table.h"
#include "runtime/game.h"
#include "runtime/sdl/canvas.h"

namespace {

using gx_bench::cpu_seconds;
using gx_bench::kMinute;
using gx_bench::Play;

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

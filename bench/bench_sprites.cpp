// Loading the art is on the launch path of every game, so it must stay quick.
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/art/sprite_loader.h"
#include "runtime/assets.h"

namespace {

void BM_LoadAllSprites(benchmark::State& state) {
    for (auto _ : state) {
        gx::SpriteRegistry reg;
        std::string error;
        if (!gx::load_sprites(reg, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(reg.size());
    }
}
BENCHMARK(BM_LoadAllSprites)->Unit(benchmark::kMillisecond);

}  // namespace

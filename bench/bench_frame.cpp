// The cost of one simulated frame of the game scene.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/autoplay.h"
#include "core/boot.h"
#include "core/scenes.h"
#include "runtime/art/sprite_loader.h"
#include "runtime/desktop/secure_map_file.h"
#include "runtime/game.h"
#include "runtime/recording.h"

namespace {

struct World {
    gx::RecordingAudio audio;
    gx::MemorySecureMapFiles files;
    gx::NullLog log;
    gx::RecordingSystem system;
    gx::RecordingBackend backend;
    gx::RecordingAds ads;
    std::unique_ptr<gx::Game> game;
    gx::Autoplay autoplay;

    World() {
        game = std::make_unique<gx::Game>(gx::Services{.audio = &audio,
                                                       .files = &files,
                                                       .log = &log,
                                                       .system = &system,
                                                       .backend = &backend,
                                                       .ads = &ads},
                                          gx::shared_sprites());
        gx::register_game(*game);
        game->state<gx::LaunchOptions>().seed = 5;
        game->start();
        while (game->scene().name != gx::kSceneLevel) game->frame();
    }
};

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
        w.autoplay.before_frame(*w.game);
        w.game->frame();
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

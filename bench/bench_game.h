#pragma once
// The whole game as the headless runner builds it, on recording services, at the first frame
// of the game scene: where the frame benchmarks start.
#include <memory>

#include "app/autoplay.h"
#include "core/boot.h"
#include "core/scenes.h"
#include "runtime/art/sprite_loader.h"
#include "runtime/game.h"
#include "runtime/host/secure_map_file.h"
#include "runtime/recording.h"

namespace gx_bench {

struct BenchGame {
    gx::RecordingAudio audio;
    gx::MemorySecureMapFiles files;
    gx::NullLog log;
    gx::RecordingSystem system;
    gx::RecordingParseApi backend;
    gx::RecordingAds ads;
    std::unique_ptr<gx::Game> game;
    gx::Autoplay autoplay;

    explicit BenchGame(std::uint32_t seed = 5) {
        game = std::make_unique<gx::Game>(gx::Services{.audio = &audio,
                                                       .files = &files,
                                                       .log = &log,
                                                       .system = &system,
                                                       .backend = &backend,
                                                       .ads = &ads},
                                          gx::shared_sprites());
        gx::register_game(*game);
        game->state<gx::LaunchOptions>().seed = seed;
        game->start();
        while (game->scene().name != gx::kSceneLevel) game->frame();
    }

    // One frame with the built-in player at the controls.
    void autoplay_frame() {
        autoplay.before_frame(*game);
        game->frame();
    }
};

}  // namespace gx_bench

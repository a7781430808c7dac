// What the camera rig costs: a frame of the game scene, simulated and drawn, with its rig and
// with the rig taken away; the rig's own update with every effect running; and a frame after an
// hour of unattended play against one of the first minute.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_game.h"
#include "runtime/game.h"
#include "runtime/sdl/canvas.h"
#include "scenery/camera.h"

namespace {

constexpr int kMinute = 60 * 60;  // frames at the scene's own rate
constexpr int kHour = 60 * kMinute;
constexpr int kMeasured = 600;  // frames drawn and timed: ten seconds of play

class Mark : public gx::Entity {
public:
    static constexpr int kind_number = 90;
    static constexpr const char* kind_name = "Mark";
};

struct World : gx_bench::BenchGame {
    std::unique_ptr<gx::sdl::SoftwareCanvas> canvas;

    World() {
        int w = 0, h = 0;
        gx::sdl::SoftwareCanvas::screenshot_size(game->view(), w, h);
        canvas = std::make_unique<gx::sdl::SoftwareCanvas>(gx::shared_sprites(), w, h);
    }
    void play() { autoplay_frame(); }
    void play_and_draw() {
        play();
        canvas->draw(game->draw_list());
    }
};

// The title, magnified by the rig, simulated and drawn.
void BM_CameraTitleFrameWithRig(benchmark::State& state) {
    World w;
    for (auto _ : state) {
        w.game->frame();
        w.canvas->draw(w.game->draw_list());
    }
    state.counters["rig"] = w.game->count<gx::ocam_camera>();
}
BENCHMARK(BM_CameraTitleFrameWithRig)->Unit(benchmark::kMicrosecond);

// The same with the rig destroyed on the first frame: the view stays where it was left.
void BM_CameraTitleFrameWithoutRig(benchmark::State& state) {
    World w;
    w.game->destroy_all<gx::ocam_camera>();
    for (auto _ : state) {
        w.game->frame();
        w.canvas->draw(w.game->draw_list());
    }
    state.counters["rig"] = w.game->count<gx::ocam_camera>();
}
BENCHMARK(BM_CameraTitleFrameWithoutRig)->Unit(benchmark::kMicrosecond);

// The rig's update alone, tracking an entity with scroll, zoom, tilt, fade, flash and shake all
// running (restarted before they end).
void BM_CameraUpdateEveryEffect(benchmark::State& state) {
    gx::Game g(gx::Services{}, nullptr);
    g.kinds().add<gx::ocam_camera>();
    g.kinds().add<Mark>();
    gx::SceneDef s;
    s.views_enabled = true;
    g.add_scene(s);
    g.start();
    gx::Entity* target = g.create<Mark>(100, 100);
    gx::EntityId c = gx::ocam_create(g, 0, gx::ocam_target(*target));
    gx::ocam_camera& rig = *g.get<gx::ocam_camera>(c);
    int n = 0;
    for (auto _ : state) {
        if (n++ % 50 == 0) {
            gx::ocam_scroll_by(g, c, 10, 5, 60);
            gx::ocam_zoom(g, c, n % 100 == 1 ? 70 : 100, 60);
            gx::ocam_tilt(g, c, n % 100 == 1 ? 5 : 0, 60);
            gx::ocam_fade_to(g, c, 0.5, 60);
            gx::ocam_flash(g, c, 1, 60);
            gx::ocam_shake(g, c, 5, 5, 1, 60);
        }
        rig.on_step(g);
        benchmark::DoNotOptimize(g.view());
    }
}
BENCHMARK(BM_CameraUpdateEveryEffect);

// Ten seconds of the first minute of unattended play, from the game scene's start, simulated
// and drawn.
void BM_CameraPlayFirstMinute(benchmark::State& state) {
    World w;
    for (auto _ : state) w.play_and_draw();
    state.counters["entities"] = w.game->entity_count();
}
BENCHMARK(BM_CameraPlayFirstMinute)->Iterations(kMeasured)->Unit(benchmark::kMicrosecond);

// Ten seconds of play after an hour of it: nothing the rig or the game keeps may grow with time.
void BM_CameraPlayAfterOneHour(benchmark::State& state) {
    World w;
    for (int i = 0; i < kHour; ++i) w.play();
    for (auto _ : state) w.play_and_draw();
    state.counters["entities"] = w.game->entity_count();
}
BENCHMARK(BM_CameraPlayAfterOneHour)->Iterations(kMeasured)->Unit(benchmark::kMicrosecond);

}  // namespace

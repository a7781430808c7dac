// What a full wave on screen costs a frame, next to a frame with none: the enemies' Steps, their
// motion, the fighter's contact tests against each of them, their animation and drawing.
#include <benchmark/benchmark.h>

#include "core/globals.h"
#include "enemies/enemy.h"
#include "enemies/waves.h"
#include "player/player.h"
#include "runtime/art/sprite_loader.h"
#include "runtime/game.h"

namespace {

using namespace gx;

// The fighter kind, standing still and never hit, so a run never ends mid-benchmark; its
// contact tests against every enemy still run.
class B_Fighter : public O_Player {
public:
    void on_create(Game& g) override {
        sprite_index = g.sprite_id("S_Stand");
        image_speed = 0;
    }
    void on_step(Game&) override {}
    void on_contact(Game&, Entity&) override {}
};

struct Arena {
    Arena() : g(Services{}, shared_sprites()) {
        g.kinds().add<O_Enemies>();
        g.kinds().add<O_Enemy>();
        SceneDef s;
        s.name = "B_Arena";
        g.add_scene(s);
        g.start();
        g.rng().set_seed(1);
        globals(g).Ground_y = 512;
        g.create<B_Fighter>(120, 512);
        g.create<O_Enemies>(0, 0);
        globals(g).debug_wave = 2;  // we bring the waves ourselves
    }
    // Wave 30, released at once and placed across the view.
    void wave_on_screen() {
        globals(g).delay_adjust = 0;
        globals(g).debug_wave_nb = 30;
        while (g.count<O_Enemy>() == 0) S_Wave_Create(g);
        g.frame();
        place_across_view();
    }
    void place_across_view() {
        double x = 440;
        g.each<O_Enemy>([&](O_Enemy& e) {
            e.x = x;
            x -= 55;
        });
    }
    Game g;
};

void BM_Frame_NoEnemies(benchmark::State& state) {
    Arena a;
    for (auto _ : state) a.g.frame();
    state.counters["enemies"] = a.g.count<O_Enemy>();
}
BENCHMARK(BM_Frame_NoEnemies);

void BM_Frame_Wave30OnScreen(benchmark::State& state) {
    Arena a;
    a.wave_on_screen();
    int n = 0;
    for (auto _ : state) {
        a.g.frame();
        // Before the first of them runs off the left edge, send them all round again.
        if (++n % 16 == 0) a.place_across_view();
    }
    state.counters["enemies"] = a.g.count<O_Enemy>();
}
BENCHMARK(BM_Frame_Wave30OnScreen);

// Spawning a whole wave, then clearing it away again at the end of a frame.
void BM_SpawnAndClear_Wave30(benchmark::State& state) {
    Arena a;
    for (auto _ : state) {
        for (const WaveEntry& e : wave_entries(30))
            S_Enemy_Create(a.g, e.speed_min, e.speed_max, e.scale_min, e.scale_max, 512 - e.height,
                           512 - e.height, e.delay_units, e.kind, e.wave_end);
        a.g.destroy_all<O_Enemy>();
        a.g.frame();
    }
}
BENCHMARK(BM_SpawnAndClear_Wave30);

}  // namespace

// A busy frame on the software canvas: about 200 sprites (some turned, flipped, faded or
// added), a few rectangles and 20 texts, at the desktop screenshot size and at twice that.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "runtime/draw_list.h"
#include "runtime/sdl/canvas.h"
#include "runtime/sprites.h"

namespace {

using namespace gx;

// Builds nine sprites of four noise frames each from a fixed seed, so every run draws the same
// pixels.
std::shared_ptr<const SpriteRegistry> bench_sprites() {
    auto reg = std::make_shared<SpriteRegistry>();
    std::mt19937 rng(7);
    // busy_list picks sprites by their place in this table: rng() % 8 takes the first eight, and
    // the scenery layers use 8, the 432 by 200 strip. A new size must not shift them.
    const int sizes[][2] = {{24, 24}, {32, 28}, {40, 40}, {48, 40},  {64, 48},
                            {96, 64}, {16, 16}, {8, 8},   {432, 200}};
    int n = 0;
    for (const auto& s : sizes) {
        Sprite sp;
        sp.name = "S_Bench_" + std::to_string(n++);
        sp.width = s[0];
        sp.height = s[1];
        sp.xorig = s[0] / 2.0;
        sp.yorig = s[1];
        for (int f = 0; f < 4; ++f) {
            Image im{s[0], s[1], std::vector<std::uint32_t>(std::size_t(s[0]) * s[1])};
            for (auto& p : im.rgba) p = (rng() % 4 == 0) ? 0 : (0xff000000u | (rng() & 0xffffffu));
            sp.frames.push_back(std::move(im));
        }
        sp.masks.push_back(Mask{0, 0, s[0] - 1, s[1] - 1, false, 0, 0, {}});
        reg->add(std::move(sp));
    }
    return reg;
}

DrawList busy_list(int sprites_n, int texts_n, int frame) {
    DrawList l;
    // The last two sizes are the view times 1.2, which the 518 by 922 canvas rounds to whole
    // pixels.
    l.view = ViewRect{0, 0, 432, 768, 0, 518.4, 921.6};
    l.background = {240, 140, 80};
    // Seeding afresh on each call gives the same sprites and rectangles for every frame number;
    // only the layers and the first text depend on frame.
    std::mt19937 rng(11);
    auto real = [&](double a, double b) {
        return std::uniform_real_distribution<double>(a, b)(rng);
    };
    l.cmds.push_back(RectCmd{0, 0, 432, 300, {120, 60, 120}});
    for (int i = 0; i < 3; ++i) {
        SpriteCmd layer;
        layer.sprite = 8;
        // Strips 432 wide stand 432 apart, so they meet edge to edge: at frame 100 their centres
        // are 116, 548 and 980, covering -100 to 1196, past both sides of the view.
        layer.x = 216 - frame % 432 + i * 432.0;
        layer.y = 520;
        layer.frame = i;
        layer.alpha = 0.8;
        l.cmds.push_back(layer);
    }
    for (int i = 0; i < sprites_n; ++i) {
        SpriteCmd c;
        c.sprite = static_cast<int>(rng() % 8);
        c.frame = static_cast<int>(rng() % 4);
        c.x = real(-20, 452);
        c.y = real(0, 780);
        double s = real(0.5, 2);
        // Some draws happen only when the test before them passes, so adding or reordering one
        // shifts the numbers that follow and changes the scene being timed.
        c.xscale = rng() % 3 == 0 ? -s : s;
        c.yscale = s;
        c.angle = rng() % 4 == 0 ? real(0, 360) : 0;
        c.alpha = rng() % 3 == 0 ? real(0.2, 1) : 1;
        c.blend = rng() % 8 == 0 ? Blend::add : Blend::normal;
        c.colour = rng() % 5 == 0 ? Rgb{255, 200, 160} : kWhite;
        l.cmds.push_back(c);
    }
    for (int i = 0; i < 6; ++i)
        l.cmds.push_back(
            RectCmd{real(0, 400), real(0, 700), real(0, 432), real(0, 768), {30, 20, 10}, 0.3});
    for (int i = 0; i < texts_n; ++i) {
        TextCmd t;
        // Text 0 is the score, which ticks every 30 frames (frame 95 gives 3); the others are
        // numbered from 61, so no two strings are alike.
        t.text = i == 0 ? std::to_string(frame / 30) : "Room Speed: " + std::to_string(60 + i);
        t.x = i == 0 ? 216 : 30;
        t.y = i == 0 ? 31 : 30.0 * i;
        t.xscale = t.yscale = i == 0 ? 4 : 2;
        t.halign = i == 0 ? HAlign::center : HAlign::left;
        t.colour = i == 0 ? Rgb{245, 200, 147} : kBlack;
        l.cmds.push_back(t);
    }
    return l;
}

void BM_BusyFrame(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    sdl::SoftwareCanvas canvas(bench_sprites(), w, h);
    int frame = 0;
    DrawList list = busy_list(200, 20, 0);
    for (auto _ : state) {
        canvas.draw(list);
        benchmark::DoNotOptimize(canvas.pixel(1, 1));
        ++frame;
    }
    // One rectangle, three layers, 200 sprites, six more rectangles and 20 texts make 230 items a
    // draw.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.cmds.size()));
}
BENCHMARK(BM_BusyFrame)->Args({518, 922})->Args({1036, 1844})->Unit(benchmark::kMillisecond);

// The list changes every frame as it does in a run: the scenery scrolls, the score ticks.
void BM_BusyFrameScrolling(benchmark::State& state) {
    sdl::SoftwareCanvas canvas(bench_sprites(), 518, 922);
    int frame = 0;
    for (auto _ : state) {
        // Building the list stays off the clock, so only the drawing is timed.
        state.PauseTiming();
        DrawList list = busy_list(200, 20, frame++);
        state.ResumeTiming();
        canvas.draw(list);
        benchmark::DoNotOptimize(canvas.pixel(1, 1));
    }
}
BENCHMARK(BM_BusyFrameScrolling)->Unit(benchmark::kMillisecond);

// The camera's 40-frame zoom: every text is rasterised at a new size on every frame.
void BM_BusyFrameZooming(benchmark::State& state) {
    sdl::SoftwareCanvas canvas(bench_sprites(), 518, 922);
    DrawList list = busy_list(200, 20, 0);
    int frame = 0;
    for (auto _ : state) {
        // Climbs from 0.7 to 0.9925, then drops back every 40 frames; step 20 gives 0.85, a view
        // 367.2 wide drawn to the same port size.
        double zoom = 0.7 + 0.3 * (frame++ % 40) / 40.0;
        list.view.w = 432 * zoom;
        list.view.h = 768 * zoom;
        canvas.draw(list);
        benchmark::DoNotOptimize(canvas.pixel(1, 1));
    }
}
BENCHMARK(BM_BusyFrameZooming)->Unit(benchmark::kMillisecond);

}  // namespace

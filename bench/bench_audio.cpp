// What the sound costs: rendering the bank at start-up and mixing one device buffer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runtime/audio/mixer.h"
#include "runtime/audio/synth.h"

namespace {

std::vector<gx::SoundDef> game_defs() {
    std::vector<gx::SoundDef> defs;
    std::string error;
    gx::parse_embedded_sounds(defs, error);
    return defs;
}

void BM_ParseSounds(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(game_defs());
}
BENCHMARK(BM_ParseSounds)->Unit(benchmark::kMillisecond);

// Arg: threads (1: everything on one core).
void BM_RenderBank(benchmark::State& state) {
    const auto defs = game_defs();
    for (auto _ : state)
        benchmark::DoNotOptimize(gx::build_sound_bank(defs, static_cast<int>(state.range(0))));
}
BENCHMARK(BM_RenderBank)->Arg(1)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// How long until the effects are playable when the bank renders in the background.
void BM_AsyncBankFirstEffectReady(benchmark::State& state) {
    const auto defs = game_defs();
    for (auto _ : state) {
        auto bank = gx::build_sound_bank_async(defs, 1);
        while (!bank->ready(10) || !bank->ready(31) || !bank->ready(53)) {
        }
        state.PauseTiming();
        bank.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AsyncBankFirstEffectReady)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg: sound number; the loops and the longer one-shots.
void BM_RenderSound(benchmark::State& state) {
    const auto defs = game_defs();
    const gx::SoundDef* def = nullptr;
    for (const auto& d : defs)
        if (d.number == state.range(0)) def = &d;
    if (!def) {
        state.SkipWithError("no such sound");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(gx::render_sound(*def));
}
BENCHMARK(BM_RenderSound)->Arg(0)->Arg(2)->Arg(61)->Arg(60)->Arg(53)->Unit(benchmark::kMillisecond);

// One 512-sample device buffer with the loops and a busy wave: Arg voices.
void BM_MixBuffer(benchmark::State& state) {
    std::string error;
    static const auto bank = gx::load_sound_bank(error);
    gx::Mixer mixer(bank);
    mixer.play(0, 10, true);
    mixer.play(2, 10, true);
    std::vector<float> out(512);
    const int voices = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Keep the wave busy: effects end quickly, so start new ones as old ones finish.
        for (int n = 10; mixer.voices_playing() < voices && n < 52; ++n) mixer.play(n, 10, false);
        mixer.render(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MixBuffer)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace

// What the sound costs: rendering the bank at start-up, mixing one device buffer, and the
// packed long sounds: their memory, decoding them and mixing them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <limits>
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

// Arg: threads (1: everything on one core). Counters: the memory the bank keeps, in MB, all of
// it and its packed sounds, and what those would take plain.
void BM_RenderBank(benchmark::State& state) {
    const auto defs = game_defs();
    std::shared_ptr<const gx::SoundBank> bank;
    for (auto _ : state) {
        bank = gx::build_sound_bank(defs, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(bank.get());
    }
    double kept = 0, packed = 0, plain = 0;
    for (int n : bank->numbers()) {
        const gx::KeptSound& s = *bank->get(n);
        kept += static_cast<double>(s.bytes());
        if (s.is_packed()) {
            packed += static_cast<double>(s.bytes());
            plain += static_cast<double>(s.size() * sizeof(gx::Pcm));
        }
    }
    state.counters["kept_MB"] = kept / 1e6;
    state.counters["packed_MB"] = packed / 1e6;
    state.counters["packed_plain_MB"] = plain / 1e6;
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

const gx::SoundDef& game_def(int number) {
    static const auto defs = game_defs();
    for (const auto& d : defs)
        if (d.number == number) return d;
    std::abort();
}

// Arg: sound number. Decoding one second of a packed sound, block by block as a voice does.
// Counter: its packed size against plain.
void BM_DecodeSecond(benchmark::State& state) {
    const gx::Sound rendered = gx::render_sound(game_def(static_cast<int>(state.range(0))));
    gx::SoundBank bank(0);
    bank.add(rendered);
    const gx::PackedPcm& p = bank.get(rendered.number)->packed;
    std::vector<gx::Pcm> block(gx::kPackBlock);
    const std::size_t second = (gx::kSampleRate + gx::kPackBlock - 1) / gx::kPackBlock;
    std::size_t next = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < second; ++i, next = (next + 1) % p.blocks()) {
            p.decode(next, block.data());
            benchmark::DoNotOptimize(block.data());
        }
    }
    state.counters["packed_of_plain"] =
        static_cast<double>(p.bytes()) / static_cast<double>(p.size() * sizeof(gx::Pcm));
}
BENCHMARK(BM_DecodeSecond)->Arg(2)->Arg(0)->Arg(61)->Unit(benchmark::kMicrosecond);

// One second of sound in 512-sample buffers with the jungle and the music playing: Arg 0 with
// them plain, 1 packed.
void BM_MixSecondOfLoops(benchmark::State& state) {
    auto bank = std::make_shared<gx::SoundBank>(
        state.range(0) ? 0 : std::numeric_limits<std::size_t>::max());
    bank->add(gx::render_sound(game_def(0)));
    bank->add(gx::render_sound(game_def(2)));
    gx::Mixer mixer(bank);
    mixer.play(0, 10, true);
    mixer.play(2, 10, true);
    std::vector<float> out(512);
    for (auto _ : state) {
        for (std::size_t done = 0; done < gx::kSampleRate; done += out.size()) {
            mixer.render(out.data(), out.size());
            benchmark::DoNotOptimize(out.data());
        }
    }
}
BENCHMARK(BM_MixSecondOfLoops)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

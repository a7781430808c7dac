// What verifying a run's proof costs one core: a five-minute run of real play (18,000 frames of
// it, then the game over), the proof of the longest run a proof may claim, and the worker's
// start-up, which it pays once for all its proofs. Every time is the thread's CPU time (manual
// time), so a loaded machine moves the figures little.
#include <benchmark/benchmark.h>
#include <time.h>

#include <string>

#include "bench_game.h"
#include "core/globals.h"
#include "core/kinds.h"
#include "proof/proof.h"
#include "proof/recorder.h"
#include "proof/verify.h"
#include "runtime/art/sprite_loader.h"

namespace {

double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The proof of a run in which the built-in player, after `idle` frames of the title standing
// untouched, plays `play` frames from its start tap and then gives up: the first launch seed
// whose player lives that long. Empty when none does.
std::string proof_of_run(long idle, long play) {
    for (std::uint32_t seed = 1; seed < 400; ++seed) {
        gx_bench::BenchGame w(seed);
        gx::Game& g = *w.game;
        // The bench game stands at the game scene's first frame; the recorder takes the run
        // from its restart.
        gx::proof::Recorder recorder(g);
        std::string proof;
        double played = 0;
        recorder.on_game_over = [&](const std::string& p) {
            proof = p;
            played = gx::globals(g).Run_Time_Level;
        };
        g.restart_scene();
        g.frame();
        // The player reads the first-run tips, however long it plays.
        for (long f = 0; proof.empty() && f < idle + play + 100000; ++f) {
            const gx::Globals& gl = gx::globals(g);
            bool idling = gl.Tap_To_Start == 0 && gl.Run_Time_Run < idle;
            bool tips = g.first_of(gx::kind::O_Tips) != nullptr;
            if (!idling && (gl.Run_Time_Level < play || tips)) w.autoplay.before_frame(g);
            g.frame();
        }
        if (played >= play) return proof;
    }
    return {};
}

const std::string& five_minute_run() {
    static const std::string proof = proof_of_run(60, 18000);
    return proof;
}

void verify_each_iteration(benchmark::State& state, const std::string& proof, bool lean) {
    gx::shared_sprites();  // the art is the worker's start-up, not a proof's
    gx::proof::ReplayOptions options;
    options.lean = lean;
    gx::proof::Verdict v;
    if (proof.empty()) {
        state.SkipWithError("the built-in player lives that long in no launch tried");
        return;
    }
    for (auto _ : state) {
        double t0 = cpu_seconds();
        v = gx::proof::verify(proof, options);
        state.SetIterationTime(cpu_seconds() - t0);
    }
    if (!v.ok) state.SkipWithError(("the proof is refused: " + v.reason).c_str());
    state.counters["frames"] = static_cast<double>(v.frames);
    state.counters["score"] = v.score;
    state.counters["proof_kb"] = static_cast<double>(proof.size()) / 1024;
}

// The figure the server's budget rests on: at most 50 ms of one core.
void BM_VerifyFiveMinuteRun(benchmark::State& state) {
    verify_each_iteration(state, five_minute_run(), true);
}
BENCHMARK(BM_VerifyFiveMinuteRun)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same replay drawing every frame, as the window would: what the lean replay saves.
void BM_ReplayFiveMinuteRunDrawn(benchmark::State& state) {
    verify_each_iteration(state, five_minute_run(), false);
}
BENCHMARK(BM_ReplayFiveMinuteRunDrawn)->UseManualTime()->Unit(benchmark::kMillisecond);

// The dearest proof there is: the title left standing for as long as a proof may run, then one
// tap and a game over at the first enemy. A bound for the server's time limit on one proof.
void BM_VerifyLongestProof(benchmark::State& state) {
    static const std::string proof =
        proof_of_run(static_cast<long>(gx::proof::kMaxFrames) - 2000, 1);
    verify_each_iteration(state, proof, true);
}
BENCHMARK(BM_VerifyLongestProof)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A worker's start-up, once for all the proofs it verifies: the art (every replay collides with
// its masks). The sound bank is never made.
void BM_VerifierStartUp(benchmark::State& state) {
    for (auto _ : state) {
        double t0 = cpu_seconds();
        gx::SpriteRegistry fresh;
        std::string error;
        if (!gx::load_sprites(fresh, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(fresh);
        state.SetIterationTime(cpu_seconds() - t0);
    }
}
BENCHMARK(BM_VerifierStartUp)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

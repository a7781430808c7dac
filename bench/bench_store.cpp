// One settings store visit as the game makes it at every start of the game scene: open, six
// number reads, close (which saves).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/save_setup.h"
#include "runtime/debug_log.h"
#include "runtime/host/background_map_files.h"
#include "runtime/host/secure_map_file.h"
#include "storage/settings_store.h"

namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "gorlax-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void fill_stats(const gx::SiniContext& ctx) {
    gx::vrk_sini_open(ctx, "settings");
    gx::vrk_sini_write_real(ctx, "options", "sfx", 1);
    gx::vrk_sini_write_real(ctx, "stats", "games_nb", 120);
    gx::vrk_sini_write_real(ctx, "stats", "jumps_nb", 5400);
    gx::vrk_sini_write_real(ctx, "stats", "time_played", 1'250'000);
    gx::vrk_sini_write_real(ctx, "stats", "highscore", 87);
    gx::vrk_sini_write_real(ctx, "stats", "score_cumulated", 3100);
    gx::vrk_sini_write_real(ctx, "tips", "activated", 0);
    gx::vrk_sini_close(ctx);
}

void scene_start_visit(const gx::SiniContext& ctx) {
    gx::vrk_sini_open(ctx, "settings");
    double sum = 0;
    sum += gx::vrk_sini_read_real(ctx, "stats", "games_nb", 1);
    sum += gx::vrk_sini_read_real(ctx, "stats", "jumps_nb", 0);
    sum += gx::vrk_sini_read_real(ctx, "stats", "time_played", 0);
    sum += gx::vrk_sini_read_real(ctx, "stats", "highscore", 0);
    sum += gx::vrk_sini_read_real(ctx, "stats", "score_cumulated", 0);
    sum += gx::vrk_sini_read_real(ctx, "tips", "activated", 1);
    benchmark::DoNotOptimize(sum);
    gx::vrk_sini_close(ctx);
}

void BM_StoreVisitOnDisk(benchmark::State& bench) {
    TempDir tmp;
    gx::DirectorySecureMapFiles files(tmp.path(), gx::app::build_file_key());
    gx::SiniState state;
    gx::NullLog log;
    const gx::SiniContext ctx{state, files, log};
    fill_stats(ctx);
    for (auto _ : bench) scene_start_visit(ctx);
}
BENCHMARK(BM_StoreVisitOnDisk)->Unit(benchmark::kMicrosecond);
// scripts/bench's row: the wall time, disk included, as the writer thread spends it.
BENCHMARK(BM_StoreVisitOnDisk)
    ->Name("BM_TableStoreVisit")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The same visit as the game makes it, with the save written behind it: the frame's own part.
// Each visit finds the one before it on disk, as at a game over.
void BM_StoreVisitInBackground(benchmark::State& bench) {
    TempDir tmp;
    gx::DirectorySecureMapFiles disk(tmp.path(), gx::app::build_file_key(), /*remember_maps=*/true);
    gx::BackgroundMapFiles files(disk);
    gx::SiniState state;
    gx::NullLog log;
    const gx::SiniContext ctx{state, files, log};
    fill_stats(ctx);
    for (auto _ : bench) {
        bench.PauseTiming();
        files.flush_all();
        bench.ResumeTiming();
        scene_start_visit(ctx);
    }
}
BENCHMARK(BM_StoreVisitInBackground)->UseRealTime()->Unit(benchmark::kMicrosecond);
// scripts/bench's row: what a store visit costs the frame that makes it.
BENCHMARK(BM_StoreVisitInBackground)
    ->Name("BM_TableStoreVisitInFrame")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void BM_StoreVisitInMemory(benchmark::State& bench) {
    gx::MemorySecureMapFiles files;
    gx::SiniState state;
    gx::NullLog log;
    const gx::SiniContext ctx{state, files, log};
    fill_stats(ctx);
    for (auto _ : bench) scene_start_visit(ctx);
}
BENCHMARK(BM_StoreVisitInMemory)->Unit(benchmark::kMicrosecond);

}  // namespace

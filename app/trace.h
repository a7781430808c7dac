#pragma once
// The per-frame JSON state trace and the exit report, shared by the executable and the tests.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/game.h"

namespace gx {

// One trace line (no newline): frame, scene, fps, view, globals, entities, sounds, and the
// draw list when `with_draw`.
std::string trace_line(const Game& g, bool with_draw);

// Hash of everything the trace shows but the draw list; equal hashes mean equal game states.
std::uint64_t state_hash(const Game& g);

// The simulated frames' CPU times as a summary of fixed size, however long the run: the count,
// sum and largest exactly, the rest in buckets 0.05 us wide up to 100 us and 1 % wide above, so
// a percentile is within a bucket of the true one.
class FrameTimes {
public:
    void add(double us);
    std::uint64_t count() const { return count_; }
    double mean() const { return count_ ? sum_ / static_cast<double>(count_) : 0; }
    double max() const { return max_; }
    // The smallest time at least a share p of the frames took no longer than (0 before any).
    double percentile(double p) const;

private:
    static constexpr double kFine = 0.05, kFineEnd = 100, kRatio = 1.01;
    static constexpr int kFineBuckets = 2000, kBuckets = kFineBuckets + 1200;
    static int bucket(double us);
    static double bucket_top(int b);
    std::vector<std::uint64_t> buckets_ = std::vector<std::uint64_t>(kBuckets, 0);
    std::uint64_t count_ = 0;
    double sum_ = 0, max_ = 0;
};

struct ReportExtras {
    long long game_overs = 0;
    const FrameTimes* times = nullptr;
};

std::string report_json(const Game& g, const ReportExtras& extras);

// Appends `v` the shortest way that reads back exactly; whole numbers without a fraction.
void append_json_number(std::string& out, double v);
void append_json_string(std::string& out, std::string_view s);

}  // namespace gx

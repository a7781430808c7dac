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

struct FrameTimes {
    std::vector<double> us;  // simulated frame CPU time, one entry per frame
    void add(double v) { us.push_back(v); }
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

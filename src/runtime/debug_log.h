#pragma once
// The runtime's debug log: plain lines, no levels.
#include <string>
#include <string_view>
#include <vector>

namespace gx {

class DebugLog {
public:
    virtual ~DebugLog() = default;
    virtual void line(std::string_view text) = 0;
};

// Keeps every line in memory; tests read `lines`.
class RecordingLog : public DebugLog {
public:
    void line(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

class NullLog : public DebugLog {
public:
    void line(std::string_view) override {}
};

}  // namespace gx

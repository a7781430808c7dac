#pragma once
// A recording log that the game thread and a service's worker may write at the same time, as
// the desktop's file log allows.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/debug_log.h"

namespace gx::test {

class LockedLog : public DebugLog {
public:
    void line(std::string_view text) override {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(text);
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace gx::test

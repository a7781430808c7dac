#include "runtime/sdl/frame_pacer.h"

#include <algorithm>
#include <cmath>

namespace gx::sdl {

namespace {
// A frame a hair early is fine: the debt is paid back on the next one, and it spares a sleep
// that the scheduler would overshoot anyway.
constexpr double kEarlySlack = 0.0005;
}  // namespace

double FramePacer::period(double fps) {
    if (!std::isfinite(fps) || fps <= 0) fps = 60;
    return 1.0 / std::clamp(fps, 1.0, 1000.0);
}

void FramePacer::advance(double seconds, double fps) {
    this_tick_ = 0;
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    if (seconds > kStallSeconds)
        owed_ = period(fps);  // one frame now; the rest of the stall is forgiven
    else
        owed_ += seconds;
}

bool FramePacer::take_frame(double fps) {
    double p = period(fps);
    if (this_tick_ >= kMaxFramesPerTick) {
        owed_ = std::min(owed_, p);
        return false;
    }
    if (owed_ < p - kEarlySlack) return false;
    owed_ -= p;
    ++this_tick_;
    return true;
}

double FramePacer::seconds_until_due(double fps) const {
    return std::max(0.0, period(fps) - kEarlySlack - owed_);
}

void FramePacer::reset() {
    owed_ = 0;
    this_tick_ = 0;
}

}  // namespace gx::sdl

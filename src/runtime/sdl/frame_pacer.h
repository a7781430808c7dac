#pragma once
// Frame pacing for the window: when the next game frame is due, from wall-clock time.
namespace gx::sdl {

// Decides when game frames are due, from elapsed wall-clock time. Frames come at the current
// rate on average; a long stall (a dragged window, a debugger) drops the backlog instead of
// replaying it, and no tick runs more than a few frames, so a slow machine slows the game down
// rather than spiralling.
class FramePacer {
public:
    static constexpr int kMaxFramesPerTick = 4;
    static constexpr double kStallSeconds = 0.25;

    // Starts a tick: `seconds` of wall-clock time since the previous one.
    void advance(double seconds, double fps);
    // True when another frame is due in this tick; it is then counted as run.
    bool take_frame(double fps);
    // Time until the next frame is due.
    double seconds_until_due(double fps) const;
    // Forgets all time owed (after a prompt: the game was paused, not late).
    void reset();

    // Rates outside what a frame loop can mean are clamped into [1, 1000]; no rate at all is 60.
    static double period(double fps);

private:
    double owed_ = 0;  // seconds of game time not yet run
    int this_tick_ = 0;
};

}  // namespace gx::sdl

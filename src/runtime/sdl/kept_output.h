#pragma once
// Whether a window's back buffer still holds the last presented picture when the next frame
// begins. SDL promises nothing of the kind, but a driver that copies on every swap (software GL
// under X does) keeps it, and then a frame need only draw again where it differs from the last.
// This finds out by trying: before a frame is presented, its corner pixel is changed by a unit
// or two and the next frame reads it back, twice in a row with two different changes, so a
// driver that swaps between two buffers (which would show the frame before last) is never taken
// for one that copies. The trial begins a moment after the window opens or changes (a resize,
// fullscreen, another screen: anything that may change how it is presented), so that neither
// the first frame nor a change waits on a read back; once trusted, it is repeated every few
// seconds, and a driver that failed it is tried again only now and then.
#include <cstdint>

struct SDL_Renderer;

namespace gx::sdl {

class KeptOutput {
public:
    // Before a frame is drawn, with the renderer's output current, `w` x `h` pixels and the
    // time in milliseconds: true when the output holds the last frame's picture as it was
    // drawn, so that only what changed need be drawn over it.
    bool begin(SDL_Renderer* r, int w, int h, std::uint64_t now_ms);
    // After the frame is drawn and before it is presented: marks the corner while trying.
    void end(SDL_Renderer* r);
    // The window changed: draw whole, and try again once it has settled.
    void reset();

    static constexpr std::uint64_t kSettleMs = 250;    // from opening or a change to the trial
    static constexpr std::uint64_t kRecheckMs = 2000;  // trusted: tried again this often
    static constexpr std::uint64_t kRetryMs = 30000;   // failed: tried again after this

private:
    int found_ = 0;        // markers found in a row since the trial began
    bool trying_ = false;  // the next frame marks its corner
    bool changed_ = true;  // opened or changed since the last frame: the trial waits
    bool marked_ = false;  // the last frame marked its corner
    std::uint32_t marker_ = 0;
    int w_ = 0, h_ = 0;
    std::uint64_t next_trial_ = 0, now_ = 0;
};

}  // namespace gx::sdl

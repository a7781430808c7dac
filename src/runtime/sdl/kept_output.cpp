#include "runtime/sdl/kept_output.h"

#include <SDL.h>

namespace gx::sdl {

namespace {

// The marks: the corner's own colour with its lowest bit, then its second, flipped in each
// channel. Too small a change to see, and the two differ from each other and from the colour.
constexpr std::uint32_t kFlips[2] = {0x010101u, 0x020202u};

bool read_corner(SDL_Renderer* r, std::uint32_t& px) {
    const SDL_Rect at{0, 0, 1, 1};
    return SDL_RenderReadPixels(r, &at, SDL_PIXELFORMAT_ARGB8888, &px, sizeof px) == 0;
}

}  // namespace

void KeptOutput::reset() {
    found_ = 0;
    trying_ = false;
    marked_ = false;
    changed_ = true;
}

bool KeptOutput::begin(SDL_Renderer* r, int w, int h, std::uint64_t now_ms) {
    now_ = now_ms;
    bool checked = false;
    if (marked_) {
        marked_ = false;
        checked = true;
        std::uint32_t px = 0;
        if (read_corner(r, px) && px == marker_) {
            ++found_;
        } else {
            found_ = 0;
            trying_ = false;
            next_trial_ = now_ms + kRetryMs;
        }
        if (found_ == 2) {
            trying_ = false;
            next_trial_ = now_ms + kRecheckMs;
        }
    }
    if (w != w_ || h != h_) reset();
    w_ = w;
    h_ = h;
    if (changed_) {
        changed_ = false;
        next_trial_ = now_ms + kSettleMs;
    }
    if (!trying_ && now_ms >= next_trial_) {
        found_ = 0;
        trying_ = true;
    }
    // The frame that found the last mark is drawn whole all the same, over the mark.
    return found_ >= 2 && !trying_ && !checked;
}

void KeptOutput::end(SDL_Renderer* r) {
    if (!trying_) return;
    std::uint32_t px = 0;
    if (!read_corner(r, px)) {
        trying_ = false;
        found_ = 0;
        next_trial_ = now_ + kRetryMs;
        return;
    }
    marker_ = (px ^ kFlips[found_ % 2]) | 0xFF000000u;
    SDL_RenderSetClipRect(r, nullptr);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, (marker_ >> 16) & 0xFF, (marker_ >> 8) & 0xFF, marker_ & 0xFF, 255);
    const SDL_Rect at{0, 0, 1, 1};
    marked_ = SDL_RenderFillRect(r, &at) == 0;
}

}  // namespace gx::sdl

#pragma once
// The size the game is drawn for, named once: scenes, the view and the window start at it.

namespace gx {

// World pixels of the design view.
inline constexpr double kDesignWidth = 432, kDesignHeight = 768;

// A desktop window shows the game this many times larger than it wishes...
inline constexpr double kWindowScale = 1.2;
// ...which makes the design view's port this size. Written out: 768 × 1.2 is not exactly 921.6
// in binary, and the game's port is 921.6.
inline constexpr double kDesignPortWidth = 518.4, kDesignPortHeight = 921.6;
static_assert(kDesignPortWidth == kDesignWidth * kWindowScale);

}  // namespace gx

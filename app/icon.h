#pragma once
// The application icon, drawn from the game's own pixel art: the fighter standing on the ground
// line against the evening sky, on a 32 x 32 grid of art pixels. The window shows it, and
// tools/icons writes it out for the desktop's menus and the web page's app manifest.
#include <string>

#include "runtime/sprites.h"

namespace gx::app {

inline constexpr int kIconGrid = 32;

// The 32 x 32 grid of art pixels; false (with a message) when the sprites cannot be had.
bool icon_grid(const SpriteRegistry& sprites, Image& grid, std::string& error);

// For launchers that cut icons to their own shape (a phone's circle or squircle): the same
// scene, square and without transparent corners, on 44 x 44 art pixels, so that the icon's 32
// (the fighter whole) stay inside the middle 80% that every such shape keeps.
inline constexpr int kMaskableIconGrid = 44;
bool maskable_icon_grid(const SpriteRegistry& sprites, Image& grid, std::string& error);

// The grid at `size` x `size` pixels: whole art pixels at the smallest whole scale that covers
// the size, then an area average down to it, so small sizes stay sharp where they can.
Image icon_image(const Image& grid, int size);

}  // namespace gx::app

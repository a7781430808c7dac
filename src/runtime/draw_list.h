#pragma once
// What one frame draws, in drawing order. Backends (window, PNG, browser) only read this.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "runtime/design_size.h"

namespace gx {

struct Rgb {
    std::uint8_t r = 255, g = 255, b = 255;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kBlack{0, 0, 0};

enum class Blend { normal, add };
// World commands are placed through the view; GUI commands are in port pixels.
enum class Layer { world, gui };
enum class HAlign { left, center, right };
enum class VAlign { top, middle, bottom };

struct SpriteCmd {
    int sprite = -1;
    int frame = 0;  // already wrapped into the sprite's frame range
    double x = 0, y = 0;
    double xscale = 1, yscale = 1;
    double angle = 0;  // degrees, counter-clockwise
    Rgb colour = kWhite;
    double alpha = 1;
    Blend blend = Blend::normal;
    Layer layer = Layer::world;
    friend bool operator==(const SpriteCmd&, const SpriteCmd&) = default;
};

struct RectCmd {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    Rgb colour = kWhite;
    double alpha = 1;
    Blend blend = Blend::normal;
    Layer layer = Layer::world;
    friend bool operator==(const RectCmd&, const RectCmd&) = default;
};

struct TextCmd {
    std::string text;
    double x = 0, y = 0;
    double xscale = 1, yscale = 1;
    double angle = 0;
    Rgb colour = kWhite;
    double alpha = 1;
    HAlign halign = HAlign::center;
    VAlign valign = VAlign::middle;
    double wrap = -1;  // line width in unscaled font pixels; negative: no wrapping
    Layer layer = Layer::world;
    friend bool operator==(const TextCmd&, const TextCmd&) = default;
};

// Commands compare field by field, every field: the window keeps the pixels of commands equal
// to the last frame's, so a field left out of the comparison would keep stale pixels.
using DrawCmd = std::variant<SpriteCmd, RectCmd, TextCmd>;

// The view as drawn: world rectangle, rotation about its centre, and the port it fills. A hidden
// view draws no world; the port's position is its top-left corner in the window.
struct ViewRect {
    double x = 0, y = 0, w = kDesignWidth, h = kDesignHeight, angle = 0;
    double port_w = kDesignWidth, port_h = kDesignHeight;
    bool visible = true;
    double port_x = 0, port_y = 0;
    friend bool operator==(const ViewRect&, const ViewRect&) = default;
};

struct DrawList {
    ViewRect view;
    Rgb background = kBlack;
    std::vector<DrawCmd> cmds;
    void clear() { cmds.clear(); }
};

// The font's nominal size in pixels at text scale 1; backends rasterise at this size.
inline constexpr int kFontPixelSize = 16;

}  // namespace gx

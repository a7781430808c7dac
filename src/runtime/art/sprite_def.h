#pragma once
// The sprite language, parsed: canvases of palette numbers and the recipes that draw each frame.
// The parser fills these in, the rasteriser turns them into sprites.
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/portable_math.h"

namespace gx::art {

inline constexpr int kMaxScale = 16;
inline constexpr int kMaxCanvas = 1024;

// Palette numbers, one per art pixel.
struct Grid {
    int w = 0, h = 0;
    std::vector<std::uint8_t> px;
    Grid() = default;
    Grid(int width, int height)
        : w(width), h(height), px(static_cast<std::size_t>(width) * height, 0) {}
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    std::uint8_t& at(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }
    std::uint8_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

// A number, or a number that moves from `from` to `to` across a timeline range; `arc` adds a hop.
struct Value {
    double from = 0, to = 0;
    double arc = 0;
    int hops = 1;
    bool animated = false;
    double at(double eased, double raw) const {
        double v = from + (to - from) * eased;
        if (arc != 0) {
            v += hops == 1 ? arc * 4 * raw * (1 - raw)
                           : arc * std::fabs(pmath::sin_deg(hops * 180.0 * raw));
        }
        return v;
    }
};

enum class OpKind {
    Clear,
    Put,
    Erase,
    Shift,
    Rows,
    Cols,
    Move,
    Row,
    Swap,
    Flip,
    Rotate,
    Drop,
    Glint
};

struct Op {
    OpKind kind = OpKind::Clear;
    int line = 0;
    std::vector<Value> v;
    std::string part_name;
    const Grid* part = nullptr;  // resolved once every file is read, so files can share parts
    bool flip_x = false, flip_y = false;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs;
    std::vector<std::uint8_t> row;
};

enum class Ease { Linear, In, Out, InOut, Bounce, Back };

// Timing curves of a timeline range, 0..1 -> 0..1.
double ease(Ease e, double t);

enum class Span { All, Keep, Only };

struct Track {
    Span span = Span::All;
    int a = 0, b = 0;
    Ease curve = Ease::Linear;
    Op op;
};

// A frame is a track list evaluated at one index: plain frames have one index, timelines many.
struct FrameRecipe {
    std::shared_ptr<std::vector<Track>> tracks;
    int index = 0;
};

enum class MaskMode { Precise, Box };

struct OriginAxis {
    bool keyword = true;
    char key = 'c';  // 'c' centre, 'l'/'t' start, 'r'/'b' end of the canvas
    double value = 0;
};

struct SpriteDef {
    std::string name;
    int line = 0;
    int scale = 1;
    int w = 0, h = 0;
    OriginAxis ox{true, 'c', 0}, oy{true, 'b', 0};
    std::uint8_t outline = 0;
    bool outline8 = false;
    MaskMode mask = MaskMode::Precise;
    bool thin = false;
    bool box_fixed = false;
    std::array<int, 4> box{};
    std::string path;
    std::string base_name;
    int base_line = 0;
    const Grid* base = nullptr;
    int base_x = 0, base_y = 0;
    std::vector<FrameRecipe> frames;
    bool frames_inherited = false;
    std::vector<Op> each;
};

struct Part {
    Grid grid;
    std::string where;  // "file:line", for the error on a second definition
};
using Parts = std::map<std::string, Part, std::less<>>;

}  // namespace gx::art

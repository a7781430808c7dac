#pragma once
// Sprites: frames of straight-alpha RGBA pixels, an origin and a collision mask per frame.
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace gx {

// Palette numbers packed in runs, for art that is mostly flat colour and clear pixels: a
// control byte c then, for c < 128, c + 1 numbers as they are; for c >= 128, one number shown
// c - 126 times (2 to 129; three or more alike are packed so). The same numbers always pack
// to the same bytes, never more than n + n / 128 + 1 of them.
std::vector<std::uint8_t> pack_numbers(std::span<const std::uint8_t> numbers);
// Unpacks exactly `count` numbers into `out`; false (and `out` left short) when `packed` holds
// fewer or more.
bool unpack_numbers(std::span<const std::uint8_t> packed, std::size_t count,
                    std::vector<std::uint8_t>& out);

// A frame's stored pixels as colours, decoded once for readers that look at many of them.
struct Pixels {
    int w = 0, h = 0;  // world pixels
    int scale = 1;
    std::vector<std::uint32_t> rgba;  // stored pixels, row-major, 0xAABBGGRR
    int stored_w() const { return scale > 1 ? w / scale : w; }
    std::uint32_t stored(std::size_t i) const { return rgba[i]; }
    // The colour at world pixel (x, y), inside the image.
    std::uint32_t at(int x, int y) const {
        return rgba[static_cast<std::size_t>(y / scale) * stored_w() + x / scale];
    }
};

// Pixel art is kept at its own pixel size: each stored pixel shows as a `scale` x `scale` block
// of world pixels.
struct Image {
    int w = 0;  // world pixels
    int h = 0;  // world pixels
    // Row-major stored pixels, stored_w() x stored_h(), one 0xAABBGGRR word each (bytes R, G, B,
    // A in memory on little-endian).
    std::vector<std::uint32_t> rgba;
    int scale = 1;
    // Or, for art drawn from a palette, `count` numbers of stored pixels in `colours` (shared by
    // every frame of the palette), packed by pack_numbers, with `rgba` left empty: the game's
    // art in a thirtieth of the memory of its colours. A frame that repeats an earlier one of
    // its sprite shares its packing.
    std::shared_ptr<const std::vector<std::uint8_t>> packed;
    std::size_t count = 0;
    std::shared_ptr<const std::vector<std::uint32_t>> colours;

    int stored_w() const { return scale > 1 ? w / scale : w; }
    int stored_h() const { return scale > 1 ? h / scale : h; }
    std::size_t stored_size() const { return colours ? count : rgba.size(); }
    // The stored pixels' palette numbers, unpacked into `out`; false for art kept as colours.
    bool numbers(std::vector<std::uint8_t>& out) const;
    Pixels pixels() const;
};

// Collision mask in sprite-local pixels (origin at the image's top-left corner).
struct Mask {
    // Bounding box of the solid pixels, inclusive; empty when x2 < x1.
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
    // Precise masks test their cells, one per `scale` x `scale` block of the w x h world pixels,
    // as the art's own pixels are, row-major, a bit each in `bits` (1 = solid); others treat the
    // whole box as solid.
    bool precise = false;
    int w = 0, h = 0;
    std::vector<std::uint64_t> bits;
    int scale = 1;
    bool empty() const { return x2 < x1 || y2 < y1; }
    // Takes the cells from a byte each (non-zero = solid).
    void set_cells(const std::vector<std::uint8_t>& cells) {
        bits.assign((cells.size() + 63) / 64, 0);
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (cells[i]) bits[i / 64] |= std::uint64_t{1} << (i % 64);
    }
    bool solid_at(int px, int py) const {
        if (px < x1 || px > x2 || py < y1 || py > y2) return false;
        if (!precise) return true;
        const std::size_t i = scale <= 1
                                  ? static_cast<std::size_t>(py) * w + px
                                  : static_cast<std::size_t>(py / scale) * (w / scale) + px / scale;
        return (bits[i / 64] >> (i % 64)) & 1u;
    }
};

struct Sprite {
    std::string name;
    int width = 0;   // world pixels
    int height = 0;  // world pixels
    double xorig = 0, yorig = 0;
    std::vector<Image> frames;
    std::vector<Mask> masks;  // one per frame, or a single mask shared by all frames
    int frame_count() const { return static_cast<int>(frames.size()); }
    const Mask& mask(int frame) const {
        return masks.size() == 1 ? masks[0] : masks[static_cast<std::size_t>(frame) % masks.size()];
    }
};

// Immutable after loading, so one registry can be shared by every game in a process.
// The frame an image index shows, wrapping both ways (an animation runs on past its last frame).
inline int wrap_frame(double image_index, int count) {
    if (count <= 0) return 0;
    long long f = static_cast<long long>(std::floor(image_index)) % count;
    if (f < 0) f += count;
    return static_cast<int>(f);
}

class SpriteRegistry {
public:
    int add(Sprite sprite);
    // -1 when there is no sprite of that name.
    int find(std::string_view name) const;
    const Sprite& get(int index) const { return sprites_[static_cast<std::size_t>(index)]; }
    int size() const { return static_cast<int>(sprites_.size()); }

private:
    std::vector<Sprite> sprites_;
    std::unordered_map<std::string, int> by_name_;
};

}  // namespace gx

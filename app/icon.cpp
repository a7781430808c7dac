#include "app/icon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace gx::app {

namespace {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// Red is in the lowest byte and alpha in the highest; hex() takes its colours the other way round,
// with red on top.
Rgba unpack(std::uint32_t w) {
    return {std::uint8_t(w & 0xff), std::uint8_t(w >> 8 & 0xff), std::uint8_t(w >> 16 & 0xff),
            std::uint8_t(w >> 24)};
}

std::uint32_t pack(Rgba c) {
    return std::uint32_t(c.r) | std::uint32_t(c.g) << 8 | std::uint32_t(c.b) << 16 |
           std::uint32_t(c.a) << 24;
}

Rgba hex(std::uint32_t rgb) {
    return {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8 & 0xff), std::uint8_t(rgb & 0xff), 255};
}

void over(Rgba& d, Rgba s) {
    // Leaving early here also keeps oa above zero, which mix divides by.
    if (s.a == 0) return;
    double a = s.a / 255.0, da = d.a / 255.0, oa = a + da * (1 - a);
    auto mix = [&](std::uint8_t sc, std::uint8_t dc) {
        return std::uint8_t(std::lround((sc * a + dc * da * (1 - a)) / oa));
    };
    d = {mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b), std::uint8_t(std::lround(oa * 255))};
}

}  // namespace

namespace {

// The icon's scene on an n x n grid: the 32 x 32 icon with `margin` more cells of the same sky
// and ground on every side, its corners rounded or square.
bool draw_icon(const SpriteRegistry& reg, int margin, bool rounded, Image& out,
               std::string& error) {
    int index = reg.find("S_Stand");
    if (index < 0) {
        error = "no sprite S_Stand";
        return false;
    }
    const Sprite& s = reg.get(index);
    const Pixels img = s.frames.at(0).pixels();
    const int scale = 2;  // world pixels per art pixel of the fighter
    const int aw = img.w / scale, ah = img.h / scale;
    const int n = kIconGrid + 2 * margin;

    const std::uint32_t bands[] = {0x4a346e, 0x5c3a78, 0x7a4282, 0x9a4c86,
                                   0xb85a80, 0xd0687a, 0xe07462, 0xee7a38};
    std::vector<Rgba> grid(static_cast<std::size_t>(n) * n, Rgba{});
    const int ground = 27;  // first row of the ground, in the icon's own rows
    const double r = 5.5;   // corner radius, art pixels
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            if (rounded) {
                double cx = std::clamp(x + 0.5, r, n - r), cy = std::clamp(y + 0.5, r, n - r);
                if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) > r) continue;
            }
            const int row = y - margin;  // negative in the sky above the icon
            Rgba c = hex(bands[std::clamp(row * 8 / ground, 0, 7)]);
            if (row == ground) c = hex(0x2a1a28);
            if (row == ground + 1) c = hex(0x6a9a3a);
            if (row > ground + 1) c = hex(row % 2 ? 0x462a22 : 0x6e4030);
            grid[static_cast<std::size_t>(y) * n + x] = c;
        }
    const int ox = margin + (kIconGrid - aw) / 2 + 1, oy = margin + ground - ah;
    for (int y = 0; y < ah; ++y)
        for (int x = 0; x < aw; ++x) {
            int gx_ = ox + x, gy = oy + y;
            if (gx_ < 0 || gy < 0 || gx_ >= n || gy >= n) continue;
            Rgba p = unpack(img.at(x * scale, y * scale));
            if (grid[static_cast<std::size_t>(gy) * n + gx_].a)
                over(grid[static_cast<std::size_t>(gy) * n + gx_], p);
        }
    out.w = out.h = n;
    out.rgba.resize(grid.size());
    std::transform(grid.begin(), grid.end(), out.rgba.begin(), pack);
    return true;
}

}  // namespace

// A rounded square of sky in bands (violet to rose to sunset orange), the ground line with grass
// and earth below it, and the fighter's first standing frame with its feet on the line.
bool icon_grid(const SpriteRegistry& reg, Image& out, std::string& error) {
    return draw_icon(reg, 0, true, out, error);
}

bool maskable_icon_grid(const SpriteRegistry& reg, Image& out, std::string& error) {
    return draw_icon(reg, (kMaskableIconGrid - kIconGrid) / 2, false, out, error);
}

Image icon_image(const Image& grid, int size) {
    Image out;
    if (size <= 0 || grid.w <= 0 || grid.w != grid.h) return out;
    const int n = grid.w;
    // Rounded up: size 48 on a 32 grid gives k = 2, big = 64 and a step of 1.33. Output column 1
    // then spans 1.33 to 2.67, half from art column 0 and half from column 1.
    int k = (size + n - 1) / n;
    int big = n * k;
    out.w = out.h = size;
    out.rgba.assign(static_cast<std::size_t>(size) * size, 0);
    double step = double(big) / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double acc[4] = {0, 0, 0, 0}, area = 0;
            double x0 = x * step, x1 = (x + 1) * step, y0 = y * step, y1 = (y + 1) * step;
            for (int by = int(y0); by < int(std::ceil(y1)); ++by)
                for (int bx = int(x0); bx < int(std::ceil(x1)); ++bx) {
                    double w = (std::min(x1, bx + 1.0) - std::max(x0, double(bx))) *
                               (std::min(y1, by + 1.0) - std::max(y0, double(by)));
                    Rgba c = unpack(grid.rgba[static_cast<std::size_t>(by / k) * n + bx / k]);
                    // Weighting by alpha keeps the black of clear cells from darkening the edges.
                    double a = c.a / 255.0 * w;
                    acc[0] += c.r * a, acc[1] += c.g * a, acc[2] += c.b * a, acc[3] += a;
                    area += w;
                }
            if (acc[3] > 0)
                out.rgba[static_cast<std::size_t>(y) * size + x] =
                    pack({std::uint8_t(std::lround(acc[0] / acc[3])),
                          std::uint8_t(std::lround(acc[1] / acc[3])),
                          std::uint8_t(std::lround(acc[2] / acc[3])),
                          std::uint8_t(std::lround(acc[3] / area * 255))});
        }
    return out;
}

}  // namespace gx::app

// The application icon, drawn from the game's own pixel art: the fighter standing on the ground
// line against the evening sky, on a 32 x 32 grid of art pixels. Writes the PNG sizes a desktop
// asks for and a scalable SVG of the same grid.
//
//   gorlax_icons OUT_DIR          writes OUT_DIR/<size>.png for every size, and OUT_DIR/gorlax.svg
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/art/sprite_loader.h"

namespace {

constexpr int kGrid = 32;
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

using Grid = std::vector<Rgba>;  // kGrid * kGrid art pixels

Rgba from_word(std::uint32_t w) {
    return {std::uint8_t(w & 0xff), std::uint8_t(w >> 8 & 0xff), std::uint8_t(w >> 16 & 0xff),
            std::uint8_t(w >> 24)};
}

Rgba hex(std::uint32_t rgb) {
    return {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8 & 0xff), std::uint8_t(rgb & 0xff), 255};
}

void over(Rgba& d, Rgba s) {
    if (s.a == 0) return;
    double a = s.a / 255.0, da = d.a / 255.0, oa = a + da * (1 - a);
    auto mix = [&](std::uint8_t sc, std::uint8_t dc) {
        return std::uint8_t(std::lround((sc * a + dc * da * (1 - a)) / oa));
    };
    d = {mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b), std::uint8_t(std::lround(oa * 255))};
}

// A rounded square of sky in bands (violet to rose to sunset orange), the ground line with grass
// and earth below it, and the fighter's first standing frame with its feet on the line.
bool compose(Grid& grid, std::string& error) {
    gx::SpriteRegistry reg;
    if (!gx::load_sprites(reg, error)) return false;
    int index = reg.find("S_Stand");
    if (index < 0) {
        error = "no sprite S_Stand";
        return false;
    }
    const gx::Sprite& s = reg.get(index);
    const gx::Image& img = s.frames.at(0);
    const int scale = 2;  // world pixels per art pixel of the fighter
    const int aw = img.w / scale, ah = img.h / scale;

    const std::uint32_t bands[] = {0x4a346e, 0x5c3a78, 0x7a4282, 0x9a4c86,
                                   0xb85a80, 0xd0687a, 0xe07462, 0xee7a38};
    grid.assign(kGrid * kGrid, Rgba{});
    const int ground = 27;  // first row of the ground
    const double r = 5.5;   // corner radius, art pixels
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) {
            double cx = std::clamp(x + 0.5, r, kGrid - r), cy = std::clamp(y + 0.5, r, kGrid - r);
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) > r) continue;
            Rgba c = hex(bands[std::min(7, y * 8 / ground)]);
            if (y == ground) c = hex(0x2a1a28);
            if (y == ground + 1) c = hex(0x6a9a3a);
            if (y > ground + 1) c = hex(y % 2 ? 0x462a22 : 0x6e4030);
            grid[y * kGrid + x] = c;
        }
    const int ox = (kGrid - aw) / 2 + 1, oy = ground - ah;
    for (int y = 0; y < ah; ++y)
        for (int x = 0; x < aw; ++x) {
            int gx_ = ox + x, gy = oy + y;
            if (gx_ < 0 || gy < 0 || gx_ >= kGrid || gy >= kGrid) continue;
            Rgba p = from_word(img.at(x * scale, y * scale));
            if (grid[gy * kGrid + gx_].a) over(grid[gy * kGrid + gx_], p);
        }
    return true;
}

// Whole art pixels at the smallest whole scale that covers the size, then an area average down
// to it: sharp where the size allows, never a lopsided pixel.
std::vector<Rgba> render(const Grid& grid, int size) {
    int k = (size + kGrid - 1) / kGrid;
    int big = kGrid * k;
    std::vector<Rgba> out(static_cast<std::size_t>(size) * size);
    double step = double(big) / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double acc[4] = {0, 0, 0, 0}, area = 0;
            double x0 = x * step, x1 = (x + 1) * step, y0 = y * step, y1 = (y + 1) * step;
            for (int by = int(y0); by < int(std::ceil(y1)); ++by)
                for (int bx = int(x0); bx < int(std::ceil(x1)); ++bx) {
                    double w = (std::min(x1, bx + 1.0) - std::max(x0, double(bx))) *
                               (std::min(y1, by + 1.0) - std::max(y0, double(by)));
                    const Rgba& c = grid[(by / k) * kGrid + bx / k];
                    double a = c.a / 255.0 * w;
                    acc[0] += c.r * a, acc[1] += c.g * a, acc[2] += c.b * a, acc[3] += a;
                    area += w;
                }
            Rgba& o = out[static_cast<std::size_t>(y) * size + x];
            if (acc[3] > 0)
                o = {std::uint8_t(std::lround(acc[0] / acc[3])),
                     std::uint8_t(std::lround(acc[1] / acc[3])),
                     std::uint8_t(std::lround(acc[2] / acc[3])),
                     std::uint8_t(std::lround(acc[3] / area * 255))};
        }
    return out;
}

bool save_png(const std::vector<Rgba>& px, int size, const std::string& path) {
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<Rgba*>(px.data()), size, size,
                                                           32, size * 4, SDL_PIXELFORMAT_RGBA32);
    bool ok = surf && IMG_SavePNG(surf, path.c_str()) == 0;
    if (surf) SDL_FreeSurface(surf);
    return ok;
}

// One rect per run of equal pixels in a row, edges kept crisp at any size.
std::string svg(const Grid& grid) {
    std::string s =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"512\" height=\"512\" "
        "viewBox=\"0 0 32 32\" shape-rendering=\"crispEdges\">\n"
        "<title>Gorlax</title>\n";
    char buf[128];
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid;) {
            Rgba c = grid[y * kGrid + x];
            int run = 1;
            while (x + run < kGrid) {
                Rgba n = grid[y * kGrid + x + run];
                if (n.r != c.r || n.g != c.g || n.b != c.b || n.a != c.a) break;
                ++run;
            }
            if (c.a) {
                std::snprintf(buf, sizeof buf,
                              "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" "
                              "fill=\"#%02x%02x%02x\"",
                              x, y, run, c.r, c.g, c.b);
                s += buf;
                if (c.a != 255) {
                    std::snprintf(buf, sizeof buf, " fill-opacity=\"%.3f\"", c.a / 255.0);
                    s += buf;
                }
                s += "/>\n";
            }
            x += run;
        }
    return s + "</svg>\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gorlax_icons OUT_DIR\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    Grid grid;
    std::string error;
    if (!compose(grid, error)) {
        std::fprintf(stderr, "gorlax_icons: %s\n", error.c_str());
        return 1;
    }
    for (int size : kSizes) {
        std::string path = (dir / (std::to_string(size) + ".png")).string();
        if (!save_png(render(grid, size), size, path)) {
            std::fprintf(stderr, "gorlax_icons: cannot write %s: %s\n", path.c_str(),
                         SDL_GetError());
            return 1;
        }
    }
    std::ofstream out(dir / "gorlax.svg", std::ios::binary | std::ios::trunc);
    out << svg(grid);
    if (!out) {
        std::fprintf(stderr, "gorlax_icons: cannot write %s\n", (dir / "gorlax.svg").c_str());
        return 1;
    }
    return 0;
}

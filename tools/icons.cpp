// Writes the application icon (app/icon.h) in every size a desktop asks for, and a scalable SVG
// of the same grid of art pixels; or the icons a web app manifest names.
//
//   gorlax_icons OUT_DIR          writes OUT_DIR/<size>.png for every size, and OUT_DIR/gorlax.svg
//   gorlax_icons --web OUT_DIR    writes OUT_DIR/icon-192.png, icon-512.png and the maskable
//                                 icon-maskable-512.png
#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/icon.h"
#include "runtime/art/sprite_loader.h"

namespace {

// Side lengths in pixels; each also names its file, such as 16.png.
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

// The surface borrows the image's pixels without copying them, so the image must outlive it. A row
// is img.w * 4 bytes, four per pixel.
bool save_png(const gx::Image& img, const std::string& path) {
    SDL_Surface* surf =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(img.rgba.data()), img.w,
                                           img.h, 32, img.w * 4, SDL_PIXELFORMAT_RGBA32);
    bool ok = surf && IMG_SavePNG(surf, path.c_str()) == 0;
    if (surf) SDL_FreeSurface(surf);
    return ok;
}

// One rect per run of equal pixels in a row, edges kept crisp at any size.
std::string svg(const gx::Image& grid) {
    // One unit of the viewBox is one art pixel, so a 32 × 32 grid fills it and each pixel shows as
    // 16 × 16 at the default size.
    std::string s =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"512\" height=\"512\" "
        "viewBox=\"0 0 32 32\" shape-rendering=\"crispEdges\">\n"
        "<title>Gorlax</title>\n";
    char buf[128];
    for (int y = 0; y < grid.h; ++y)
        for (int x = 0; x < grid.w;) {
            std::uint32_t c = grid.rgba[static_cast<std::size_t>(y) * grid.w + x];
            // The run stops at the row's end, so a rect is never more than one row high.
            int run = 1;
            while (x + run < grid.w &&
                   grid.rgba[static_cast<std::size_t>(y) * grid.w + x + run] == c)
                ++run;
            // Alpha is the top byte and red the lowest: 0x80ff0000 gives fill #0000ff with opacity
            // 128 / 255 = 0.502. Runs with zero alpha write no rect, but x still moves past them.
            unsigned a = c >> 24;
            if (a) {
                std::snprintf(buf, sizeof buf,
                              "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" "
                              "fill=\"#%02x%02x%02x\"",
                              x, y, run, c & 0xff, c >> 8 & 0xff, c >> 16 & 0xff);
                s += buf;
                if (a != 255) {
                    std::snprintf(buf, sizeof buf, " fill-opacity=\"%.3f\"", a / 255.0);
                    s += buf;
                }
                s += "/>\n";
            }
            x += run;
        }
    return s + "</svg>\n";
}

}  // namespace

// Scales the grid to the given size and saves it, reporting a failure on standard error; the
// caller only has to turn false into an exit status.
bool write(const gx::Image& grid, int size, const std::filesystem::path& path) {
    if (save_png(gx::app::icon_image(grid, size), path.string())) return true;
    std::fprintf(stderr, "gorlax_icons: cannot write %s: %s\n", path.c_str(), SDL_GetError());
    return false;
}

int main(int argc, char** argv) {
    // --web counts only with a folder after it. Wrong usage exits with 2, a failed load or write
    // with 1.
    const bool web = argc == 3 && std::string(argv[1]) == "--web";
    if (argc != 2 && !web) {
        std::fprintf(stderr, "usage: gorlax_icons [--web] OUT_DIR\n");
        return 2;
    }
    std::filesystem::path dir = argv[argc - 1];
    std::error_code ec;
    // The error code keeps this from throwing; a folder that could not be made shows up as a
    // failed write below.
    std::filesystem::create_directories(dir, ec);
    gx::SpriteRegistry reg;
    gx::Image grid, maskable;
    std::string error;
    // The chain stops at the first step that fails, so error holds that step's message.
    if (!gx::load_sprites(reg, error) || !gx::app::icon_grid(reg, grid, error) ||
        !gx::app::maskable_icon_grid(reg, maskable, error)) {
        std::fprintf(stderr, "gorlax_icons: %s\n", error.c_str());
        return 1;
    }
    if (web) {
        return write(grid, 192, dir / "icon-192.png") && write(grid, 512, dir / "icon-512.png") &&
                       write(maskable, 512, dir / "icon-maskable-512.png")
                   ? 0
                   : 1;
    }
    for (int size : kSizes)
        if (!write(grid, size, dir / (std::to_string(size) + ".png"))) return 1;
    std::ofstream out(dir / "gorlax.svg", std::ios::binary | std::ios::trunc);
    out << svg(grid);
    // A failed open leaves the stream in its failed state through the write, so this one check
    // covers both.
    if (!out) {
        std::fprintf(stderr, "gorlax_icons: cannot write %s\n", (dir / "gorlax.svg").c_str());
        return 1;
    }
    return 0;
}

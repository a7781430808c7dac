// Contact sheet of every sprite and frame, on the evening sky they will be seen against, so the
// art can be judged the way a player meets it.
//
//   gorlax_sprite_sheet OUT.png [--zoom N] [--scale S] [--masks] [--origins] [--only A,B,...]
//                               [--width PX] [--every N]
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/art/sprite_loader.h"
#include "runtime/assets.h"

namespace {

// Renders the frames of registered sprites onto one pixel canvas painted as a sky gradient and
// saves it as a PNG. The run has two passes: layout first walks the chosen sprites to fix where
// each caption and frame goes, and only then is the canvas allocated at the resulting size and
// drawn on. All drawing after the gradient goes through Canvas::blend, which clips, so captions,
// boxes and origin crosses may run past the edges. Exit codes are 2 for bad arguments, 1 for a
// load, SDL or write failure, and 0 on success.
struct Options {
    std::string out;
    double zoom = 2;
    double scale = 1;
    bool masks = false;
    bool origins = false;
    int width = 1400;
    int every = 1;  // show every n-th frame (and always the last)
    // Exact sprite names; empty means no filter, so every sprite is shown.
    std::vector<std::string> only;
};

int usage() {
    std::fprintf(stderr,
                 "usage: gorlax_sprite_sheet OUT.png [--zoom N] [--scale S] [--masks] [--origins]\n"
                 "                           [--only NAME,NAME] [--width PX] [--every N]\n");
    return 2;
}

struct Canvas {
    int w, h;
    std::vector<std::uint32_t> px;  // 0xAABBGGRR, opaque
    // Mixes c over the existing pixel, weighting by c's own alpha times the extra alpha. Red 200
    // at combined weight 0.5 over red 100 gives 150. The result is forced opaque, so the
    // destination's alpha never matters.
    void blend(int x, int y, std::uint32_t c, double alpha = 1) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        double a = ((c >> 24) & 0xff) / 255.0 * alpha;
        std::uint32_t& d = px[static_cast<std::size_t>(y) * w + x];
        std::uint32_t out = 0xff000000u;
        for (int s = 0; s < 24; s += 8) {
            double v = ((c >> s) & 0xff) * a + ((d >> s) & 0xff) * (1 - a);
            out |= static_cast<std::uint32_t>(std::lround(v)) << s;
        }
        d = out;
    }
};

std::uint32_t rgb(int r, int g, int b) {
    return 0xff000000u | static_cast<std::uint32_t>(b) << 16 | static_cast<std::uint32_t>(g) << 8 |
           static_cast<std::uint32_t>(r);
}

// Violet at the top to deep orange at the bottom, like the game's sky.
void sky(Canvas& c) {
    const int top[3] = {74, 52, 110}, mid[3] = {196, 92, 110}, low[3] = {240, 150, 80};
    // Two linear ramps meet at 55% of the height. With 101 rows, row 11 has t = 0.11 and u = 0.2,
    // so red is 74 + 122 * 0.2, cut to 98. The max keeps a one-row canvas from dividing by zero.
    for (int y = 0; y < c.h; ++y) {
        double t = double(y) / std::max(1, c.h - 1);
        const int* a = t < 0.55 ? top : mid;
        const int* b = t < 0.55 ? mid : low;
        double u = t < 0.55 ? t / 0.55 : (t - 0.55) / 0.45;
        std::uint32_t col = rgb(int(a[0] + (b[0] - a[0]) * u), int(a[1] + (b[1] - a[1]) * u),
                                int(a[2] + (b[2] - a[2]) * u));
        std::fill_n(c.px.begin() + static_cast<std::ptrdiff_t>(y) * c.w, c.w, col);
    }
}

void label(Canvas& c, TTF_Font* font, const std::string& text, int x, int y) {
    if (!font) return;
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 244, 220, 255});
    if (!s) return;
    // Converting to RGBA32 gives the glyph pixels the channel order blend expects, with coverage
    // in the alpha byte.
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!conv) return;
    for (int yy = 0; yy < conv->h; ++yy)
        for (int xx = 0; xx < conv->w; ++xx) {
            auto* row = static_cast<std::uint32_t*>(conv->pixels) + yy * conv->pitch / 4;
            // The shadow keeps only the glyph's alpha, with black as its colour. It lands one
            // pixel right and down, on a spot the scan has not reached yet, so later glyph pixels
            // cover it.
            c.blend(x + xx + 1, y + yy + 1, row[xx] & 0xff000000u, 0.6);
            c.blend(x + xx, y + yy, row[xx]);
        }
    SDL_FreeSurface(conv);
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Advances i itself, so the loop does not read the value again as an argument.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--zoom" || a == "--scale" || a == "--width" || a == "--only" || a == "--every") {
            const char* v = next();
            if (!v) return usage();
            if (a == "--zoom") opt.zoom = std::atof(v);
            if (a == "--scale") opt.scale = std::atof(v);
            if (a == "--width") opt.width = std::atoi(v);
            if (a == "--every") opt.every = std::atoi(v);
            if (a == "--only") {
                std::string list = v;
                // Empty entries are dropped: "a,,b" yields a and b. Setting p to q + 1 after the
                // last entry moves it past list.size() and ends the loop.
                for (std::size_t p = 0; p <= list.size();) {
                    auto q = list.find(',', p);
                    if (q == std::string::npos) q = list.size();
                    if (q > p) opt.only.push_back(list.substr(p, q - p));
                    p = q + 1;
                }
            }
        } else if (a == "--masks") {
            opt.masks = true;
        } else if (a == "--origins") {
            opt.origins = true;
        } else if (!a.empty() && a[0] != '-' && opt.out.empty()) {
            opt.out = a;
        } else {
            return usage();
        }
    }
    // atof and atoi return 0 for text that is not a number, so such values for zoom, scale, width
    // or every are rejected here too.
    if (opt.out.empty() || opt.zoom <= 0 || opt.scale <= 0 || opt.width < 64 || opt.every < 1)
        return usage();

    gx::SpriteRegistry reg;
    std::string error;
    if (!gx::load_sprites(reg, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<int> picked;
    for (int i = 0; i < reg.size(); ++i) {
        const auto& name = reg.get(i).name;
        if (opt.only.empty() || std::find(opt.only.begin(), opt.only.end(), name) != opt.only.end())
            picked.push_back(i);
    }
    std::sort(picked.begin(), picked.end(),
              [&](int a, int b) { return reg.get(a).name < reg.get(b).name; });

    // Output pixels per sprite pixel. Layout and drawing must both size frames as the ceiling of
    // size times k, or frames would not fit their slots.
    const double k = opt.zoom * opt.scale;
    const int gap = 8, label_h = 22, margin = 12;
    struct Place {
        int sprite, frame, x, y;
    };
    std::vector<Place> places;
    std::vector<std::pair<int, int>> labels;  // sprite, y
    int y = margin;
    int widest = 0;
    for (int i : picked) {
        const gx::Sprite& s = reg.get(i);
        int fw = int(std::ceil(s.width * k)), fh = int(std::ceil(s.height * k));
        labels.emplace_back(i, y);
        y += label_h;
        int x = margin;
        for (int f = 0; f < s.frame_count(); ++f) {
            // With 10 frames and --every 4 this keeps 0, 4, 8 and 9.
            if (f % opt.every != 0 && f != s.frame_count() - 1) continue;
            // Wraps when the frame would cross the right margin. At width 1400, frames 100 wide
            // advance by 108 and 12 fit in a row. The x > margin test lets an overwide frame stay
            // first in its row instead of leaving an empty row above it.
            if (x > margin && x + fw > opt.width - margin) {
                x = margin;
                y += fh + gap;
            }
            places.push_back({i, f, x, y});
            x += fw + gap;
            widest = std::max(widest, x);
        }
        y += fh + gap * 2;
    }
    // Shrinks to the widest row when that is narrower than the requested width, but never below
    // 200 pixels.
    Canvas c{std::max(std::min(opt.width, widest + margin), 200), y + margin, {}};
    c.px.assign(static_cast<std::size_t>(c.w) * c.h, 0);
    sky(c);

    if (SDL_Init(0) != 0 || TTF_Init() != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    std::string_view font_data = gx::embedded_asset("fonts/default.otf");
    TTF_Font* font =
        font_data.empty()
            ? nullptr
            : TTF_OpenFontRW(SDL_RWFromConstMem(font_data.data(), int(font_data.size())), 1, 15);
    for (auto [i, ly] : labels) {
        const gx::Sprite& s = reg.get(i);
        char info[160];
        std::snprintf(info, sizeof info, "%s  %dx%d  %d frames  origin %.0f,%.0f", s.name.c_str(),
                      s.width, s.height, s.frame_count(), s.xorig, s.yorig);
        label(c, font, info, margin, ly);
    }

    for (const Place& p : places) {
        const gx::Sprite& s = reg.get(p.sprite);
        const gx::Pixels img = s.frames[static_cast<std::size_t>(p.frame)].pixels();
        const gx::Mask& m = s.mask(p.frame);
        int fw = int(std::ceil(s.width * k)), fh = int(std::ceil(s.height * k));
        for (int yy = 0; yy < fh; ++yy)
            for (int xx = 0; xx < fw; ++xx) {
                // Nearest-neighbour sampling: at k = 2, output columns 2 and 3 both read source
                // column 1. The clamp keeps the index inside the image.
                int sx = std::min(img.w - 1, int(xx / k)), sy = std::min(img.h - 1, int(yy / k));
                std::uint32_t px = img.at(sx, sy);
                c.blend(p.x + xx, p.y + yy, px);
                if (opt.masks) {
                    bool in = m.solid_at(sx, sy);
                    // Neighbours are one output pixel away, mapped back to the source, which keeps
                    // the outline thin when enlarged. At k = 4, a solid column 1 beside an empty
                    // column 2 covers outputs 4 to 7, and only 7 is marked on that side.
                    int rx = std::min(img.w - 1, int((xx + 1) / k)),
                        dy = std::min(img.h - 1, int((yy + 1) / k));
                    int lx = int(std::max(0.0, (xx - 1) / k)),
                        uy = int(std::max(0.0, (yy - 1) / k));
                    // Frame borders need their own tests, because clamped neighbours there can be
                    // the same solid pixel and would hide the edge.
                    bool edge = in && (!m.solid_at(rx, sy) || !m.solid_at(lx, sy) ||
                                       !m.solid_at(sx, dy) || !m.solid_at(sx, uy) || xx == 0 ||
                                       yy == 0 || xx == fw - 1 || yy == fh - 1);
                    if (edge) c.blend(p.x + xx, p.y + yy, rgb(80, 255, 240), 0.9);
                }
            }
        // Faint frame box, so empty margins and the sprite's extent show.
        for (int xx = 0; xx < fw; ++xx) {
            // The box sits one pixel outside the frame, within the 8 pixel gap, so it covers no
            // art.
            c.blend(p.x + xx, p.y - 1, 0xffffffffu, 0.15);
            c.blend(p.x + xx, p.y + fh, 0xffffffffu, 0.15);
        }
        for (int yy = 0; yy < fh; ++yy) {
            c.blend(p.x - 1, p.y + yy, 0xffffffffu, 0.15);
            c.blend(p.x + fw, p.y + yy, 0xffffffffu, 0.15);
        }
        if (opt.origins) {
            // The origin is scaled by the same k as the art, so the cross stays on the matching
            // sprite point.
            int ox = p.x + int(std::lround(s.xorig * k)), oy = p.y + int(std::lround(s.yorig * k));
            for (int d = -4; d <= 4; ++d) {
                c.blend(ox + d, oy, rgb(255, 255, 255), 0.9);
                c.blend(ox, oy + d, rgb(255, 255, 255), 0.9);
            }
        }
    }

    // The surface borrows c.px rather than copying it, so the canvas must stay alive and unresized
    // until the surface is freed.
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormatFrom(c.px.data(), c.w, c.h, 32, c.w * 4,
                                                           SDL_PIXELFORMAT_RGBA32);
    int rc = surf && IMG_SavePNG(surf, opt.out.c_str()) == 0 ? 0 : 1;
    if (rc) std::fprintf(stderr, "could not write %s: %s\n", opt.out.c_str(), SDL_GetError());
    if (surf) SDL_FreeSurface(surf);
    if (font) TTF_CloseFont(font);
    TTF_Quit();
    SDL_Quit();
    return rc;
}

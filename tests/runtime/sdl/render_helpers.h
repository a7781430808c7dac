#pragma once
// Small sprites made in code and pixel probes for the renderer's tests.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/draw_list.h"
#include "runtime/sdl/canvas.h"
#include "runtime/sprites.h"

namespace gx::test {

inline std::uint32_t rgba(Rgb c, std::uint8_t a = 255) {
    return std::uint32_t(c.r) | std::uint32_t(c.g) << 8 | std::uint32_t(c.b) << 16 |
           std::uint32_t(a) << 24;
}

inline constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};

// A frame of whole colours, stored `scale` world pixels to the side.
inline Image rgba_image(int w, int h, std::vector<std::uint32_t> pixels, int scale = 1) {
    Image im;
    im.w = w;
    im.h = h;
    im.rgba = std::move(pixels);
    im.scale = scale;
    return im;
}

inline Sprite solid_sprite(std::string name, int w, int h, std::vector<std::uint32_t> pixels,
                           double xorig, double yorig) {
    Sprite s;
    s.name = std::move(name);
    s.width = w;
    s.height = h;
    s.xorig = xorig;
    s.yorig = yorig;
    s.frames.push_back(rgba_image(w, h, std::move(pixels)));
    Mask m;
    m.x2 = w - 1;
    m.y2 = h - 1;
    s.masks.push_back(m);
    return s;
}

// 0: "quad", 2 x 2 (red, green / blue, yellow), origin at its top-left corner.
// 1: "quad_mid", the same with its origin in the middle.
// 2: "white", 2 x 2 white.
// 3: "two", 1 x 1, two frames: red then green.
inline std::shared_ptr<const SpriteRegistry> test_sprites() {
    auto reg = std::make_shared<SpriteRegistry>();
    std::vector<std::uint32_t> quad{rgba(kRed), rgba(kGreen), rgba(kBlue), rgba(kYellow)};
    reg->add(solid_sprite("quad", 2, 2, quad, 0, 0));
    reg->add(solid_sprite("quad_mid", 2, 2, quad, 1, 1));
    reg->add(solid_sprite("white", 2, 2, std::vector<std::uint32_t>(4, rgba(kWhite)), 0, 0));
    Sprite two = solid_sprite("two", 1, 1, {rgba(kRed)}, 0, 0);
    two.frames.push_back(rgba_image(1, 1, {rgba(kGreen)}));
    reg->add(std::move(two));
    return reg;
}

inline ViewRect view_rect(double x, double y, double w, double h, double angle = 0) {
    ViewRect v;
    v.x = x;
    v.y = y;
    v.w = w;
    v.h = h;
    v.angle = angle;
    return v;
}

inline DrawList list_for(double port_w, double port_h, ViewRect view, Rgb bg = {10, 20, 30}) {
    DrawList l;
    view.port_w = port_w;
    view.port_h = port_h;
    l.view = view;
    l.background = bg;
    return l;
}

struct InkBox {
    int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1;  // inclusive
    bool empty() const { return x2 < x1; }
    double cx() const { return (x1 + x2 + 1) / 2.0; }
    double cy() const { return (y1 + y2 + 1) / 2.0; }
    int w() const { return x2 - x1 + 1; }
    int h() const { return y2 - y1 + 1; }
};

// Pixels whose brightest channel passes `threshold` on a black canvas.
inline InkBox ink(const sdl::SoftwareCanvas& c, int threshold = 128) {
    InkBox b;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            Rgb p = c.pixel(x, y);
            if (std::max({p.r, p.g, p.b}) >= threshold) {
                b.x1 = std::min(b.x1, x);
                b.y1 = std::min(b.y1, y);
                b.x2 = std::max(b.x2, x);
                b.y2 = std::max(b.y2, y);
            }
        }
    return b;
}

}  // namespace gx::test

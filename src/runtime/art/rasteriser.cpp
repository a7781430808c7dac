/*
 * Draws every frame of a sprite from its definition, as grids of colour numbers. resolve_parts has
 * to come first: it turns part names into the grid pointers that the drawing follows without a
 * check. rasterise then composes each frame on an empty canvas from the base, the tracks in order
 * and the operations common to all frames, adds the outline and makes the image and its collision
 * mask. Work is done in art pixels, and the scale comes in only for the finished sizes, origins
 * and masks. Drawing off the canvas is cut off, except for a Row, where it is an error.
 */
#include "runtime/art/rasteriser.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>

#include "runtime/portable_math.h"

namespace gx::art {

// Each curve runs from 0 at t = 0 to 1 at t = 1, apart from rounding. Back goes past its goal on
// the way: at t = 0.5 it gives about 1.09, so an eased value may lie outside the range between its
// ends.
double ease(Ease e, double t) {
    switch (e) {
        case Ease::Linear:
            return t;
        case Ease::In:
            return t * t;
        case Ease::Out:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOut:
            return t * t * (3 - 2 * t);
        case Ease::Back: {
            const double c1 = 1.70158, c3 = c1 + 1, u = t - 1;
            return 1 + c3 * u * u * u + c1 * u * u;
        }
        case Ease::Bounce: {
            // Four arcs of one parabola. Each later branch first shifts t to the middle of its arc
            // and then adds the height of the arc's lowest point, 0.75 for the second;
            // neighbouring arcs meet at 1.
            const double n = 7.5625, d = 2.75;
            if (t < 1 / d) return n * t * t;
            if (t < 2 / d) return t -= 1.5 / d, n * t * t + 0.75;
            if (t < 2.5 / d) return t -= 2.25 / d, n * t * t + 0.9375;
            return t -= 2.625 / d, n * t * t + 0.984375;
        }
    }
    return t;
}

namespace {

// Holds references and a view into the arguments of rasterise, so it must not outlive that call.
struct Builder {
    const Palette& pal;
    const SpriteDef& def;
    std::string_view path;
    std::string& error;

    bool fail(int line, const std::string& message) {
        error = std::string(path) + ":" + std::to_string(line) + ": " + message;
        return false;
    }

    using Pairs = std::vector<std::pair<std::uint8_t, std::uint8_t>>;

    // The first matching pair wins and its result is not looked up again, so the pairs 1 to 2 and
    // 2 to 1 exchange two colours.
    static std::uint8_t recolour(std::uint8_t c, const Pairs& pairs) {
        for (auto [a, b] : pairs)
            if (c == a) return b;
        return c;
    }

    // Transparent source pixels leave the canvas as it was, so art can be laid over art. The flips
    // mirror the reading place: in a source 4 wide, column 0 is read from column 3. The source
    // must be a grid of its own, since the canvas changes while it is read.
    static void blit(Grid& dst, const Grid& src, int x0, int y0, bool fx, bool fy,
                     const Pairs& pairs = {}) {
        for (int y = 0; y < src.h; ++y)
            for (int x = 0; x < src.w; ++x) {
                std::uint8_t c = src.at(fx ? src.w - 1 - x : x, fy ? src.h - 1 - y : y);
                if (c != 0 && dst.inside(x0 + x, y0 + y))
                    dst.at(x0 + x, y0 + y) = recolour(c, pairs);
            }
    }

    static void move(Grid& g, int x0, int y0, int w, int h, int dx, int dy) {
        // Only the part of the rectangle on the canvas holds anything to move.
        const int x1 = std::max(x0, 0), y1 = std::max(y0, 0);
        const int x2 = std::min(x0 + w, g.w), y2 = std::min(y0 + h, g.h);
        if (x2 <= x1 || y2 <= y1) return;
        // The whole rectangle is lifted out before anything is put down, so a move may overlap its
        // own source. The place it leaves turns transparent, and what lands off the canvas is
        // lost.
        Grid cut(x2 - x1, y2 - y1);
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x) {
                cut.at(x - x1, y - y1) = g.at(x, y);
                g.at(x, y) = 0;
            }
        blit(g, cut, x1 + dx, y1 + dy, false, false);
    }

    bool put_row(Grid& g, const Op& o, int y) {
        if (!g.inside(0, y)) return fail(o.line, "row " + std::to_string(y) + " is off the canvas");
        if (static_cast<int>(o.row.size()) != g.w)
            return fail(o.line, "ragged row: " + std::to_string(o.row.size()) +
                                    " pixels on a canvas " + std::to_string(g.w) + " wide");
        // Copies the transparent pixels too, so unlike a blit it replaces all that the row held.
        std::copy(o.row.begin(), o.row.end(), g.px.begin() + static_cast<std::ptrdiff_t>(y) * g.w);
        return true;
    }

    static void rotate(Grid& g, double deg, double cx, double cy) {
        // Through the game's own trigonometry, so a sprite's pixels (and its collision mask)
        // are the same on every build.
        double s = 0, c = 0;
        pmath::sincos_deg(deg, s, c);
        // Quarter turns must stay exact, or pixel art loses a row to rounding.
        if (std::fabs(c) < 1e-9) c = 0;
        if (std::fabs(s) < 1e-9) s = 0;
        // Each target pixel looks up its source in this copy, which leaves no holes in the turned
        // art; reading from g itself would pick up pixels already turned.
        Grid src = g;
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x) {
                // Measured from pixel centres, hence the 0.5. With s = 1 and c = 0 on a 4 x 4
                // canvas around (2, 2), pixel (0, 0) has dx = dy = -1.5 and reads column 3 of row
                // 0. The 1e-6 below keeps a value that rounding left just under a whole number
                // from falling to the pixel before.
                double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                const double sx = std::floor(cx + dx * c - dy * s + 1e-6);
                const double sy = std::floor(cy + dx * s + dy * c + 1e-6);
                // Compared as reals: a centre far off the canvas is no int.
                const bool on = sx >= 0 && sy >= 0 && sx < src.w && sy < src.h;
                g.at(x, y) = on ? src.at(static_cast<int>(sx), static_cast<int>(sy)) : 0;
            }
    }

    // Moves the art down (or up) until its lowest solid row is `target`.
    void drop(Grid& g, int target) const {
        int lowest = -1;
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x)
                if (pal.solid(g.at(x, y))) lowest = y;
        // The whole canvas moves, glow included, though glow does not count in finding the lowest
        // row. With that row at 11 and a target of 15 everything goes down by 4; art with no solid
        // pixel stays where it is.
        if (lowest >= 0) move(g, 0, 0, g.w, g.h, 0, target - lowest);
    }

    // Recolours a diagonal band `width` pixels wide, starting where x + y = `pos`.
    static void glint(Grid& g, int pos, int width, const Pairs& pairs) {
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x) {
                if (x + y >= pos && x + y < pos + width) g.at(x, y) = recolour(g.at(x, y), pairs);
            }
    }

    // Carries out one operation on the canvas; only a Row can fail. Operands are taken by position
    // without a check of their number, so an operation must bring all that its case reads, save
    // the optional ones, which are tested by the size of o.v.
    bool apply(Grid& g, const Op& o, double eased, double raw) {
        auto n = [&](std::size_t i) { return o.v[i].at(eased, raw); };
        // Whole pixels, bounded far beyond any canvas so that sums of them stay ints.
        auto k = [&](std::size_t i) {
            // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. Two operands at the
            // bound add up to 2,000,000,000, which still fits a 32-bit int. An infinite value or
            // one that is no number counts as 0.
            const double v = n(i);
            return std::isfinite(v) ? static_cast<int>(std::lround(std::clamp(v, -1e9, 1e9))) : 0;
        };
        switch (o.kind) {
            case OpKind::Clear:
                std::fill(g.px.begin(), g.px.end(), 0);
                return true;
            case OpKind::Put:
                blit(g, *o.part, k(0), k(1), o.flip_x, o.flip_y, o.pairs);
                return true;
            case OpKind::Erase:
                for (int y = std::max(k(1), 0); y < std::min(k(1) + k(3), g.h); ++y)
                    for (int x = std::max(k(0), 0); x < std::min(k(0) + k(2), g.w); ++x)
                        g.at(x, y) = 0;
                return true;
            case OpKind::Shift:
                move(g, 0, 0, g.w, g.h, k(0), k(1));
                return true;
            case OpKind::Rows:
                // The first two operands are the first and last row, both included: 4 and 6 take
                // three rows. The third is the shift along the rows and the optional fourth the
                // shift across them; Cols reads its operands the same way with the axes exchanged.
                move(g, 0, k(0), g.w, k(1) - k(0) + 1, k(2), o.v.size() > 3 ? k(3) : 0);
                return true;
            case OpKind::Cols:
                move(g, k(0), 0, k(1) - k(0) + 1, g.h, o.v.size() > 3 ? k(3) : 0, k(2));
                return true;
            case OpKind::Move:
                move(g, k(0), k(1), k(2), k(3), k(4), k(5));
                return true;
            case OpKind::Row:
                return put_row(g, o, k(0));
            case OpKind::Swap:
                for (auto& c : g.px) c = recolour(c, o.pairs);
                return true;
            case OpKind::Flip: {
                Grid src = g;
                // Emptied first, because blit skips transparent pixels and the old art would show
                // through the mirrored one.
                std::fill(g.px.begin(), g.px.end(), 0);
                blit(g, src, 0, 0, o.flip_x, !o.flip_x);
                return true;
            }
            case OpKind::Rotate:
                // A centre takes two operands, so any count above one must be three; without one
                // the art turns about the middle of the canvas.
                rotate(g, n(0), o.v.size() > 1 ? n(1) : g.w / 2.0,
                       o.v.size() > 1 ? n(2) : g.h / 2.0);
                return true;
            case OpKind::Drop:
                drop(g, o.v.empty() ? g.h - 1 : k(0));
                return true;
            case OpKind::Glint:
                glint(g, k(0), k(1), o.pairs);
                return true;
        }
        return true;
    }

    bool compose(const FrameRecipe& f, Grid& g) {
        g = Grid(def.w, def.h);
        if (def.base) blit(g, *def.base, def.base_x, def.base_y, false, false);
        for (const Track& t : *f.tracks) {
            double raw = 1;
            if (t.span != Span::All) {
                // A track does nothing before frame a, and an Only track nothing after b; other
                // tracks hold their end state from b on. With a = 2 and b = 6, frame 3 has raw =
                // 1/4 and frame 6 has 1. When b is not after a, the track is at its end at once,
                // which also avoids dividing by zero.
                if (f.index < t.a || (t.span == Span::Only && f.index > t.b)) continue;
                raw = t.b > t.a ? std::min(1.0, double(f.index - t.a) / (t.b - t.a)) : 1.0;
            }
            if (!apply(g, t.op, ease(t.curve, raw), raw)) return false;
        }
        // These come after all the tracks, so they work on the finished pose, with their progress
        // fixed at the end.
        for (const Op& o : def.each)
            if (!apply(g, o, 1, 1)) return false;
        return true;
    }

    const Parts& parts;

    bool build(Sprite& out) {
        if (def.w == 0) return fail(def.line, "sprite '" + def.name + "' needs a size or a base");
        // An outline needs a ring one pixel wide around the canvas, or art that touches the edge
        // would lose its outline there.
        const int pad = def.outline ? 1 : 0;
        const int n = def.scale;
        const int aw = def.w + 2 * pad, ah = def.h + 2 * pad;  // art pixels
        out.name = def.name;
        out.width = aw * n;
        out.height = ah * n;
        // Gives an origin in scaled pixels. A number counts from the art's own edge, inside the
        // ring. For a canvas of 16, a pad of 1 and a scale of 3, the number 4 gives 15, c gives
        // 27, l or t gives 3 and any other key gives the far edge, 51.
        auto axis = [&](const OriginAxis& a, int canvas, int full) {
            if (!a.keyword) return (a.value + pad) * n;
            if (a.key == 'c') return full * n / 2.0;
            if (a.key == 'l' || a.key == 't') return double(pad * n);
            return double((canvas + pad) * n);
        };
        out.xorig = axis(def.ox, def.w, aw);
        out.yorig = axis(def.oy, def.h, ah);
        if (def.box_fixed) {
            const auto& b = def.box;
            // The box counts from the art's edge with both ends included, and may reach into the
            // outline ring but no further. It makes one mask for the whole sprite, where otherwise
            // each frame gets its own.
            if (b[0] < -pad || b[1] < -pad || b[2] >= def.w + pad || b[3] >= def.h + pad)
                return fail(def.line, "mask box lies outside the sprite");
            Mask m;
            m.x1 = (b[0] + pad) * n;
            m.y1 = (b[1] + pad) * n;
            // The last scaled pixel of the last art pixel: with no pad and a scale of 3, columns 2
            // to 5 become 6 to 17.
            m.x2 = (b[2] + pad + 1) * n - 1;
            m.y2 = (b[3] + pad + 1) * n - 1;
            m.w = out.width;
            m.h = out.height;
            out.masks.push_back(std::move(m));
        }
        out.frames.reserve(def.frames.size());
        Grid g, art(aw, ah);
        std::vector<std::uint8_t> solid(static_cast<std::size_t>(aw) * ah);
        for (const FrameRecipe& f : def.frames) {
            if (!compose(f, g)) return false;
            // Both grids are reused from frame to frame. The copy below does not reach the ring,
            // where the last frame's outline would otherwise stay.
            std::fill(art.px.begin(), art.px.end(), 0);
            std::fill(solid.begin(), solid.end(), 0);
            for (int y = 0; y < def.h; ++y)
                for (int x = 0; x < def.w; ++x) {
                    std::uint8_t c = g.at(x, y);
                    art.at(x + pad, y + pad) = c;
                    // Taken before the outline is drawn, so outline pixels never count in a mask
                    // made from these cells.
                    solid[static_cast<std::size_t>(y + pad) * aw + x + pad] = pal.solid(c);
                }
            if (def.outline) outline(art, solid, aw, ah);
            out.frames.push_back(image(art, n, out.frames));
            if (!def.box_fixed) out.masks.push_back(mask(solid, aw, ah, n));
        }
        return true;
    }

    void outline(Grid& art, const std::vector<std::uint8_t>& solid, int aw, int ah) const {
        auto s = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < aw && y < ah &&
                   solid[static_cast<std::size_t>(y) * aw + x];
        };
        for (int y = 0; y < ah; ++y)
            for (int x = 0; x < aw; ++x) {
                // Only empty pixels are painted, so glow next to the body keeps its colour. The
                // neighbours are looked up in solid and not in art, so the outline cannot grow
                // from its own fresh pixels.
                if (art.at(x, y) != 0) continue;
                bool edge = s(x - 1, y) || s(x + 1, y) || s(x, y - 1) || s(x, y + 1);
                if (!edge && def.outline8)
                    edge = s(x - 1, y - 1) || s(x + 1, y - 1) || s(x - 1, y + 1) || s(x + 1, y + 1);
                if (edge) art.at(x, y) = def.outline;
            }
    }

    // Kept at the art's own pixel size, each art pixel showing as an n x n block of world pixels,
    // and as the palette's colour numbers, packed; a pose held over several frames is packed once.
    Image image(const Grid& art, int n, const std::vector<Image>& earlier) const {
        Image img;
        img.w = art.w * n;
        img.h = art.h * n;
        img.scale = n;
        if (pal.table) {
            auto packed = std::make_shared<const std::vector<std::uint8_t>>(pack_numbers(art.px));
            for (const Image& e : earlier)
                if (e.packed && e.count == art.px.size() && *e.packed == *packed) {
                    packed = e.packed;
                    break;
                }
            img.packed = std::move(packed);
            img.count = art.px.size();
            img.colours = pal.table;
        } else {
            // Without a shared table the image carries its own colour words, still one for each
            // art pixel and not for each scaled one.
            img.rgba.resize(art.px.size());
            for (std::size_t i = 0; i < art.px.size(); ++i)
                img.rgba[i] = pal.colours[art.px[i]].rgba;
        }
        return img;
    }

    Mask mask(std::vector<std::uint8_t> solid, int aw, int ah, int n) const {
        if (def.thin) {
            // Keep only pixels that belong to some full 2x2 block: one-pixel tail tips, claws
            // and feathers stop counting, so a graze that looks like a miss is one.
            auto s = [&](int x, int y) {
                return x >= 0 && y >= 0 && x < aw && y < ah &&
                       solid[static_cast<std::size_t>(y) * aw + x];
            };
            // A separate grid, so that every test sees the pixels as they were and removing one
            // does not affect its neighbours.
            std::vector<std::uint8_t> kept(solid.size(), 0);
            for (int y = 0; y < ah; ++y)
                for (int x = 0; x < aw; ++x) {
                    if (!s(x, y)) continue;
                    // Tries the four 2x2 blocks that contain the pixel, by their top left corners.
                    // A bar two pixels wide is kept whole, while a line one pixel wide disappears.
                    for (int oy = -1; oy <= 0; ++oy)
                        for (int ox = -1; ox <= 0; ++ox)
                            if (s(x + ox, y + oy) && s(x + ox + 1, y + oy) &&
                                s(x + ox, y + oy + 1) && s(x + ox + 1, y + oy + 1))
                                kept[static_cast<std::size_t>(y) * aw + x] = 1;
                }
            solid = std::move(kept);
        }
        Mask m;
        m.w = aw * n;
        m.h = ah * n;
        // The bounds start inside out, so the first solid pixel sets all four; x2 still at -1
        // afterwards means that there was none.
        int x1 = aw, y1 = ah, x2 = -1, y2 = -1;
        for (int y = 0; y < ah; ++y)
            for (int x = 0; x < aw; ++x)
                if (solid[static_cast<std::size_t>(y) * aw + x]) {
                    x1 = std::min(x1, x), y1 = std::min(y1, y);
                    x2 = std::max(x2, x), y2 = std::max(y2, y);
                }
        // A frame with nothing solid gets a mask with its size set and its bounds left as Mask
        // starts them.
        if (x2 < 0) return m;
        m.x1 = x1 * n;
        m.y1 = y1 * n;
        m.x2 = (x2 + 1) * n - 1;
        m.y2 = (y2 + 1) * n - 1;
        if (def.mask == MaskMode::Precise) {
            m.precise = true;
            // The cells stay one to an art pixel, and the scale tells how many mask pixels each
            // covers along a side.
            m.scale = n;
            m.set_cells(solid);
        }
        return m;
    }
};

}  // namespace

// Looks up every part name the sprite uses and stores pointers into parts, which must therefore
// outlive def. It stops at the first unknown name, with the line that used it in the error.
bool resolve_parts(const Parts& parts, SpriteDef& def, std::string& error) {
    auto find_part = [&](const std::string& name, int line) -> const Grid* {
        auto it = parts.find(name);
        if (it != parts.end()) return &it->second.grid;
        error = def.path + ":" + std::to_string(line) + ": unknown part '" + name + "'";
        return nullptr;
    };
    if (!def.base_name.empty() && !(def.base = find_part(def.base_name, def.base_line)))
        return false;
    // The base sets the canvas size only when the sprite gives none; with neither, the width stays
    // 0 and build refuses the sprite.
    if (def.w == 0 && def.base) def.w = def.base->w, def.h = def.base->h;
    auto ops = [&](Op& o) {
        // An operation without a part passes, and one already resolved keeps its pointer, so going
        // through the same track list again does no harm.
        return o.part_name.empty() || o.part || (o.part = find_part(o.part_name, o.line));
    };
    for (auto& f : def.frames)
        for (auto& t : *f.tracks)
            if (!ops(t.op)) return false;
    for (auto& o : def.each)
        if (!ops(o)) return false;
    return true;
}

// Frames and masks are appended to out, so it should come in empty; after a failure it may hold
// the frames made before the bad one.
bool rasterise(const Palette& pal, const Parts& parts, const SpriteDef& def, Sprite& out,
               std::string& error) {
    Builder builder{pal, def, def.path, error, parts};
    return builder.build(out);
}

}  // namespace gx::art

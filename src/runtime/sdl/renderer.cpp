#include "runtime/sdl/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <variant>

#include "runtime/sdl/atlas.h"
#include "runtime/sdl/quads.h"
#include "runtime/sdl/sdl_quirks.h"
#include "runtime/sdl/text_cache.h"

namespace gx::sdl {

namespace {

// Font sizes beyond this are stretched rather than rasterised: a 7x score on a 4K screen is
// still sharp at this size, and surfaces stay small.
constexpr int kMaxRasterPx = 1024;

// A still run shorter than this is drawn directly: copying it in would cost about as much.
constexpr std::size_t kMinStill = 2;
// At most this many moving things are patched over a still run, none larger than a sixteenth
// of the port, all together no more than an eighth; beyond that the run is drawn again.
constexpr std::size_t kMaxPatches = 6;
// Over the last frame's picture at most this many places are drawn again, each on its own.
constexpr std::size_t kMaxChanges = 12;

// What a port is drawn against: the same commands give the same pixels only under the same
// view, fit and background.
struct PortSetting {
    ViewRect view;
    PortFit at;
    Rgb background;
    bool set = false;
    bool same(const DrawList& list, const PortFit& fit) const {
        return set && view == list.view && at == fit && background == list.background;
    }
    void take(const DrawList& list, const PortFit& fit) {
        view = list.view;
        at = fit;
        background = list.background;
        set = true;
    }
};

// Frames a target is used at well under its size before it is made again at that size: the
// intro's zoom wants a new size every frame, the title then one for good.
constexpr int kShrinkAfter = 30;

// A texture to draw into, grown as needed and drawn into at its top-left, sampled as it was
// made to be (a scale mode changed on a texture in use would reach copies still queued).
// Used at well under its size for a while, it is made again at the size in use.
struct TargetTexture {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
    SDL_ScaleMode mode = SDL_ScaleModeLinear;
    // Counts the textures made: a new one may come back at an old one's address, holding none
    // of its pixels.
    std::uint64_t made = 0;
    int smaller = 0;  // frames in a row wanted at under four fifths of its texels

    ~TargetTexture() {
        if (tex) SDL_DestroyTexture(tex);
    }
    // `dropped` is set when a texture had to be destroyed for the new one.
    bool ensure(SDL_Renderer* r, int want_w, int want_h, SDL_ScaleMode want_mode, bool& dropped) {
        bool shrink = false;
        if (tex && want_w <= w && want_h <= h && mode == want_mode) {
            const bool well_under = 5LL * want_w * want_h < 4LL * w * h;
            smaller = well_under ? smaller + 1 : 0;
            if (smaller < kShrinkAfter) return true;
            shrink = true;
        }
        smaller = 0;
        if (tex) {
            SDL_DestroyTexture(tex);
            dropped = true;
        }
        w = shrink ? want_w : std::max(want_w, w);
        h = shrink ? want_h : std::max(want_h, h);
        mode = want_mode;
        tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        ++made;
        if (!tex) {
            w = h = 0;
            return false;
        }
        SDL_SetTextureScaleMode(tex, mode);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
        return true;
    }
};

// Halves always round up, as the quads round.
double snap(double v) {
    return std::floor(v + 0.5);
}

bool axis_aligned(const Affine& m) {
    const double len0 = std::hypot(m.a, m.b), len1 = std::hypot(m.c, m.d);
    return std::isfinite(len0 + len1 + m.tx + m.ty) && len0 > 1e-9 && len1 > 1e-9 &&
           std::abs(m.b) <= 1e-9 * len0 && std::abs(m.c) <= 1e-9 * len1;
}

}  // namespace

struct Renderer::Impl {
    std::shared_ptr<const SpriteRegistry> sprites;
    PortFit fit;
    bool crisp = false;
    bool skip_hidden = true;
    TargetTexture target;  // the world at its own pixels
    TargetTexture blocks;  // that picture in whole blocks, for a dense screen's smoothing
    // A target texture (the picture's, the blocks', the still's) was destroyed since SDL's
    // framebuffers were last made to let go of such.
    bool targets_dropped = false;

    ~Impl() {
        if (still.tex) SDL_DestroyTexture(still.tex);
    }

    // The port with its background and every command, into `at` of the current target.
    // `into` is the current target (null: the output), of into_w x into_h pixels.
    void port(const DrawList& list, const PortFit& at, SDL_Texture* into, int into_w, int into_h) {
        SDL_Renderer* r = quads.r;
        SDL_Rect rect{at.x, at.y, at.w, at.h};
        kept_cmds = kept_patches = 0;
        picture_partial = false;
        const bool keeps = still_enabled && !quads.software && into && into == target.tex;
        if (keeps && redraw_changes(list, at, into_w, into_h)) {
            picture_partial = true;
            return;
        }
        std::size_t from = still_enabled ? use_still(list, at, into, into_w, into_h) : 0;
        kept_cmds = still_enabled ? still.count : 0;
        kept_patches = kept_cmds > 0 ? patches.size() : 0;
        PortFit out = fit;
        fit = at;
        if (from == 0) {
            clip_to(rect);
            fill(list.background, rect, into_w, into_h);
        } else {
            clip_to(rect);
            SDL_SetTextureBlendMode(still.tex, SDL_BLENDMODE_NONE);
            SDL_RenderCopy(r, still.tex, &rect, &rect);
            // Where something moves over the still run, the run is drawn whole.
            for (const SDL_Rect& patch : patches) {
                clip_to(patch);
                fill(list.background, patch, into_w, into_h);
                commands(list, 0, from);
            }
            clip_to(rect);
        }
        commands(list, from, list.cmds.size());
        fit = out;
        SDL_RenderSetClipRect(r, nullptr);
        picture.kept = keeps;
        if (keeps) picture.made = target.made;
    }

    // Where this list's commands stand against the last one's when a run of them came or went
    // (a bird flying in, a mote fading out): those before `split` are compared with the last
    // list's at the same place, those after the run with the last list's as far along as the
    // run is long. The split that leaves the fewest pairs unequal.
    std::size_t best_split(const std::vector<DrawCmd>& now, const std::vector<DrawCmd>& was) {
        const std::size_t n = now.size(), m = was.size(), common = std::min(n, m);
        // unequal_tail[q]: unequal pairs among the last common - q commands of each.
        unequal_tail.assign(common + 1, 0);
        for (std::size_t j = common; j-- > 0;)
            unequal_tail[j] = unequal_tail[j + 1] + !(now[n - common + j] == was[m - common + j]);
        std::size_t split = 0, best = unequal_tail[0], head = 0;
        for (std::size_t q = 1; q <= common; ++q) {
            head += !(now[q - 1] == was[q - 1]);
            if (head + unequal_tail[q] < best) {
                best = head + unequal_tail[q];
                split = q;
            }
        }
        return split;
    }

    // The target keeps the last frame's picture. When this frame differs from it in a few
    // small places (at rest on the title: the grass, the fighter, the title's shine, birds
    // flying in and out), only those are drawn again, each from the background up, clipped,
    // with every command that reaches it; the rest of the picture is already there. False:
    // draw it whole.
    bool redraw_changes(const DrawList& list, const PortFit& at, int into_w, int into_h) {
        const std::size_t n = list.cmds.size(), m = last_cmds.size();
        // What the picture drew is the last frame's port and list: a kept picture was drawn by
        // the frame that took them.
        if (!picture.kept || picture.made != target.made || !last.same(list, at)) return false;
        const SDL_Rect port{at.x, at.y, at.w, at.h};
        const Affine world = world_to_output(list.view, at), gui = gui_to_output(at);
        changes.clear();
        auto changed = [&](const DrawCmd& c) {
            SDL_Rect box{}, cut{};
            if (!drawn_box(list, c, world, gui, box)) return false;
            if (SDL_IntersectRect(&box, &port, &cut)) changes.push_back(cut);
            return true;
        };
        // Commands that came or went, where they are or were; any other that differs from its
        // counterpart, where it was and where it is. Everywhere else the same commands draw in
        // the same order.
        const std::size_t split = n == m ? n : best_split(list.cmds, last_cmds);
        const std::size_t common = std::min(n, m), run = std::max(n, m) - common;
        for (std::size_t k = 0; k < std::max(n, m); ++k) {
            const bool in_run = k >= split && k < split + run;
            const std::size_t was = k < split ? k : k - (n > m ? run : 0);
            const std::size_t now = k < split ? k : k - (n < m ? run : 0);
            if (in_run) {
                if (!changed(n > m ? list.cmds[k] : last_cmds[k])) return false;
                continue;
            }
            if (list.cmds[now] == last_cmds[was]) continue;
            if (!changed(last_cmds[was]) || !changed(list.cmds[now])) return false;
        }
        merge_rects(changes);
        long long area = 0;
        for (const SDL_Rect& c : changes) area += static_cast<long long>(c.w) * c.h;
        // A quarter of the port or more: as cheap to draw it all.
        if (area * 4 > static_cast<long long>(port.w) * port.h) return false;
        PortFit out = fit;
        fit = at;
        for (const SDL_Rect& c : changes) {
            clip_to(c);
            fill(list.background, c, into_w, into_h);
            draw_range(list, 0, n, world, gui, nullptr, true);
        }
        fit = out;
        SDL_RenderSetClipRect(quads.r, nullptr);
        // The still run goes on from this frame, as if it had looked at it.
        last.take(list, at);
        last_cmds = list.cmds;
        kept_cmds = n;
        kept_patches = changes.size();
        return true;
    }

    // Overlapping or touching rectangles become their union, until none are; then, were there
    // still many, all of them the one box around them.
    static void merge_rects(std::vector<SDL_Rect>& rects) {
        for (bool merged = true; merged;) {
            merged = false;
            for (std::size_t i = 0; i < rects.size() && !merged; ++i)
                for (std::size_t j = i + 1; j < rects.size(); ++j) {
                    SDL_Rect a = rects[i], b = rects[j];
                    // Touching counts: a pixel apart is as cheap drawn as one.
                    a.x -= 1;
                    a.y -= 1;
                    a.w += 2;
                    a.h += 2;
                    if (!SDL_HasIntersection(&a, &b)) continue;
                    SDL_UnionRect(&rects[i], &rects[j], &rects[i]);
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                    break;
                }
        }
        if (rects.size() > kMaxChanges) {
            SDL_Rect all = rects[0];
            for (const SDL_Rect& r : rects) SDL_UnionRect(&all, &r, &all);
            rects.assign(1, all);
        }
    }

    // Draws the port at one pixel per world pixel into the target and, for a dense screen, that
    // picture as whole blocks; returns what to scale to the output, its part in `src` (null:
    // the renderer has no targets, and draws directly from now on).
    SDL_Texture* world_picture(const DrawList& list, const CrispPlan& plan, SDL_Rect& src) {
        SDL_Renderer* r = quads.r;
        const SDL_ScaleMode mode = plan.m > 1 ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
        if (!target.ensure(r, plan.w, plan.h, mode, targets_dropped) ||
            SDL_SetRenderTarget(r, target.tex) != 0) {
            crisp = false;
            SDL_SetRenderTarget(r, nullptr);
            return nullptr;
        }
        PortFit at{0, 0, plan.w, plan.h, plan.w / list.view.port_w, plan.h / list.view.port_h};
        port(list, at, target.tex, target.w, target.h);
        src = {0, 0, plan.w, plan.h};
        SDL_Texture* shown = target.tex;
        const bool had_blocks = blocks_hold_picture;
        blocks_hold_picture = false;
        if (plan.m > 1 && plan.smooth) {
            // Without room for the blocks the fraction is left blocky, which is still sharp.
            SDL_Rect big{0, 0, plan.w * plan.m, plan.h * plan.m};
            const std::uint64_t made = blocks.made;
            if (blocks.ensure(r, big.w, big.h, SDL_ScaleModeLinear, targets_dropped) &&
                SDL_SetRenderTarget(r, blocks.tex) == 0) {
                if (picture_partial && had_blocks && made == blocks.made) {
                    // Each block is one pixel of the picture: only the changed ones are new.
                    for (const SDL_Rect& c : changes) {
                        const SDL_Rect b{c.x * plan.m, c.y * plan.m, c.w * plan.m, c.h * plan.m};
                        SDL_RenderSetClipRect(r, &b);
                        SDL_RenderCopy(r, target.tex, &src, &big);
                    }
                    SDL_RenderSetClipRect(r, nullptr);
                } else {
                    SDL_RenderCopy(r, target.tex, &src, &big);
                }
                src = big;
                shown = blocks.tex;
                blocks_hold_picture = true;
            }
        }
        SDL_SetRenderTarget(r, nullptr);
        return shown;
    }

    // Copies the picture to the output only where it changed this frame: each changed place,
    // and one pixel of the picture around it that the smoothing also reads, scaled as the whole
    // copy scales it and clipped to the output pixels it reaches. The same pixels as copying
    // it all, since the clip only leaves pixels out.
    void copy_changes(SDL_Texture* shown, const SDL_Rect& src, const CrispPlan& plan) {
        SDL_Renderer* r = quads.r;
        const SDL_Rect dst{fit.x, fit.y, fit.w, fit.h};
        const double kx = double(fit.w) / plan.w, ky = double(fit.h) / plan.h;
        for (const SDL_Rect& c : changes) {
            const int x0 = std::max(fit.x, fit.x + int(std::floor((c.x - 1) * kx)) - 1);
            const int y0 = std::max(fit.y, fit.y + int(std::floor((c.y - 1) * ky)) - 1);
            const int x1 =
                std::min(fit.x + fit.w, fit.x + int(std::ceil((c.x + c.w + 1) * kx)) + 1);
            const int y1 =
                std::min(fit.y + fit.h, fit.y + int(std::ceil((c.y + c.h + 1) * ky)) + 1);
            if (x1 <= x0 || y1 <= y0) continue;
            const SDL_Rect reach{x0, y0, x1 - x0, y1 - y0};
            SDL_RenderSetClipRect(r, &reach);
            SDL_RenderCopy(r, shown, &src, &dst);
        }
        SDL_RenderSetClipRect(r, nullptr);
    }

    void clip_to(const SDL_Rect& rect) {
        quads.clip = rect;
        SDL_RenderSetClipRect(quads.r, &rect);
    }

    // `rect` of the current target (of w x h pixels) in one colour. A rect that is the whole
    // target is cleared, the same pixels for less: the driver's clear needs no shader, which a
    // first frame would otherwise wait to have compiled.
    void fill(Rgb colour, const SDL_Rect& rect, int w, int h) {
        SDL_SetRenderDrawColor(quads.r, colour.r, colour.g, colour.b, 255);
        if (rect.x == 0 && rect.y == 0 && rect.w == w && rect.h == h) {
            SDL_RenderClear(quads.r);
            return;
        }
        SDL_SetRenderDrawBlendMode(quads.r, SDL_BLENDMODE_NONE);
        SDL_RenderFillRect(quads.r, &rect);
    }

    // The frame's still run: the commands at the head of the list that the last frame drew
    // too, under the same view (the sky and the far scenery while the camera rests). They are
    // drawn once into a texture of their own, of the target's size and in the same place as
    // on it, so the same pixels result (the driver's sums depend on the size), and copied in
    // on every frame until they change. Small things moving among them (a bird crossing the
    // scenery) are left out of the texture; where they lie, a patch of the port is drawn whole,
    // every command up to the run's end clipped to it, so no pixel differs from drawing it all.
    // Returns how many commands the copy and its patches stand for (0: none, draw them all).
    std::size_t use_still(const DrawList& list, const PortFit& at, SDL_Texture* into, int into_w,
                          int into_h) {
        const SDL_Rect rect{at.x, at.y, at.w, at.h};
        const Affine world = world_to_output(list.view, at), gui = gui_to_output(at);
        std::size_t end = 0;
        bool kept = still.count > 0 && still.setting.same(list, at) && still.w == into_w &&
                    still.h == into_h && match_still(list, rect, world, gui, end);
        // A longer run that held from the last frame to this one is worth keeping instead.
        // None is made for a target about to be made again smaller: it would be the old size.
        const bool target_settled = into != target.tex || target.smaller == 0;
        if (last.same(list, at) && target_settled) {
            std::size_t run_end = 0, run_kept = 0;
            find_run(list, rect, world, gui, run_end, run_kept);
            if (run_kept >= kMinStill && run_kept > (kept ? still.count : 0))
                kept = compose_still(list, at, into, into_w, into_h, run_end) &&
                       match_still(list, rect, world, gui, end);
        }
        last.take(list, at);
        last_cmds = list.cmds;  // assigned in place: no new memory once the frames settle
        if (!kept) {
            still.count = 0;
            patches.clear();
            return 0;
        }
        return end;
    }

    // Whether this list holds the kept run, in order, with only small movers between its
    // commands; `end` is where the run ends in it, and the movers' boxes are the patches.
    bool match_still(const DrawList& list, const SDL_Rect& port, const Affine& world,
                     const Affine& gui, std::size_t& end) {
        patches.clear();
        long long area = 0;
        std::size_t i = 0;
        for (std::size_t j = 0; j < still.count;) {
            if (i >= list.cmds.size()) return false;
            if (list.cmds[i] == still.cmds[j]) {
                ++i;
                ++j;
                continue;
            }
            if (!add_patch(list, list.cmds[i], port, world, gui, area, patches)) return false;
            ++i;
        }
        end = i;
        return true;
    }

    // The run this list and the last one share, command by command: `run_end` is the end of
    // its last shared command and `run_kept` how many it shares; the commands that moved
    // between them are marked in `moving`.
    void find_run(const DrawList& list, const SDL_Rect& port, const Affine& world,
                  const Affine& gui, std::size_t& run_end, std::size_t& run_kept) {
        const std::size_t n = std::min(list.cmds.size(), last_cmds.size());
        moving.assign(list.cmds.size(), 0);  // in place once the frames settle
        run_patches.clear();
        long long area = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (list.cmds[k] == last_cmds[k]) {
                ++run_kept;
                run_end = k + 1;
                continue;
            }
            if (!add_patch(list, list.cmds[k], port, world, gui, area, run_patches)) break;
            moving[k] = 1;
        }
    }

    // Adds the box a moving command draws in, if there is room for one more small patch.
    bool add_patch(const DrawList& list, const DrawCmd& cmd, const SDL_Rect& port,
                   const Affine& world, const Affine& gui, long long& area,
                   std::vector<SDL_Rect>& out) {
        const long long port_area = static_cast<long long>(port.w) * port.h;
        SDL_Rect box{};
        // The software renderer's turned and flipped copies come out a pixel apart when clipped.
        if (quads.software || out.size() >= kMaxPatches || !drawn_box(list, cmd, world, gui, box))
            return false;
        SDL_Rect cut{};
        if (!SDL_IntersectRect(&box, &port, &cut)) return true;  // out of sight: nothing to do
        const long long a = static_cast<long long>(cut.w) * cut.h;
        area += a;
        if (a * 16 > port_area || area * 8 > port_area) return false;
        out.push_back(cut);
        return true;
    }

    // The whole pixels a command can touch, with a pixel to spare; false for boxes that cannot
    // be had. A text rasterises the lines it has not drawn lately, as drawing it would.
    bool drawn_box(const DrawList& list, const DrawCmd& cmd, const Affine& world, const Affine& gui,
                   SDL_Rect& box) {
        double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
        auto corners = [&](const Affine& m, double w, double h) {
            const double xs[4] = {0, w, 0, w}, ys[4] = {0, 0, h, h};
            for (int i = 0; i < 4; ++i) {
                double ox, oy;
                m.apply(xs[i], ys[i], ox, oy);
                x0 = std::min(x0, ox);
                y0 = std::min(y0, oy);
                x1 = std::max(x1, ox);
                y1 = std::max(y1, oy);
            }
        };
        if (const auto* s = std::get_if<SpriteCmd>(&cmd)) {
            if (s->layer == Layer::world && !list.view.visible) return true;
            if (s->sprite < 0 || s->sprite >= sprites->size() || alpha_byte(s->alpha) == 0)
                return true;
            const Sprite& sp = sprites->get(s->sprite);
            const int n = sp.frame_count();
            if (n == 0) return true;
            if (!atlas.built()) atlas.build(quads.r, *sprites, quads.software);
            const Atlas::Slot& slot = atlas.slot(s->sprite, ((s->frame % n) + n) % n);
            if (slot.page < 0) return true;
            corners((s->layer == Layer::gui ? gui : world) * Affine::translate(s->x, s->y) *
                        Affine::rotate_ccw(s->angle) * Affine::scale(s->xscale, s->yscale) *
                        Affine::translate(-sp.xorig, -sp.yorig),
                    double(slot.rect.w) * slot.scale, double(slot.rect.h) * slot.scale);
        } else if (const auto* rc = std::get_if<RectCmd>(&cmd)) {
            if (rc->layer == Layer::world && !list.view.visible) return true;
            if (alpha_byte(rc->alpha) == 0) return true;
            corners((rc->layer == Layer::gui ? gui : world) * Affine::translate(rc->x1, rc->y1),
                    rc->x2 - rc->x1, rc->y2 - rc->y1);
        } else {
            const auto& t = std::get<TextCmd>(cmd);
            if (t.layer == Layer::world && !list.view.visible) return true;
            text_lines(t, t.layer == Layer::gui ? gui : world,
                       [&](const TextCache::LineTex& lt, const Affine& m, Uint8) {
                           corners(m, lt.w, lt.h);
                       });
            if (x1 < x0) return true;  // draws nothing
        }
        if (!std::isfinite(x0 + y0 + x1 + y1) || x1 - x0 > 1e6 || y1 - y0 > 1e6) return false;
        const int left = static_cast<int>(std::floor(x0)) - 1;
        const int top = static_cast<int>(std::floor(y0)) - 1;
        box = {left, top, static_cast<int>(std::ceil(x1)) + 1 - left,
               static_cast<int>(std::ceil(y1)) + 1 - top};
        return true;
    }

    bool compose_still(const DrawList& list, const PortFit& at, SDL_Texture* into, int into_w,
                       int into_h, std::size_t end) {
        SDL_Renderer* r = quads.r;
        if (!still.tex || still.w != into_w || still.h != into_h) {
            if (still.tex) {
                SDL_DestroyTexture(still.tex);
                targets_dropped = true;
            }
            still.w = into_w;
            still.h = into_h;
            still.tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                          still.w, still.h);
            if (!still.tex) {
                still.w = still.h = 0;
                still_enabled = false;  // the renderer cannot: draw everything from now on
                return false;
            }
            SDL_SetTextureScaleMode(still.tex, SDL_ScaleModeNearest);
        }
        if (SDL_SetRenderTarget(r, still.tex) != 0) {
            still_enabled = false;
            SDL_SetRenderTarget(r, into);
            return false;
        }
        const SDL_Rect rect{at.x, at.y, at.w, at.h};
        clip_to(rect);
        fill(list.background, rect, into_w, into_h);
        const Affine world = world_to_output(list.view, at), gui = gui_to_output(at);
        draw_range(list, 0, end, world, gui, &moving);
        still.cmds.clear();
        for (std::size_t k = 0; k < end; ++k)
            if (!moving[k]) still.cmds.push_back(list.cmds[k]);
        // Back to the frame's own target, whose clip the switch has dropped.
        SDL_SetRenderTarget(r, into);
        still.count = still.cmds.size();
        still.setting.take(list, at);
        return true;
    }

    struct Still {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
        std::size_t count = 0;  // the commands composed in tex; 0: none
        std::vector<DrawCmd> cmds;
        PortSetting setting;
    } still;
    bool still_enabled = false;
    // The last frame's picture in the target; what it drew there is `last` and `last_cmds`.
    struct Picture {
        bool kept = false;
        std::uint64_t made = 0;  // of the target that holds it
    } picture;
    std::vector<SDL_Rect> changes;          // this frame's places drawn again over the kept picture
    std::vector<std::size_t> unequal_tail;  // best_split's counts, kept for their room
    bool picture_partial = false;           // this frame drew the picture again only at `changes`
    bool blocks_hold_picture = false;  // the blocks are of the picture as the last frame left it
    // The output as the last draw left it. Where a window's output still holds it at the next
    // draw (`output_kept`), only the places of the picture that changed are copied again.
    struct Output {
        bool valid = false;  // it holds the picture, scaled whole
        int w = 0, h = 0;
        PortFit fit;
        CrispPlan plan;
        std::uint64_t target_made = 0, blocks_made = 0;
        friend bool operator==(const Output&, const Output&) = default;
    } output;
    bool output_kept = false;
    bool output_partial = false;  // the last draw copied only the changed places
    std::size_t kept_cmds = 0, kept_patches = 0;
    PortSetting last;  // the last frame's port
    std::vector<DrawCmd> last_cmds;
    std::vector<SDL_Rect> patches;      // this frame's, in the target's pixels
    std::vector<SDL_Rect> run_patches;  // those the run shared with the last frame would need
    std::vector<char> moving;           // by command: moved since the last frame
    std::vector<int> hidden_from;       // by command of a range: the first row later ones hide
    std::size_t hidden_count = 0;       // commands the last draw cut short or left out
    std::uint64_t draws = 0;
    Quads quads;
    Atlas atlas;
    TextCache text_cache;

    void sprite(const SpriteCmd& c, const Affine& base) {
        if (c.sprite < 0 || c.sprite >= sprites->size()) return;
        Uint8 a = alpha_byte(c.alpha);
        if (a == 0) return;
        if (!atlas.built()) atlas.build(quads.r, *sprites, quads.software);
        const Sprite& sp = sprites->get(c.sprite);
        int n = sp.frame_count();
        if (n == 0) return;
        int f = ((c.frame % n) + n) % n;
        const Atlas::Slot& slot = atlas.slot(c.sprite, f);
        if (slot.page < 0) return;
        const Atlas::Page& page = atlas.page(slot);
        Affine m = base * Affine::translate(c.x, c.y) * Affine::rotate_ccw(c.angle) *
                   Affine::scale(c.xscale, c.yscale) * Affine::translate(-sp.xorig, -sp.yorig);
        quads.quad(page.tex, slot.rect, page.w, page.h, m, c.colour, a, c.blend, slot.scale);
    }

    void text(const TextCmd& c, const Affine& base) {
        text_lines(c, base, [&](const TextCache::LineTex& lt, const Affine& m, Uint8 a) {
            quads.quad(lt.tex, SDL_Rect{0, 0, lt.w, lt.h}, lt.w, lt.h, m, c.colour, a,
                       Blend::normal);
        });
    }

    // Each line of a text as drawn: its raster and where it goes.
    template <class F>
    void text_lines(const TextCmd& c, const Affine& base, F&& each) {
        Uint8 a = alpha_byte(c.alpha);
        if (a == 0 || c.text.empty() || !text_cache.ensure_base_font()) return;
        Affine t = base * Affine::translate(c.x, c.y) * Affine::rotate_ccw(c.angle) *
                   Affine::scale(c.xscale, c.yscale);
        // Rasterise at the height the text has on screen, and draw that raster 1:1.
        double k = std::hypot(t.c, t.d);
        if (!(k > 0) || !std::isfinite(k) || !(std::hypot(t.a, t.b) > 0)) return;
        double want = kFontPixelSize * k;
        if (want < 0.5) return;
        int px = static_cast<int>(std::lround(std::min(want, double(kMaxRasterPx))));
        px = std::max(px, 1);
        double q = want <= kMaxRasterPx ? 1.0 / k : double(kFontPixelSize) / px;
        const TextCache::Layout& lay = text_cache.layout(c.text, c.wrap);
        double n = static_cast<double>(lay.lines.size());
        double top = c.valign == VAlign::top      ? 0
                     : c.valign == VAlign::middle ? -n * kLinePitch / 2
                                                  : -n * kLinePitch;
        for (std::size_t i = 0; i < lay.lines.size(); ++i) {
            const std::string& line = lay.lines[i];
            if (line.empty()) continue;
            const TextCache::LineTex* lt = text_cache.line_texture(quads.r, line, px);
            if (!lt) continue;
            double lw = lt->w * q, lh = lt->h * q;
            double lx = c.halign == HAlign::left ? 0 : c.halign == HAlign::center ? -lw / 2 : -lw;
            double ly = top + double(i) * kLinePitch + (kLinePitch - lh) / 2;
            each(*lt, t * Affine::translate(lx, ly) * Affine::scale(q, q), a);
        }
    }

    void commands(const DrawList& list, std::size_t begin, std::size_t end) {
        draw_range(list, begin, end, world_to_output(list.view, fit), gui_to_output(fit));
    }

    // The commands from `begin` to `end` but those `skip` marks, each clipped to the rows no
    // later one of them hides. A normal, opaque picture as wide as the clip hides whatever was
    // drawn before it in its rows: the sky under the hills, the hills under the ground. Those
    // pixels would be drawn and then covered; leaving them out gives the same picture for less.
    void draw_range(const DrawList& list, std::size_t begin, std::size_t end, const Affine& world,
                    const Affine& gui, const std::vector<char>* skip = nullptr,
                    bool only_reaching = false) {
        const SDL_Rect clip = quads.clip;
        const int bottom = clip.y + clip.h;
        // Walking back from the end: from `covered` down to the clip's bottom, what is drawn
        // later hides everything.
        hidden_from.assign(end - begin, bottom);
        int covered = bottom;
        for (std::size_t i = end; skip_hidden && i-- > begin;) {
            hidden_from[i - begin] = covered;
            if (skip && (*skip)[i]) continue;
            int top = 0, low = 0;
            if (opaque_rows(list, list.cmds[i], world, gui, clip, top, low) && low >= covered)
                covered = std::min(covered, top);
        }
        int clipped_to = bottom;
        for (std::size_t i = begin; i < end; ++i) {
            if (skip && (*skip)[i]) continue;
            const int cut = hidden_from[i - begin];
            if (cut <= clip.y) {  // hidden whole
                ++hidden_count;
                continue;
            }
            // A small clip (a place drawn again) passes by what lies wholly outside it.
            if (only_reaching) {
                SDL_Rect box{};
                if (drawn_box(list, list.cmds[i], world, gui, box) &&
                    !SDL_HasIntersection(&box, &clip))
                    continue;
            }
            // The software renderer blends a clipped copy's pixels in other runs than an
            // unclipped one's, a unit apart here and there: there a command is drawn whole or,
            // when hidden whole, not at all.
            const int want = cut < bottom && !quads.software ? cut : bottom;
            if (want < bottom) ++hidden_count;
            if (want != clipped_to) {
                clip_to(SDL_Rect{clip.x, clip.y, clip.w, want - clip.y});
                clipped_to = want;
            }
            command(list, list.cmds[i], world, gui);
        }
        if (clipped_to != bottom) clip_to(clip);
    }

    // The output rows [top, low) in which this command covers every pixel across the clip
    // with an opaque one of its own, replacing what was there; false when it has none.
    bool opaque_rows(const DrawList& list, const DrawCmd& cmd, const Affine& world,
                     const Affine& gui, const SDL_Rect& clip, int& top, int& low) {
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0, first = 0;
        if (const auto* s = std::get_if<SpriteCmd>(&cmd)) {
            if (s->blend != Blend::normal || alpha_byte(s->alpha) != 255) return false;
            if (s->layer == Layer::world && !list.view.visible) return false;
            if (s->sprite < 0 || s->sprite >= sprites->size()) return false;
            const Sprite& sp = sprites->get(s->sprite);
            const int n = sp.frame_count();
            if (n == 0) return false;
            if (!atlas.built()) atlas.build(quads.r, *sprites, quads.software);
            const Atlas::Slot& slot = atlas.slot(s->sprite, ((s->frame % n) + n) % n);
            if (slot.page < 0 || slot.opaque_from < 0 || slot.rect.h <= 0) return false;
            const Affine m = (s->layer == Layer::gui ? gui : world) *
                             Affine::translate(s->x, s->y) * Affine::rotate_ccw(s->angle) *
                             Affine::scale(s->xscale, s->yscale) *
                             Affine::translate(-sp.xorig, -sp.yorig);
            // Upright only: turned upside down, its opaque rows are at its top.
            if (!axis_aligned(m) || !(m.d > 0)) return false;
            const double w = double(slot.rect.w) * slot.scale, h = double(slot.rect.h) * slot.scale;
            x0 = snap(std::min(m.tx, m.tx + m.a * w));
            x1 = snap(std::max(m.tx, m.tx + m.a * w));
            y0 = snap(m.ty);
            y1 = snap(m.ty + m.d * h);
            first = y0 + (y1 - y0) * slot.opaque_from / slot.rect.h;
        } else if (const auto* rc = std::get_if<RectCmd>(&cmd)) {
            if (rc->blend != Blend::normal || alpha_byte(rc->alpha) != 255) return false;
            if (rc->layer == Layer::world && !list.view.visible) return false;
            const Affine& m = rc->layer == Layer::gui ? gui : world;
            if (!axis_aligned(m)) return false;
            double ax, ay, bx, by;
            m.apply(rc->x1, rc->y1, ax, ay);
            m.apply(rc->x2, rc->y2, bx, by);
            x0 = snap(std::min(ax, bx));
            x1 = snap(std::max(ax, bx));
            y0 = first = snap(std::min(ay, by));
            y1 = snap(std::max(ay, by));
        } else {
            return false;
        }
        // A pixel to spare on every side: the renderers pick texels at the edges a little
        // differently, and only pixels surely covered count.
        if (!(x0 + 1 <= clip.x && x1 - 1 >= clip.x + clip.w)) return false;
        const double t = std::ceil(first) + 1, b = y1 - 1;
        if (!(t < b) || !std::isfinite(t + b)) return false;
        top = static_cast<int>(std::clamp(t, double(clip.y), double(clip.y + clip.h)));
        low = static_cast<int>(std::clamp(b, double(clip.y), double(clip.y + clip.h)));
        return top < low;
    }

    void command(const DrawList& list, const DrawCmd& cmd, const Affine& world, const Affine& gui) {
        std::visit(
            [&](const auto& c) {
                // A hidden view shows no world; the GUI is drawn all the same.
                if (c.layer == Layer::world && !list.view.visible) return;
                const Affine& base = c.layer == Layer::gui ? gui : world;
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, SpriteCmd>)
                    sprite(c, base);
                else if constexpr (std::is_same_v<T, RectCmd>)
                    quads.rect(c, base);
                else
                    text(c, base);
            },
            cmd);
    }
};

Renderer::Renderer(SDL_Renderer* renderer, std::shared_ptr<const SpriteRegistry> sprites)
    : impl_(std::make_unique<Impl>()) {
    impl_->quads.r = renderer;
    impl_->sprites = sprites ? std::move(sprites) : std::make_shared<const SpriteRegistry>();
    SDL_RendererInfo info{};
    if (renderer && SDL_GetRendererInfo(renderer, &info) == 0)
        impl_->quads.software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    impl_->quads.squeezed_geometry = impl_->quads.software && software_geometry_squeezes();
}

Renderer::~Renderer() = default;

void Renderer::set_crisp_scaling(bool on) {
    impl_->crisp = on;
}

void Renderer::set_keep_still(bool on) {
    impl_->still_enabled = on;
    if (!on) forget_kept();
}

std::size_t Renderer::last_still() const {
    return impl_->kept_cmds;
}

std::size_t Renderer::last_patches() const {
    return impl_->kept_patches;
}

int Renderer::own_pages_up() const {
    return impl_->atlas.built() ? impl_->atlas.sheets_up() : 0;
}

int Renderer::shared_pages() const {
    return impl_->atlas.built() ? impl_->atlas.shared_sheets() : 0;
}

int Renderer::picture_w() const {
    return impl_->target.tex ? impl_->target.w : 0;
}

int Renderer::picture_h() const {
    return impl_->target.tex ? impl_->target.h : 0;
}

const PortFit& Renderer::last_fit() const {
    return impl_->fit;
}

bool Renderer::has_font() const {
    return impl_->text_cache.ensure_base_font();
}

void Renderer::measure_text(std::string_view text, double wrap, double& w, double& h) {
    w = h = 0;
    if (text.empty() || !impl_->text_cache.ensure_base_font()) return;
    const TextCache::Layout& lay = impl_->text_cache.layout(text, wrap);
    w = lay.w;
    h = static_cast<double>(lay.lines.size()) * kLinePitch;
}

void Renderer::draw(const DrawList& list, int out_w, int out_h) {
    Impl& m = *impl_;
    SDL_Renderer* r = m.quads.r;
    ++m.draws;
    m.hidden_count = 0;
    m.text_cache.set_draw(m.draws);
    // Sprites with pages of their own keep them while lists name them; those not up yet go
    // up together.
    m.atlas.begin_list();
    for (const DrawCmd& cmd : list.cmds)
        if (const auto* s = std::get_if<SpriteCmd>(&cmd)) m.atlas.named(s->sprite);
    SDL_RenderSetClipRect(r, nullptr);
    m.fit = fit_port(list.view.port_w, list.view.port_h, out_w, out_h);
    const bool port_shown = m.fit.w > 0 && m.fit.h > 0;
    // Nothing spills onto the bars, not even the GUI's safe-area margins.
    CrispPlan plan = m.crisp && port_shown ? plan_crisp(list.view, m.fit) : CrispPlan{};
    SDL_Rect src{};
    SDL_Texture* picture = plan.use ? m.world_picture(list, plan, src) : nullptr;
    const Impl::Output now{picture != nullptr, out_w,        out_h, m.fit, plan,
                           m.target.made,      m.blocks.made};
    // The same picture, held whole by an output of the same size and fit.
    const bool partial = picture && m.output_kept && m.picture_partial && m.output == now;
    m.output = now;
    m.output_partial = partial;
    if (partial) {
        m.copy_changes(picture, src, plan);
        m.text_cache.sweep();
        return;
    }
    // Black bars around the port; where the port fills the output, what it draws covers all.
    if (!port_shown || m.fit.x > 0 || m.fit.y > 0 || m.fit.w < out_w || m.fit.h < out_h) {
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
    }
    if (picture) {
        SDL_Rect dst{m.fit.x, m.fit.y, m.fit.w, m.fit.h};
        SDL_RenderCopy(r, picture, &src, &dst);
    } else if (port_shown) {
        m.port(list, m.fit, nullptr, out_w, out_h);
    }
    m.text_cache.sweep();
    if (m.targets_dropped) {
        release_dropped_targets(r);
        m.targets_dropped = false;
    }
}

void Renderer::set_output_kept(bool kept) {
    impl_->output_kept = kept;
}

bool Renderer::last_partial() const {
    return impl_->output_partial;
}

void Renderer::forget_kept() {
    impl_->output.valid = false;
    impl_->blocks_hold_picture = false;
    impl_->picture.kept = false;
    impl_->still.count = 0;
    impl_->last.set = false;
}

void Renderer::set_skip_hidden(bool on) {
    impl_->skip_hidden = on;
}

std::size_t Renderer::last_hidden() const {
    return impl_->hidden_count;
}

}  // namespace gx::sdl

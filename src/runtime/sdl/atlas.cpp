#include "runtime/sdl/atlas.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace gx::sdl {

namespace {
constexpr int kAtlasPage = 2048;
}  // namespace

Atlas::~Atlas() {
    for (auto& p : pages_)
        if (p.tex) SDL_DestroyTexture(p.tex);
}

void Atlas::build(SDL_Renderer* r, const SpriteRegistry& sprites, bool world_size) {
    built_ = true;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(r, &info);
    // Less the pages' spare border (below).
    int max_w = (info.max_texture_width > 0 ? info.max_texture_width : 1 << 14) - 2;
    int max_h = (info.max_texture_height > 0 ? info.max_texture_height : 1 << 14) - 2;
    int page_w = std::min(kAtlasPage, max_w), page_h = std::min(kAtlasPage, max_h);

    std::vector<Item> items = collect(sprites, world_size);
    create_pages(r, pack(items, sprites, page_w, page_h, max_w, max_h));
    upload(items, sprites);
}

std::vector<Atlas::Item> Atlas::collect(const SpriteRegistry& sprites, bool world_size) {
    std::vector<Item> items;
    slots_.assign(static_cast<std::size_t>(sprites.size()), {});
    for (int s = 0; s < sprites.size(); ++s) {
        const Sprite& sp = sprites.get(s);
        slots_[s].resize(sp.frames.size());
        for (int f = 0; f < sp.frame_count(); ++f) {
            const Image& im = sp.frames[f];
            if (im.w > 0 && im.h > 0 &&
                im.rgba.size() >= std::size_t(im.stored_w()) * im.stored_h())
                items.push_back(world_size || im.scale <= 1
                                    ? Item{s, f, im.w, im.h, 1}
                                    : Item{s, f, im.stored_w(), im.stored_h(), im.scale});
        }
    }
    // Tallest first onto shelves; a one-pixel clear border keeps neighbours from bleeding
    // into rotated and sheared draws.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& x, const Item& y) { return x.h > y.h; });
    return items;
}

std::vector<Atlas::Plan> Atlas::pack(const std::vector<Item>& items, const SpriteRegistry& sprites,
                                     int page_w, int page_h, int max_w, int max_h) {
    std::vector<Plan> plans;
    for (const Item& it : items) {
        int w = it.w + 2, h = it.h + 2;
        Slot& slot = slots_[it.sprite][it.frame];
        slot.scale = it.scale;
        if (w > page_w || h > page_h) {
            if (w > max_w || h > max_h) {
                std::fprintf(stderr, "renderer: frame %d of sprite %s is too large (%dx%d)\n",
                             it.frame, sprites.get(it.sprite).name.c_str(), it.w, it.h);
                continue;
            }
            plans.push_back({w, h, {}});
            slot.page = static_cast<int>(plans.size()) - 1;
            slot.rect = {1, 1, it.w, it.h};
            plans.back().shelves.push_back({0, h, w});
            continue;
        }
        bool placed = false;
        for (std::size_t p = 0; p < plans.size() && !placed; ++p) {
            Plan& plan = plans[p];
            for (Shelf& sh : plan.shelves) {
                if (sh.h >= h && sh.x + w <= page_w) {
                    slot = {static_cast<int>(p), {sh.x + 1, sh.y + 1, it.w, it.h}, it.scale};
                    sh.x += w;
                    plan.w = std::max(plan.w, sh.x);
                    placed = true;
                    break;
                }
            }
            if (!placed && plan.h + h <= page_h && plan.w <= page_w) {
                plan.shelves.push_back({plan.h, h, w});
                slot = {static_cast<int>(p), {1, plan.h + 1, it.w, it.h}, it.scale};
                plan.h += h;
                plan.w = std::max(plan.w, w);
                placed = true;
            }
        }
        if (!placed) {
            plans.push_back({w, h, {{0, h, w}}});
            slot = {static_cast<int>(plans.size()) - 1, {1, 1, it.w, it.h}, it.scale};
        }
    }
    return plans;
}

void Atlas::create_pages(SDL_Renderer* r, const std::vector<Plan>& plans) {
    pages_.resize(plans.size());
    for (std::size_t p = 0; p < plans.size(); ++p) {
        Page& page = pages_[p];
        // A spare border on the far sides, for the software triangles' texel reach.
        page.w = plans[p].w + 2;
        page.h = plans[p].h + 2;
        page.tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, page.w,
                                     page.h);
        if (!page.tex) {
            std::fprintf(stderr, "renderer: atlas page %dx%d: %s\n", page.w, page.h,
                         SDL_GetError());
            continue;
        }
        SDL_SetTextureScaleMode(page.tex, SDL_ScaleModeNearest);
        // Cleared a band of rows at a time: a whole page of zeros would be a passing 16 MB at
        // the peak of the start-up.
        constexpr int kBand = 64;
        std::vector<std::uint32_t> clear(std::size_t(page.w) * std::min(kBand, page.h), 0);
        for (int y = 0; y < page.h; y += kBand) {
            SDL_Rect band{0, y, page.w, std::min(kBand, page.h - y)};
            SDL_UpdateTexture(page.tex, &band, clear.data(), page.w * 4);
        }
    }
}

void Atlas::upload(const std::vector<Item>& items, const SpriteRegistry& sprites) {
    std::vector<std::uint32_t> buf;
    for (const Item& it : items) {
        Slot& slot = slots_[it.sprite][it.frame];
        if (slot.page < 0 || !pages_[slot.page].tex) {
            slot.page = -1;
            continue;
        }
        const Image& im = sprites.get(it.sprite).frames[it.frame];
        // Each texel is the stored pixel it shows, 0xAABBGGRR turned 0xAARRGGBB: at the art's
        // own size one stored pixel a texel; at world size each stored pixel repeated `scale`
        // times each way. Walked by rows, with no division per pixel: the atlas goes up while
        // the player waits for the first picture.
        const int repeat = it.scale > 1 ? 1 : std::max(im.scale, 1);
        const std::size_t stored_w = static_cast<std::size_t>(im.stored_w());
        buf.resize(std::size_t(it.w) * it.h);
        for (int y = 0; y < it.h; ++y) {
            const std::uint32_t* src = im.rgba.data() + std::size_t(y / repeat) * stored_w;
            std::uint32_t* out = buf.data() + std::size_t(y) * it.w;
            if (y % repeat != 0) {
                std::copy(out - it.w, out, out);  // the row above shows the same stored row
                continue;
            }
            for (int x = 0, sx = 0, k = 0; x < it.w; ++x) {
                const std::uint32_t c = src[sx];
                out[x] = (c & 0xff00ff00u) | ((c & 0xffu) << 16) | ((c >> 16) & 0xffu);
                if (++k == repeat) {
                    k = 0;
                    ++sx;
                }
            }
        }
        SDL_UpdateTexture(pages_[slot.page].tex, &slot.rect, buf.data(), it.w * 4);
    }
}

}  // namespace gx::sdl

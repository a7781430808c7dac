#include "runtime/sdl/atlas.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

namespace gx::sdl {

namespace {
constexpr int kAtlasPage = 2048;

std::uint64_t pixel_hash(const Image& im) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    mix(static_cast<std::uint64_t>(im.w) << 32 | static_cast<std::uint32_t>(im.h));
    mix(static_cast<std::uint64_t>(im.scale));
    // Art from a palette by its packing (the same numbers always pack the same), the rest by
    // its colours. Equal frames of the two kinds hash apart and are only kept twice.
    if (im.colours && im.packed) {
        mix(reinterpret_cast<std::uintptr_t>(im.colours.get()));
        for (std::uint8_t b : *im.packed) mix(b);
    } else {
        for (std::uint32_t c : im.rgba) mix(c);
    }
    return h;
}

bool same_pixels(const Image& a, const Image& b) {
    if (a.w != b.w || a.h != b.h || a.scale != b.scale || a.stored_size() != b.stored_size())
        return false;
    if (a.colours && a.colours == b.colours && a.packed && b.packed)
        return a.packed == b.packed || *a.packed == *b.packed;
    return a.pixels().rgba == b.pixels().rgba;
}
}  // namespace

Atlas::~Atlas() {
    for (std::size_t i = 0; i < sheets_.size(); ++i) let_go(static_cast<int>(i));
}

void Atlas::build(SDL_Renderer* r, const SpriteRegistry& sprites, bool world_size) {
    built_ = true;
    r_ = r;
    sprites_ = &sprites;
    world_size_ = world_size;
    slots_.assign(static_cast<std::size_t>(sprites.size()), {});
    sheet_of_.assign(static_cast<std::size_t>(sprites.size()), kNotUp);
    sheets_.clear();
    for (int s = 0; s < sprites.size(); ++s) {
        const Sprite& sp = sprites.get(s);
        slots_[s].resize(sp.frames.size());
        long long texels = 0;
        for (const Image& im : sp.frames)
            texels += world_size ? 1LL * im.w * im.h : 1LL * im.stored_w() * im.stored_h();
        if (texels <= kOwnPages) continue;
        const int sheet = static_cast<int>(sheets_.size());
        sheets_.push_back(Sheet{});
        sheets_[sheet].own = true;
        sheets_[sheet].sprites.push_back(s);
        sheet_of_[s] = sheet;
        for (Slot& slot : slots_[s]) slot.sheet = sheet;
    }
}

int Atlas::share_pages(int sprite) {
    const int sheet = static_cast<int>(sheets_.size());
    sheets_.push_back(Sheet{});
    named_not_up_.push_back(sprite);
    for (int s : named_not_up_) {
        if (s < 0 || static_cast<std::size_t>(s) >= sheet_of_.size() || sheet_of_[s] != kNotUp)
            continue;
        sheet_of_[s] = sheet;
        sheets_[sheet].sprites.push_back(s);
        for (Slot& slot : slots_[s]) slot.sheet = sheet;
    }
    named_not_up_.clear();
    return sheet;
}

const Atlas::Slot& Atlas::slot(int sprite, int frame) {
    const int sheet = sheet_of_[sprite] == kNotUp ? share_pages(sprite) : sheet_of_[sprite];
    Sheet& sh = sheets_[sheet];
    sh.named = true;
    if (!sh.up) {
        // Room first: what this list does not name goes before anything new comes up.
        for (std::size_t i = 0; i < sheets_.size(); ++i)
            if (sheets_[i].own && !sheets_[i].named) let_go(static_cast<int>(i));
        put_up(sheet);
    }
    return slots_[sprite][frame];
}

void Atlas::begin_list() {
    named_not_up_.clear();
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        Sheet& sh = sheets_[i];
        if (!sh.own) continue;
        sh.unnamed = sh.named ? 0 : sh.unnamed + 1;
        sh.named = false;
        if (sh.up && sh.unnamed >= 2) let_go(static_cast<int>(i));
    }
}

void Atlas::named(int sprite) {
    if (sprite < 0) return;
    // Before the build every sprite is one whose pages are not up.
    if (static_cast<std::size_t>(sprite) >= sheet_of_.size() || sheet_of_[sprite] == kNotUp)
        named_not_up_.push_back(sprite);
    else
        sheets_[sheet_of_[sprite]].named = true;
}

int Atlas::sheets_up() const {
    int n = 0;
    for (const Sheet& sh : sheets_) n += sh.own && sh.up;
    return n;
}

int Atlas::shared_sheets() const {
    int n = 0;
    for (const Sheet& sh : sheets_) n += !sh.own;
    return n;
}

void Atlas::let_go(int sheet) {
    Sheet& sh = sheets_[sheet];
    for (Page& p : sh.pages)
        if (p.tex) SDL_DestroyTexture(p.tex);
    sh.pages.clear();
    sh.up = false;
    for (int s : sh.sprites)
        for (Slot& slot : slots_[s]) slot.page = -1;
}

void Atlas::put_up(int sheet) {
    Sheet& sh = sheets_[sheet];
    sh.up = true;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(r_, &info);
    // Less the pages' spare border (below).
    int max_w = (info.max_texture_width > 0 ? info.max_texture_width : 1 << 14) - 2;
    int max_h = (info.max_texture_height > 0 ? info.max_texture_height : 1 << 14) - 2;
    int page_w = std::min(kAtlasPage, max_w), page_h = std::min(kAtlasPage, max_h);

    std::vector<Item> items = collect(sh.sprites, sheet);
    // The page width that takes the fewest pages, then the fewest texels: the driver keeps every
    // texel of a page, used or not.
    std::vector<Plan> plans;
    std::vector<Place> places;
    long long best_area = -1;
    for (int step = 2;; ++step) {
        const int w = std::min(128 * step, page_w);
        std::vector<Place> try_places;
        std::vector<Plan> try_plans = pack(items, w, page_h, max_w, max_h, try_places);
        long long area = 0;
        for (const Plan& p : try_plans) area += (p.w + 2LL) * (p.h + 2LL);
        if (best_area < 0 || try_plans.size() < plans.size() ||
            (try_plans.size() == plans.size() && area < best_area)) {
            best_area = area;
            plans = std::move(try_plans);
            places = std::move(try_places);
        }
        if (w == page_w) break;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        Slot& slot = slots_[it.sprite][it.frame];
        if (places[i].page < 0) {
            std::fprintf(stderr, "renderer: frame %d of sprite %s is too large (%dx%d)\n", it.frame,
                         sprites_->get(it.sprite).name.c_str(), it.w, it.h);
            continue;
        }
        slot = {sheet, places[i].page, {places[i].x + 1, places[i].y + 1, it.w, it.h}, it.scale};
    }
    create_pages(sh, plans);
    upload(sh, items);
    for (const Alias& a : aliases_) slots_[a.sprite][a.frame] = slots_[a.of_sprite][a.of_frame];
    aliases_.clear();
}

std::vector<Atlas::Item> Atlas::collect(const std::vector<int>& sprite_ids, int sheet) {
    std::vector<Item> items;
    aliases_.clear();
    // Animations hold a pose for several frames: a frame like one already collected shares its
    // place on the page (a third of the game's art).
    std::unordered_map<std::uint64_t, std::vector<std::pair<int, int>>> seen;
    for (int s : sprite_ids) {
        const Sprite& sp = sprites_->get(s);
        for (int f = 0; f < sp.frame_count(); ++f) {
            slots_[s][f] = Slot{};
            slots_[s][f].sheet = sheet;
            const Image& im = sp.frames[f];
            if (im.w <= 0 || im.h <= 0 ||
                im.stored_size() < std::size_t(im.stored_w()) * im.stored_h())
                continue;
            auto& same_hash = seen[pixel_hash(im)];
            bool alias = false;
            for (auto [os, of] : same_hash)
                if (same_pixels(sprites_->get(os).frames[of], im)) {
                    aliases_.push_back({s, f, os, of});
                    alias = true;
                    break;
                }
            if (alias) continue;
            same_hash.emplace_back(s, f);
            items.push_back(world_size_ || im.scale <= 1
                                ? Item{s, f, im.w, im.h, 1}
                                : Item{s, f, im.stored_w(), im.stored_h(), im.scale});
        }
    }
    // Tallest first, which packs closest; a one-pixel clear border keeps neighbours from
    // bleeding into rotated and sheared draws.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& x, const Item& y) { return x.h > y.h; });
    return items;
}

namespace {

// Bottom-left on the skyline of what is placed: the cell goes where its top lands lowest, the
// leftmost of equals. False when it does not fit below `page_h`.
bool place_on(std::vector<Atlas::Span>& sky, int w, int h, int page_w, int page_h, int& px,
              int& py) {
    int by = -1, bx = 0;
    for (std::size_t i = 0; i < sky.size() && sky[i].x + w <= page_w; ++i) {
        int y = 0;
        for (std::size_t j = i; j < sky.size() && sky[j].x < sky[i].x + w; ++j)
            y = std::max(y, sky[j].y);
        if (y + h <= page_h && (by < 0 || y < by)) {
            by = y;
            bx = sky[i].x;
        }
    }
    if (by < 0) return false;
    std::vector<Atlas::Span> next;
    for (const Atlas::Span& sp : sky)
        if (sp.x < bx) next.push_back({sp.x, std::min(sp.x + sp.w, bx) - sp.x, sp.y});
    next.push_back({bx, w, by + h});
    for (const Atlas::Span& sp : sky) {
        const int end = sp.x + sp.w;
        if (end > bx + w)
            next.push_back({std::max(sp.x, bx + w), end - std::max(sp.x, bx + w), sp.y});
    }
    sky.clear();
    for (const Atlas::Span& sp : next) {
        if (!sky.empty() && sky.back().y == sp.y)
            sky.back().w += sp.w;
        else
            sky.push_back(sp);
    }
    px = bx;
    py = by;
    return true;
}

}  // namespace

std::vector<Atlas::Plan> Atlas::pack(const std::vector<Item>& items, int page_w, int page_h,
                                     int max_w, int max_h, std::vector<Place>& places) {
    std::vector<Plan> plans;
    places.assign(items.size(), {});
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        const int w = it.w + 2, h = it.h + 2;
        Place& at = places[i];
        if (w > page_w || h > page_h) {
            if (w > max_w || h > max_h) continue;  // left out
            plans.push_back({w, h, {}});
            at = {static_cast<int>(plans.size()) - 1, 0, 0};
            continue;
        }
        for (std::size_t p = 0; p <= plans.size() && at.page < 0; ++p) {
            if (p == plans.size()) plans.push_back({0, 0, {{0, page_w, 0}}});
            Plan& plan = plans[p];
            if (plan.sky.empty()) continue;  // a page of one oversized frame
            if (place_on(plan.sky, w, h, page_w, page_h, at.x, at.y)) {
                at.page = static_cast<int>(p);
                plan.w = std::max(plan.w, at.x + w);
                plan.h = std::max(plan.h, at.y + h);
            }
        }
    }
    return plans;
}

void Atlas::create_pages(Sheet& sheet, const std::vector<Plan>& plans) {
    SDL_Renderer* r = r_;
    sheet.pages.assign(plans.size(), Page{});
    for (std::size_t p = 0; p < plans.size(); ++p) {
        Page& page = sheet.pages[p];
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

void Atlas::upload(Sheet& sheet, const std::vector<Item>& items) {
    const SpriteRegistry& sprites = *sprites_;
    auto texel = [](std::uint32_t c) {
        return (c & 0xff00ff00u) | ((c & 0xffu) << 16) | ((c >> 16) & 0xffu);
    };
    std::vector<std::uint32_t> buf, row, colours;
    std::vector<std::uint8_t> numbers;
    const std::vector<std::uint32_t>* colours_of = nullptr;  // the palette `colours` holds
    for (const Item& it : items) {
        Slot& slot = slots_[it.sprite][it.frame];
        const Image& im = sprites.get(it.sprite).frames[it.frame];
        if (slot.page < 0 || !sheet.pages[slot.page].tex || (im.colours && !im.numbers(numbers))) {
            slot.page = -1;
            continue;
        }
        // Each texel is the stored pixel it shows, 0xAABBGGRR turned 0xAARRGGBB: at the art's
        // own size one stored pixel a texel; at world size each stored pixel repeated `scale`
        // times each way. Walked by rows, with no division per pixel: the atlas goes up while
        // the player waits for the first picture.
        const int repeat = it.scale > 1 ? 1 : std::max(im.scale, 1);
        const std::size_t stored_w = static_cast<std::size_t>(im.stored_w());
        if (im.colours && im.colours.get() != colours_of) {
            colours_of = im.colours.get();
            colours.resize(colours_of->size());
            std::transform(colours_of->begin(), colours_of->end(), colours.begin(), texel);
        }
        row.resize(stored_w);
        buf.resize(std::size_t(it.w) * it.h);
        for (int y = 0; y < it.h; ++y) {
            std::uint32_t* out = buf.data() + std::size_t(y) * it.w;
            if (y % repeat != 0) {
                std::copy(out - it.w, out, out);  // the row above shows the same stored row
                continue;
            }
            const std::size_t first = std::size_t(y / repeat) * stored_w;
            if (im.colours)
                for (std::size_t x = 0; x < stored_w; ++x) row[x] = colours[numbers[first + x]];
            else
                for (std::size_t x = 0; x < stored_w; ++x) row[x] = texel(im.rgba[first + x]);
            for (int x = 0, sx = 0, k = 0; x < it.w; ++x) {
                out[x] = row[sx];
                if (++k == repeat) {
                    k = 0;
                    ++sx;
                }
            }
        }
        SDL_UpdateTexture(sheet.pages[slot.page].tex, &slot.rect, buf.data(), it.w * 4);
        int from = it.h;
        for (int y = it.h - 1; y >= 0; --y) {
            const std::uint32_t* row_px = buf.data() + std::size_t(y) * it.w;
            if (!std::all_of(row_px, row_px + it.w,
                             [](std::uint32_t c) { return c >> 24 == 0xff; }))
                break;
            from = y;
        }
        slot.opaque_from = from < it.h ? from : -1;
    }
}

}  // namespace gx::sdl

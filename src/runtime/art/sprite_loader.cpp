#include "runtime/art/sprite_loader.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/art/palette.h"
#include "runtime/art/rasteriser.h"
#include "runtime/art/sprite_parser.h"

namespace gx {

bool load_sprites_from(SpriteRegistry& registry, std::string_view palette_text,
                       std::span<const EmbeddedFile> files, std::string& error) {
    art::Palette pal;
    if (!art::parse_palette(palette_text, pal, error)) return false;
    art::Parts parts;
    std::vector<art::SpriteDef> defs;
    for (const EmbeddedFile& file : files) {
        art::SpriteParser parser(pal, parts, file.path, error);
        if (!parser.parse(file.data)) return false;
        for (art::SpriteDef& def : parser.sprites()) {
            for (const art::SpriteDef& other : defs)
                if (other.name == def.name) {
                    error = def.path + ":" + std::to_string(def.line) + ": sprite '" + def.name +
                            "' is already defined in " + other.path;
                    return false;
                }
            defs.push_back(std::move(def));
        }
    }
    // The sprites are drawn apart from each other, so on several threads at once; they join the
    // registry in their own order, and the first failing one in that order is the error.
    std::vector<Sprite> sprites(defs.size());
    std::vector<std::string> errors(defs.size());
    std::vector<char> ok(defs.size(), 0);
    // Part names first, on this thread: sprites made with "like" share their tracks.
    for (std::size_t i = 0; i < defs.size(); ++i)
        ok[i] = art::resolve_parts(parts, defs[i], errors[i]) ? 1 : 0;
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < defs.size(); i = next++)
            if (ok[i]) ok[i] = art::rasterise(pal, parts, defs[i], sprites[i], errors[i]) ? 1 : 0;
    };
    std::vector<std::thread> helpers;
#ifndef __EMSCRIPTEN__
    unsigned cores = std::thread::hardware_concurrency();
    std::size_t n = std::min<std::size_t>({cores > 1 ? cores - 1 : 0, 7, defs.size() / 8});
    try {
        for (std::size_t t = 0; t < n; ++t) helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started and this one share the rest.
    }
#endif
    work();
    for (std::thread& h : helpers) h.join();
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (!ok[i]) {
            error = std::move(errors[i]);
            return false;
        }
        registry.add(std::move(sprites[i]));
    }
    return true;
}

bool load_sprites(SpriteRegistry& registry, std::string& error) {
    std::string_view palette = embedded_asset("palette.txt");
    if (palette.empty()) {
        error = "palette.txt: missing from the packed assets";
        return false;
    }
    std::vector<EmbeddedFile> files;
    for (const EmbeddedFile& f : embedded_assets())
        if (f.path.starts_with("sprites/") && f.path.ends_with(".txt")) files.push_back(f);
    return load_sprites_from(registry, palette, files, error);
}

std::shared_ptr<const SpriteRegistry> shared_sprites() {
    // A function-local static is initialised once, and other threads wait for it.
    static const std::shared_ptr<const SpriteRegistry> registry = [] {
        auto r = std::make_shared<SpriteRegistry>();
        std::string error;
        if (!load_sprites(*r, error)) {
            std::fprintf(stderr, "broken art: %s\n", error.c_str());
            std::abort();
        }
        return r;
    }();
    return registry;
}

}  // namespace gx

#include "runtime/art/sprite_loader.h"

#include <cstdio>
#include <cstdlib>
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
    for (art::SpriteDef& def : defs) {
        Sprite sprite;
        if (!art::rasterise(pal, parts, def, sprite, error)) return false;
        registry.add(std::move(sprite));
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
            std::fprintf(stderr, "gorlax: broken art: %s\n", error.c_str());
            std::abort();
        }
        return r;
    }();
    return registry;
}

}  // namespace gx

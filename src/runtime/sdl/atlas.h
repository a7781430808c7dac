#pragma once
// The sprite atlas: every distinct frame of every sprite packed onto a few texture pages, the first
// time a sprite is drawn. On a GPU the art goes up at its own pixel size and is scaled as it is
// drawn; the software renderer gets it at world size, since its stretched copies step through
// texels in fixed point and would place block edges a pixel off.
#include <SDL.h>

#include <vector>

#include "runtime/sprites.h"

namespace gx::sdl {

class Atlas {
public:
    struct Slot {
        int page = -1;  // -1: the frame is not in the atlas (empty, or too large)
        SDL_Rect rect{};
        int scale = 1;  // world pixels per texel, each way
        // The row (of texels) from which every row down to the frame's bottom is opaque across
        // its whole width, as the ground and the hills are below their skyline; -1: none.
        int opaque_from = -1;
    };
    struct Page {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
    };
    // A run of the packed cells' top edge.
    struct Span {
        int x, w, y;
    };

    Atlas() = default;
    ~Atlas();
    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;

    bool built() const { return built_; }
    void build(SDL_Renderer* r, const SpriteRegistry& sprites, bool world_size);
    const Slot& slot(int sprite, int frame) const { return slots_[sprite][frame]; }
    const Page& page(int index) const { return pages_[index]; }

private:
    struct Item {
        int sprite, frame, w, h, scale;  // texels
    };
    struct Alias {
        int sprite, frame, of_sprite, of_frame;
    };
    struct Plan {
        int w = 0, h = 0;
        std::vector<Span> sky;  // empty on a page of one oversized frame
    };
    struct Place {
        int page = -1;     // -1: too large for any page
        int x = 0, y = 0;  // the cell; the frame sits inside its one-pixel border
    };
    std::vector<Item> collect(const SpriteRegistry& sprites, bool world_size);
    static std::vector<Plan> pack(const std::vector<Item>& items, int page_w, int page_h, int max_w,
                                  int max_h, std::vector<Place>& places);
    void create_pages(SDL_Renderer* r, const std::vector<Plan>& plans);
    void upload(const std::vector<Item>& items, const SpriteRegistry& sprites);

    bool built_ = false;
    std::vector<Page> pages_;
    std::vector<std::vector<Slot>> slots_;  // [sprite][frame]
    std::vector<Alias> aliases_;            // while building: frames drawn from another's place
};

}  // namespace gx::sdl

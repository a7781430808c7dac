#pragma once
// The sprite atlas: every distinct frame of every sprite packed onto a few texture pages, the first
// time a sprite is drawn. On a GPU the art goes up at its own pixel size and is scaled as it is
// drawn; the software renderer gets it at world size, since its stretched copies step through
// texels in fixed point and would place block edges a pixel off. A list that draws sprites not
// yet up puts them all up together, on pages kept from then on: the title's scenery goes up
// with the title, an enemy's frames when the first of its kind runs in, the game over's panel
// at the first game over, so nothing waits in the driver's memory before it is first shown.
// The few sprites with a great many large frames (the intro's logo, the titles' shine) get
// pages of their own, made when they are first drawn and let go once they are no longer: the
// intro's pages are gone by the title.
#include <SDL.h>

#include <vector>

#include "runtime/sprites.h"

namespace gx::sdl {

class Atlas {
public:
    struct Slot {
        int sheet = 0;  // whose pages it is on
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
    // A sprite whose frames come to more texels than this gets pages of its own.
    static constexpr long long kOwnPages = 1 << 18;

    Atlas() = default;
    ~Atlas();
    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;

    bool built() const { return built_; }
    // Sorts the sprites into those that share pages and those with pages of their own; nothing
    // goes up yet.
    void build(SDL_Renderer* r, const SpriteRegistry& sprites, bool world_size);
    // Where a frame is, its pages made first when they are not up: a sprite's own, or shared
    // ones for it and every sprite this list names that is not up yet.
    const Slot& slot(int sprite, int frame);
    const Page& page(const Slot& slot) const { return sheets_[slot.sheet].pages[slot.page]; }
    // Once a draw, before or after the build: the sprites its list names. Pages of their own
    // that two lists in a row have not named are let go; a sprite that must be put up first
    // lets go of all the list does not name, so the intro's pages are gone before the title's
    // go up.
    void begin_list();
    void named(int sprite);
    // Sets of shared pages made so far, for tests.
    int shared_sheets() const;
    // Sprites that have their own pages up, for tests.
    int sheets_up() const;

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
    // Pages shared by the sprites a list first drew, or one sprite's own.
    struct Sheet {
        std::vector<int> sprites;
        std::vector<Page> pages;
        bool own = false;  // let go when no longer drawn
        bool up = false;
        int unnamed = 0;  // lists in a row that did not name it
        bool named = false;
    };
    static constexpr int kNotUp = -1;  // sheet_of_ of a sprite whose shared pages are not made
    void put_up(int sheet);
    int share_pages(int sprite);
    void let_go(int sheet);
    std::vector<Item> collect(const std::vector<int>& sprite_ids, int sheet);
    static std::vector<Plan> pack(const std::vector<Item>& items, int page_w, int page_h, int max_w,
                                  int max_h, std::vector<Place>& places);
    void create_pages(Sheet& sheet, const std::vector<Plan>& plans);
    void upload(Sheet& sheet, const std::vector<Item>& items);

    bool built_ = false;
    SDL_Renderer* r_ = nullptr;
    const SpriteRegistry* sprites_ = nullptr;
    bool world_size_ = false;
    std::vector<Sheet> sheets_;
    std::vector<int> sheet_of_;             // by sprite
    std::vector<int> named_not_up_;         // this list's sprites whose shared pages are not made
    std::vector<std::vector<Slot>> slots_;  // [sprite][frame]
    std::vector<Alias> aliases_;            // while building: frames drawn from another's place
};

}  // namespace gx::sdl

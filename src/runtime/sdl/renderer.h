#pragma once
// Turns a draw list into pixels through an SDL_Renderer: the port letterboxed into the output,
// world commands through the view, sprites from an atlas packed on first use, text rasterised at
// the size it appears on screen. The window and the headless canvas share this code.
#include <cstddef>
#include <memory>
#include <string_view>

#include "runtime/draw_list.h"
#include "runtime/sdl/view.h"
#include "runtime/sprites.h"

struct SDL_Renderer;

namespace gx::sdl {

// Text layout, in unscaled font pixels: lines are this far apart, whatever the size drawn.
inline constexpr double kLinePitch = kFontPixelSize * 1.25;

class Renderer {
public:
    // `renderer` stays owned by the caller and must outlive this.
    Renderer(SDL_Renderer* renderer, std::shared_ptr<const SpriteRegistry> sprites);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Clears the output to black and draws the whole list into it.
    void draw(const DrawList& list, int out_w, int out_h);
    // The world at its own pixels, scaled to the output in whole blocks and smoothed only by
    // the last fraction (see plan_crisp). Off by default: screenshots are drawn at the port's
    // own size.
    void set_crisp_scaling(bool on);
    // Keeps the commands at the start of a list that stay the same from frame to frame (under
    // the same view) as pixels, and copies them in instead of drawing them again; and, in the
    // target of crisp scaling, keeps the last frame's picture, drawing again only where the next
    // one differs: the same picture for less work while the camera rests. Off by default.
    void set_keep_still(bool on);
    // The output still holds what the last draw put there when the next begins (the window
    // found its driver keeps presented pictures): where only places of the world's picture
    // changed, only those are copied to the output. Off by default.
    void set_output_kept(bool kept);
    // Whether the last draw copied only the changed places to the output.
    bool last_partial() const;
    // What was kept of earlier frames is lost (the driver reset its targets): the next frame
    // is drawn whole.
    void forget_kept();
    // Leaves out what a later opaque picture covers (the sky behind the hills): the same
    // pixels for less. On by default; off draws every command whole, to compare.
    void set_skip_hidden(bool on);
    // How many commands of the last list drawn were cut short, or left out, for being hidden.
    std::size_t last_hidden() const;
    // How many commands of the last list drawn came in as kept pixels, and in how many patches
    // things moving among them were drawn over those.
    std::size_t last_still() const;
    std::size_t last_patches() const;
    // How many sprites have atlas pages of their own up (the intro's logo while it shows), and
    // how many sets of shared pages the lists drawn so far put up.
    int own_pages_up() const;
    int shared_pages() const;
    // The texture the world's picture is drawn into, in pixels (0 x 0: none yet).
    int picture_w() const;
    int picture_h() const;
    // The fit of the last draw (zero-sized before the first).
    const PortFit& last_fit() const;

    // The block a text makes, in unscaled font pixels, laid out as draw() lays it out: `wrap`
    // as in TextCmd. Zero when the font is missing.
    void measure_text(std::string_view text, double wrap, double& w, double& h);
    // False when the embedded font could not be opened: texts are then skipped.
    bool has_font() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace gx::sdl

#pragma once
// The leaderboard's screens as the window draws them over the paused game, in port pixels: the
// name entry of a first sign-in and the board (the top 10 of all time and of the last 7 days,
// and the player's own best and rank). Shaped for any port from the smallest window to a
// phone's, in the game's font and colours.
#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/draw_list.h"
#include "runtime/host/board_screens.h"

namespace gx::sdl {

class Renderer;

// The name being typed: only the characters a name may hold, at most 16 of them.
class NameField {
public:
    void clear() { text_.clear(); }
    void type(std::string_view chars);
    void backspace();
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The scale of the screens on a port: 1 on the desktop's design port, less on a smaller one.
double board_scale(double port_w, double port_h);

void add_name_entry_overlay(DrawList& list, const NameEntryView& entry, const NameField& field,
                            bool caret_visible, Renderer& renderer);
// `host_field`: the page shows a field of its own over this (the browser's name entry), so
// only the dimmed game is drawn.
void add_name_entry_backdrop(DrawList& list);
void add_board_overlay(DrawList& list, const BoardView& board);

}  // namespace gx::sdl

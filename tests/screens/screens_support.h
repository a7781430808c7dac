#pragma once
// Small helpers shared by the title, options and tips tests.
#include <optional>
#include <string>

#include "runtime/game.h"
#include "support/harness.h"

namespace gx::test {

// The last text command of this frame with the given text, if it was drawn.
inline std::optional<TextCmd> drawn_text(const Game& g, const std::string& text) {
    std::optional<TextCmd> found;
    for (const auto& c : g.draw_list().cmds)
        if (const auto* t = std::get_if<TextCmd>(&c); t && t->text == text) found = *t;
    return found;
}

inline std::optional<SpriteCmd> drawn_sprite(const Game& g, const char* name) {
    int id = g.sprite_id(name);
    for (const auto& c : g.draw_list().cmds)
        if (const auto* s = std::get_if<SpriteCmd>(&c); s && s->sprite == id) return *s;
    return std::nullopt;
}

// Presses the middle of the entity's mask, where a finger would land.
inline void press_on(Harness& h, const Entity& e) {
    double x1, y1, x2, y2;
    ASSERT_TRUE(h.game().bbox(e, e.x, e.y, x1, y1, x2, y2));
    h.press((x1 + x2) / 2, (y1 + y2) / 2);
}

// A press in the open sky above the fighter: on none of the options controls.
inline void press_elsewhere(Harness& h) {
    const ViewRect& v = h.game().view();
    h.press(v.x + v.w / 2, v.y + v.h * 0.15);
}

}  // namespace gx::test

#pragma once
// Text as the screens draw it: centred, at a scale, in a colour and opacity; and the shadowed
// text several screens draw, a black copy under the text.
#include <string>

#include "runtime/game.h"

namespace gx {

TextCmd screen_text(std::string s, double x, double y, double scale, Rgb colour = kWhite,
                    double alpha = 1, double wrap = -1);

inline void draw_screen_text(Game& g, std::string s, double x, double y, double scale,
                             Rgb colour = kWhite, double alpha = 1, double wrap = -1) {
    g.draw_text(screen_text(std::move(s), x, y, scale, colour, alpha, wrap));
}

// Whether a shadowed text leaves out a copy whose opacity is 0 or less (it would show nothing).
enum class Unseen { draw, skip };

// `text` over its black shadow at (`shadow_x`, `shadow_y`) with opacity `shadow_alpha`: the
// shadow first, then the text.
void draw_shadowed_text(Game& g, const TextCmd& text, double shadow_x, double shadow_y,
                        double shadow_alpha, Unseen unseen = Unseen::draw);

}  // namespace gx

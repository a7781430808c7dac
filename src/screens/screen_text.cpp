/*
 * Each text becomes a TextCmd handed to the game's draw_text; a shadowed one goes out twice, black
 * copy first, so the text covers its shadow.
 */
#include "screens/screen_text.h"

namespace gx {

TextCmd screen_text(std::string s, double x, double y, double scale, Rgb colour, double alpha,
                    double wrap) {
    TextCmd t;
    t.text = std::move(s);
    t.x = x;
    t.y = y;
    t.xscale = t.yscale = scale;
    t.colour = colour;
    t.alpha = alpha;
    t.wrap = wrap;
    return t;
}

void draw_shadowed_text(Game& g, const TextCmd& text, double shadow_x, double shadow_y,
                        double shadow_alpha, Unseen unseen) {
    TextCmd shadow = text;
    shadow.x = shadow_x;
    shadow.y = shadow_y;
    shadow.colour = kBlack;
    shadow.alpha = shadow_alpha;
    const bool skip = unseen == Unseen::skip;
    // Each copy is judged by its own opacity, so a faint text can show without a shadow.
    if (!skip || shadow.alpha > 0) g.draw_text(std::move(shadow));
    if (!skip || text.alpha > 0) g.draw_text(text);
}

}  // namespace gx

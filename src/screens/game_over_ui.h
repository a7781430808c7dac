#pragma once
// One item of the game-over panel: title, frame, score and best, the two share icons, the
// leaderboard icon and the restart button. Each slides up a little and fades in on its own.
#include <string>
#include <string_view>

#include "runtime/game.h"

namespace gx {

class O_Game_Over_UI : public Entity {
public:
    GX_KIND(O_Game_Over_UI, 23);
    static constexpr bool kOverlay = true;  // over the world at its depth

    double item = 0;                   // 0 title, 1 frame, 2 scores, 3-5 icons, 6 restart
    double y_move = 9;                 // upward step of this frame, px; shrinks, never snaps to 0
    double deceleration_ratio = 0.85;  // applied to y_move every drawn frame
    double opacity = 0.1;
    double opacity_fade = 1.4;                 // applied to opacity every drawn frame, up to 1
    double timer = 0;                          // frames drawn
    double timer_add_banner = 0;               // frames lived; the banner is asked for on the fifth
    double timer_blink = 0, blink_speed = 20;  // the score value's orange / white blink
    Rgb color_1{230, 160, 70};                 // labels and values
    Rgb color_2{255, 255, 255};                // the score's second blink colour

    void on_create(Game& g) override;
    void on_step(Game& g) override;
    void on_end_step(Game& g) override;
    void on_draw(Game& g) override;
    void trace_fields(FieldSink& out) const override;

private:
    void draw_item(Game& g);
    void take_press(Game& g);
};

// A query value percent-encoded: letters, digits and - . _ ~ stay, everything else (a space
// too) becomes %XX of its UTF-8 bytes.
std::string url_encode(std::string_view text);
// The addresses the share icons open.
std::string twitter_share_url(double score);
std::string facebook_share_url();
// The leaderboard icon: sign in, and show the boards if the service is already available.
void show_leaderboards(Game& g);

}  // namespace gx

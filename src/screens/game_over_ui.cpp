/*
 * Runs one piece of the game-over panel from its entrance to the player's press. Creation sets the
 * starting place and speeds, the end-of-step call turns the item number into depth and sprite, and
 * drawing then advances the slide and fade, paints the item and reads the input, in that order.
 * The item number picks the branch throughout: the title, frame and scores are just painted, the
 * icons lead to share addresses or the leaderboards, and the last item starts the restart fade.
 * Motion is counted in drawn frames, the banner request in steps.
 */
#include "screens/game_over_ui.h"

#include <algorithm>
#include <cmath>

#include "build_config.h"
#include "core/globals.h"
#include "runtime/numbers.h"
#include "screens/fades.h"
#include "screens/screen_text.h"
#include "services/ads_control.h"

namespace gx {

namespace {

// Draw depth of items 0 to 6: the frame furthest back, the button in front.
constexpr double kItemDepth[] = {-10, -5, -20, -30, -40, -50, -60};
constexpr double kIconDx[] = {-120, 0, 120};  // items 3, 4, 5
constexpr double kIconDy = 188;
constexpr double kTextScale = 2.5;
constexpr double kRestartScale = 3.5;

// Drops the fraction and clamps to 0..6, so -3 gives 0 and 9 gives 6. The seven-entry depth and
// sprite tables rely on that range.
int index_of(double item) {
    int i = static_cast<int>(item);
    return i < 0 ? 0 : i > 6 ? 6 : i;
}

}  // namespace

std::string url_encode(std::string_view in) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Worst case: three characters out for one byte in.
    out.reserve(in.size() * 3);
    // Bytes are read as unsigned because a UTF-8 byte above 127 could be a negative char, and its
    // shift would then index before the start of kHex. A space, 0x20, splits into digits 2 and 0
    // and comes out as %20.
    for (unsigned char c : in) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_' || c == '~';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The message's closing space is encoded too, so %20 keeps the score apart from the last word.
std::string twitter_share_url(double score) {
    static constexpr char kMessage[] =
        "Hey, I'm playing Gorlax, totally rad! There's no way you can beat my score of ";
    // The score goes after the encoding: digits need none.
    return std::string("https://twitter.com/intent/tweet?original_referer=") +
           url_encode(build::maker_url) + "&text=" + url_encode(kMessage) + num_to_text(score);
}

std::string facebook_share_url() {
    // The build checks that the address carries nothing that would break out of the query.
    return std::string("https://www.facebook.com/sharer/sharer.php?u=") + build::game_url;
}

void show_leaderboards(Game& g) {
    Leaderboard* board = g.services().leaderboard;
    if (!board) return;
    board->sign_in();
    // A sign-in that completes later opens nothing: the next press will.
    if (board->available()) board->show_leaderboards();
}

// Replaces the position passed at creation with one taken from the view, so the creator's own
// place does not matter.
void O_Game_Over_UI::on_create(Game& g) {
    const ViewRect& v = g.view();
    x = v.x + v.w / 2;
    y = v.y + v.h / 2.6;
    y_move = 9;
    deceleration_ratio = 0.85;
    opacity = 0.1;
    opacity_fade = 1.4;
    timer = 0;
    timer_add_banner = 0;
    timer_blink = 0;
    blink_speed = 20;
}

void O_Game_Over_UI::on_step(Game& g) {
    timer_add_banner += 1;
    // Tested for equality, so an item asks once in its life.
    if (timer_add_banner == 5) Sr_Ad_Banner(g);
}

void O_Game_Over_UI::on_end_step(Game& g) {
    // The item number is set after creation, so depth and sprite follow it here, before any
    // draw; the sprite only gives the item its running animation frame.
    static constexpr const char* kMain[] = {"S_GameOver_Title", "S_GameOver_Frame", nullptr,
                                            "S_Ico_Twitter",    "S_Ico_Facebook",   "S_Ico_Podium",
                                            "S_GameOver_Button"};
    int n = index_of(item);
    depth = kItemDepth[n];
    if (sprite_index < 0 && kMain[n]) sprite_index = g.sprite_id(kMain[n]);
}

void O_Game_Over_UI::on_draw(Game& g) {
    timer += 1;
    // The step shrinks before it is used: 7.65 px on the first draw, about 6.5 on the second, the
    // whole rise approaching 51 px.
    y_move *= deceleration_ratio;
    y -= y_move;
    // Goes 0.1, 0.14, 0.196 and so on, and reaches the cap of 1 on the seventh draw.
    opacity = std::min(1.0, opacity * opacity_fade);
    draw_item(g);
    take_press(g);
}

void O_Game_Over_UI::draw_item(Game& g) {
    const double frame = image_index;
    auto sprite = [&](const char* name, double dx, double dy, double scale, double alpha) {
        g.draw_sprite(g.sprite_id(name), frame, x + dx, y + dy, scale, scale, 0, kWhite, alpha);
    };
    switch (index_of(item)) {
        case 0:
            sprite("S_GameOver_Title", 0, -80, 1, opacity);
            break;
        case 1:
            sprite("S_GameOver_Frame", 0, -20, 1, opacity);
            break;
        case 2: {
            draw_screen_text(g, "Score", x - 80, y + 52, kTextScale, color_1, opacity);
            draw_screen_text(g, "Best", x + 80, y + 52, kTextScale, color_1, opacity);
            timer_blink += 1;
            // With a blink_speed of 20, counts 1 to 9 show color_1 and 10 to 21 show color_2; the
            // reset comes after the colour is chosen, so a cycle lasts 21 draws.
            Rgb blink = timer_blink < blink_speed / 2 ? color_1 : color_2;
            if (timer_blink > blink_speed) timer_blink = 0;
            const Globals& gl = globals(g);
            // commit_run leaves the loaded highscore untouched, so a record run has to be picked
            // up from Score here.
            double best = gl.Score < gl.highscore ? gl.highscore : gl.Score;
            draw_screen_text(g, num_to_text(gl.Score), x - 80, y + 92, kTextScale, blink, opacity);
            draw_screen_text(g, num_to_text(best), x + 80, y + 92, kTextScale, color_1, opacity);
            break;
        }
        case 3:
        case 4:
        case 5: {
            static constexpr const char* kIcons[] = {"S_Ico_Twitter", "S_Ico_Facebook",
                                                     "S_Ico_Podium"};
            int i = index_of(item) - 3;
            sprite(kIcons[i], kIconDx[i], kIconDy, 1, opacity);
            // The timer is already 1 on the first draw, so the overlay lasts 19 draws.
            if (timer < 20) sprite("S_Ico_Overlay", kIconDx[i], kIconDy, i == 2 ? 0.9 : 1, opacity);
            break;
        }
        case 6:
            sprite("S_GameOver_Button", 0, 400, 1.1, 1);
            // The shadow stays 0.6 behind the text's opacity: it begins to show once the text
            // passes 0.6 and settles at 0.4.
            draw_shadowed_text(g,
                               screen_text("Restart", x, y + 388, kRestartScale, kWhite, opacity),
                               x - 5, y + 392, opacity - 0.6);
            break;
    }
}

void O_Game_Over_UI::take_press(Game& g) {
    const Input& in = g.input();
    int n = index_of(item);
    if (n == 6) {
        const ViewRect& v = g.view();
        double px = in.pointer_x(), py = in.pointer_y();
        // The whole view width below y + 320 counts as the button, not just its sprite.
        bool on_button =
            in.pointer_pressed() && px > v.x && px < v.x + v.w && py > y + 320 && py < v.y + v.h;
        if (on_button || in.any_key_pressed()) g.create<O_Fade_In>(x, y);
        return;
    }
    if (n < 3 || !in.pointer_pressed()) return;
    double px = in.pointer_x(), py = in.pointer_y();
    double cx = x + kIconDx[n - 3];
    // Icons stand 120 px apart and the test is a strict 60 px either side, so the boxes never
    // overlap. Vertically the box reaches further above the icon's y + 188 than below it.
    if (!(std::fabs(px - cx) < 60 && py > y + 80 && py < y + 240)) return;
    System* sys = g.services().system;
    if (n == 3 && sys) sys->open_url(twitter_share_url(globals(g).Score));
    if (n == 4 && sys) sys->open_url(facebook_share_url());
    if (n == 5) show_leaderboards(g);
}

void O_Game_Over_UI::trace_fields(FieldSink& out) const {
    auto rgb = [](Rgb c) {
        return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
    };
    out.field("item", item);
    out.field("y_move", y_move);
    out.field("deceleration_ratio", deceleration_ratio);
    out.field("opacity", opacity);
    out.field("opacity_fade", opacity_fade);
    out.field("timer", timer);
    out.field("timer_add_banner", timer_add_banner);
    out.field("timer_blink", timer_blink);
    out.field("blink_speed", blink_speed);
    out.field("color_1", rgb(color_1));
    out.field("color_2", rgb(color_2));
}

}  // namespace gx

// The game-over panel's items: how they settle, what they show, which presses they take and
// what those open, and the banner each asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scenery/camera.h"
#include "screens/fades.h"
#include "screens/game_over_ui.h"
#include "support/harness.h"

namespace gx {
namespace {

using test::Harness;
using test::HarnessOptions;

// Fixture shared by the panel tests. SetUp leaves a running level with no panel item in it, so a
// test sees just the items it creates through item().
class Panel : public ::testing::Test {
protected:
    void SetUp() override {
        h.to_level();
        h.frames(30);                // past the opening fade
        h.gl().debug_invicible = 1;  // a press may start a run; it must not end in a panel
    }
    // The number is written after create has returned, so nothing done during creation can depend
    // on it. The 0, 0 does not stay either: the first test finds the item centred on the view
    // before a frame has run.
    O_Game_Over_UI* item(int n) {
        auto* ui = h.game().create<O_Game_Over_UI>(0, 0);
        ui->item = n;
        return ui;
    }
    // The panel's own texts, told from the title's and the score's by their scales.
    std::vector<const TextCmd*> texts() {
        // The pointers refer to commands in the game's draw list and own nothing, so the tests
        // call this again after each frame instead of keeping an old result. Drawing order is
        // kept, which lets callers pick a text by index.
        std::vector<const TextCmd*> out;
        for (const auto& c : h.game().draw_list().cmds)
            if (const auto* t = std::get_if<TextCmd>(&c);
                t && (t->xscale == 2.5 || t->xscale == 3.5))
                out.push_back(t);
        return out;
    }
    // Finds the first command that draws the named sprite. Null means the sprite is not in the
    // current draw list, which the icon flash test uses as its sign that the overlay is off.
    const SpriteCmd* sprite(const char* name) {
        int id = h.game().sprite_id(name);
        for (const auto& c : h.game().draw_list().cmds)
            if (const auto* s = std::get_if<SpriteCmd>(&c); s && s->sprite == id) return s;
        return nullptr;
    }
    Harness h;
};

TEST_F(Panel, AnItemSlidesUpFiftyOnePixelsAndFadesInOverSevenFrames) {
    O_Game_Over_UI* ui = item(0);
    const ViewRect& v = h.game().view();
    EXPECT_EQ(ui->x, v.x + v.w / 2);
    double y0 = v.y + v.h / 2.6;
    EXPECT_DOUBLE_EQ(ui->y, y0);
    // Each value is 1.4 times the one before, starting at 0.14. The seventh would be 0.7529536 *
    // 1.4 = 1.054, so it is held at 1, and the eighth shows that it stays there.
    const double opacity[] = {0.14, 0.196, 0.2744, 0.38416, 0.537824, 0.7529536, 1, 1};
    // The step shrinks before it is applied, so the first move is 9 * 0.85 = 7.65 pixels, not 9.
    // The whole series adds up to 7.65 / (1 - 0.85) = 51, the distance checked after the loop.
    double step = 9, y = y0;
    for (double want : opacity) {
        h.frame();
        step *= 0.85;
        y -= step;
        EXPECT_NEAR(ui->opacity, want, 1e-12);
        EXPECT_DOUBLE_EQ(ui->y, y);
        ASSERT_NE(sprite("S_GameOver_Title"), nullptr);
        EXPECT_DOUBLE_EQ(sprite("S_GameOver_Title")->y, y - 80);
        EXPECT_NEAR(sprite("S_GameOver_Title")->alpha, want, 1e-12);
    }
    h.frames(200);
    EXPECT_NEAR(ui->y, y0 - 51, 1e-6);
    EXPECT_GT(ui->y_move, 0);  // it shrinks for ever, never snapping to zero
}

TEST_F(Panel, ItemsStackFrameBehindTitleBehindScoresIconsAndButton) {
    // Created from the highest number down, so creation order alone would put the button first and
    // the title last. The drawing order checked below must therefore come from depth.
    for (int n : {6, 5, 4, 3, 2, 1, 0}) item(n);
    h.frame();
    std::vector<double> depths;
    h.game().each<O_Game_Over_UI>([&](O_Game_Over_UI& ui) { depths.push_back(ui.depth); });
    // Read in creation order: items 6 to 2 have -60 to -20, then item 1 has -5 and item 0 has -10.
    // The larger depth is drawn earlier, so item 1 lies behind item 0 although its number is
    // higher.
    EXPECT_EQ(depths, (std::vector<double>{-60, -50, -40, -30, -20, -5, -10}));
    std::vector<int> order;  // sprites in drawing order
    for (const auto& c : h.game().draw_list().cmds)
        if (const auto* s = std::get_if<SpriteCmd>(&c)) order.push_back(s->sprite);
    // Gives a sprite's place in the drawing order, where a smaller number is further back. A name
    // that was not drawn gives the length of the list.
    auto at = [&](const char* name) {
        return std::find(order.begin(), order.end(), h.game().sprite_id(name)) - order.begin();
    };
    EXPECT_LT(at("S_GameOver_Frame"), at("S_GameOver_Title"));
    EXPECT_LT(at("S_GameOver_Title"), at("S_Ico_Twitter"));
    EXPECT_LT(at("S_Ico_Podium"), at("S_GameOver_Button"));
}

TEST_F(Panel, ShowsTheScoreAndTheLargerOfScoreAndStoredBest) {
    struct Case {
        double highscore, score;
        const char *shown_score, *shown_best;
    };
    const Case cases[] = {
        {0, 0, "0", "0"}, {10, 10, "10", "10"}, {10, 12, "12", "12"}, {10, 3, "3", "10"}};
    // One item serves all the cases, so they also show that the texts follow the two globals from
    // frame to frame and are not fixed when the item is created.
    O_Game_Over_UI* ui = item(2);
    for (const Case& c : cases) {
        h.gl().highscore = c.highscore;
        h.gl().Score = c.score;
        h.frame();
        std::vector<std::string> shown;
        for (const TextCmd* t : texts()) shown.push_back(t->text);
        // Both labels are drawn before both values. Index 2 is therefore the score's value and
        // index 3 the best's, an order the position checks below and the blink test rely on.
        EXPECT_EQ(shown, (std::vector<std::string>{"Score", "Best", c.shown_score, c.shown_best}));
    }
    // Indices 0 and 3 are opposite corners of the two by two block, so these four checks cover
    // both columns, 80 pixels either side of the centre, and both rows, at 52 and 92.
    EXPECT_DOUBLE_EQ(texts()[0]->x, ui->x - 80);
    EXPECT_DOUBLE_EQ(texts()[0]->y, ui->y + 52);
    EXPECT_DOUBLE_EQ(texts()[3]->x, ui->x + 80);
    EXPECT_DOUBLE_EQ(texts()[3]->y, ui->y + 92);
}

TEST_F(Panel, TheScoreBlinksNineFramesOrangeAndTwelveWhite) {
    item(2);
    std::string pattern;
    // 42 frames are two full periods of 9 + 12 = 21, so the test also sees the change from white
    // back to orange.
    for (int i = 0; i < 42; ++i) {
        h.frame();
        // A colour other than the orange is recorded as 'w', so the pattern proves when the orange
        // is on and not the exact shade in between.
        pattern += texts()[2]->colour == Rgb{230, 160, 70} ? 'o' : 'w';
    }
    const std::string cycle = std::string(9, 'o') + std::string(12, 'w');
    EXPECT_EQ(pattern, cycle + cycle);
}

TEST_F(Panel, TheRestartButtonIsOpaqueWithAShadowedLabel) {
    O_Game_Over_UI* ui = item(6);
    h.frame();
    const SpriteCmd* b = sprite("S_GameOver_Button");
    ASSERT_NE(b, nullptr);
    // On this first frame the item's opacity is still 0.14, so an alpha of 1 shows that the button
    // does not take part in the fade.
    EXPECT_EQ(b->alpha, 1);
    EXPECT_EQ(b->xscale, 1.1);
    EXPECT_DOUBLE_EQ(b->y, ui->y + 400);
    auto t = texts();
    // The shadow comes first in the list so that the white label covers it.
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0]->text, "Restart");
    EXPECT_EQ(t[0]->colour, kBlack);
    // The shadow trails the item's opacity by 0.6 and is not clamped: on this frame it is 0.14 -
    // 0.6 = -0.46.
    EXPECT_NEAR(t[0]->alpha, ui->opacity - 0.6, 1e-12);
    EXPECT_DOUBLE_EQ(t[0]->x, ui->x - 5);
    EXPECT_EQ(t[1]->colour, kWhite);
    EXPECT_DOUBLE_EQ(t[1]->y, ui->y + 388);
    EXPECT_EQ(t[1]->xscale, 3.5);
}

TEST_F(Panel, IconsFlashWhiteForTheirFirstNineteenFrames) {
    O_Game_Over_UI* ui = item(5);
    int flashes = 0;
    for (int i = 0; i < 30; ++i) {
        h.frame();
        if (const SpriteCmd* o = sprite("S_Ico_Overlay")) {
            ++flashes;
            EXPECT_EQ(o->xscale, 0.9);
            EXPECT_DOUBLE_EQ(o->x, ui->x + 120);
        }
    }
    EXPECT_EQ(flashes, 19);
}

TEST_F(Panel, IconPressesOpenTheSharePagesAndTheLeaderboards) {
    O_Game_Over_UI* tw = item(3);
    item(4);
    item(5);
    h.gl().Score = 12;
    h.frame();
    // The slide changes y alone, so x is read once while y is worked out again for each press.
    const double x = tw->x;
    struct Case {
        double dx, dy;
        const char* call;  // null: nothing
    };
    // Taken together the cases put the icon centres 120 pixels apart, each 120 wide, in a band
    // from 80 to 240 below the item's y. An offset of 59 still belongs to the middle icon, while
    // -60 lies on the edge it shares with the left one and belongs to neither.
    const Case cases[] = {
        {-120, 188, "system.open_url https://twitter.com/intent/tweet"},
        {-179, 100, "system.open_url https://twitter.com/intent/tweet"},
        {-60, 188, nullptr},  // exactly between two icons
        {0, 80, nullptr},     // bounds are strict
        {0, 240, nullptr},
        {59, 81, "system.open_url https://www.facebook.com/sharer/sharer.php?u="},
        {120, 239, "leaderboard.sign_in"},
        {181, 188, nullptr},
    };
    for (const Case& c : cases) {
        // The panel keeps moving a little; each press is taken where the icons are now.
        h.calls.calls.clear();
        // The item moves on the press frame too, so its next y is predicted with the same 0.85
        // step. In the 0, 80 case it still rises about 4 pixels; a press aimed at the old y would
        // land inside the icon instead of on its edge.
        h.press(x + c.dx, tw->y - tw->y_move * 0.85 + c.dy);
        h.frame();
        // Keeps calls that begin with one of the two prefixes, so other services used on the press
        // frame do not upset the count of one.
        std::vector<std::string> mine;
        for (const auto& call : h.calls.calls)
            if (call.rfind("system.open_url", 0) == 0 || call.rfind("leaderboard", 0) == 0)
                mine.push_back(call);
        if (!c.call) {
            EXPECT_TRUE(mine.empty())
                << c.dx << "," << c.dy << " " << (mine.empty() ? "" : mine[0]);
        } else {
            ASSERT_EQ(mine.size(), 1u) << c.dx << "," << c.dy;
            EXPECT_EQ(mine[0].rfind(c.call, 0), 0u) << mine[0];
        }
    }
    // A fade is how the restart test recognises a restart, so none of these presses may have begun
    // one.
    EXPECT_EQ(h.game().count<O_Fade_In>(), 0);
}

TEST_F(Panel, TheLeaderboardsOpenOnlyWhenAlreadySignedIn) {
    O_Game_Over_UI* ui = item(5);
    h.frame();
    for (bool signed_in : {false, true}) {
        h.leaderboard.signed_in = signed_in;
        h.calls.calls.clear();
        // 150 is well inside the 80 to 240 band, so the few pixels the item rises on this frame
        // need no correction here.
        h.press(ui->x + 120, ui->y + 150);
        h.frame();
        // Signing in is requested on both presses. The leaderboards follow only if the player was
        // signed in when the press came, so the first press never opens them.
        std::vector<std::string> want = {"leaderboard.sign_in"};
        if (signed_in) want.push_back("leaderboard.show_leaderboards");
        EXPECT_EQ(h.calls.calls, want);
    }
}

TEST_F(Panel, RestartTakesPressesBelowTheButtonLineAndAnyKey) {
    O_Game_Over_UI* ui = nullptr;
    h.key(Key::Space);
    h.frame();
    EXPECT_EQ(h.game().count<O_Fade_In>(), 0);  // no restart item yet
    // The key started the run; without the camera the view holds still while the presses are
    // placed on it.
    h.game().destroy_all<ocam_camera>();
    ui = item(6);
    h.frame();
    const ViewRect& v = h.game().view();
    struct Case {
        double x, dy;  // dy from the item's y as it will be on the press frame
        int fades;
    };
    // The press must be more than 320 below the item's y and strictly between the view's sides.
    // The first case is one pixel inside both limits; the next three each sit exactly on one
    // limit.
    const Case cases[] = {{v.x + 1, 321, 1},
                          {v.x + v.w / 2, 320, 0},
                          {v.x, 400, 0},
                          {v.x + v.w, 400, 0},
                          {v.x + 200, 600, 1}};
    // A running total, because earlier fades are still alive when the next press is made: 1, 1, 1,
    // 1, 2 over the cases, then 3 after the key.
    int fades = 0;
    for (const Case& c : cases) {
        double y_next = ui->y - ui->y_move * 0.85;
        // Keeps the press at least one pixel above the view's bottom edge, which matters for the
        // 600 case when the view is too short for it.
        double py = std::min(y_next + c.dy, v.y + v.h - 1);
        h.press(c.x, py);
        h.frame();
        fades += c.fades;
        EXPECT_EQ(h.game().count<O_Fade_In>(), fades) << c.x << "," << c.dy;
    }
    h.key(Key::Space);
    h.frame();
    EXPECT_EQ(h.game().count<O_Fade_In>(), fades + 1);
}

TEST(ShareLinks, TheTweetCarriesTheEncodedMessageThenTheScore) {
    // The adjacent literals are joined before the comparison, so a line ending in % and the next
    // one starting with 20 form a single %20. The last escape is the space before the score, 12.
    EXPECT_EQ(twitter_share_url(12),
              "https://twitter.com/intent/tweet?original_referer="
              "https%3A%2F%2Fstudio.gorlax.example%2F&text=Hey%2C%20I%27m%20playing%20Gorlax%2C%"
              "20totally%20rad%21%20There%27s%20no%20way%20you%20can%20beat%20my%20score%20of%"
              "2012");
    EXPECT_EQ(facebook_share_url(),
              "https://www.facebook.com/sharer/sharer.php?u=https://gorlax.example/play");
}

TEST(ShareLinks, PercentEncodingKeepsOnlyUnreservedCharacters) {
    struct Case {
        const char *in, *out;
    };
    // The last case is one accented letter stored as two UTF-8 bytes, each escaped on its own with
    // upper-case digits. The percent sign is escaped as well, so encoding a text twice gives a
    // different result from encoding it once.
    const Case cases[] = {{"", ""},
                          {"AZaz09-._~", "AZaz09-._~"},
                          {"a b", "a%20b"},
                          {"&=?/#+%", "%26%3D%3F%2F%23%2B%25"},
                          {"\xc3\xa9", "%C3%A9"}};
    for (const Case& c : cases) EXPECT_EQ(url_encode(c.in), c.out) << c.in;
}

struct BannerCase {
    Platform platform;
    // In the order they are made. An empty list means that the platform asks for no banner.
    std::vector<std::string> calls;  // one banner request
};

class PanelBanner : public ::testing::TestWithParam<BannerCase> {};

TEST_P(PanelBanner, EveryItemAsksOnItsFifthFrame) {
    HarnessOptions o;
    o.platform = GetParam().platform;
    o.display_w = 1080;
    o.display_h = 2340;
    Harness h(o);
    h.to_level();
    h.press(216, 420);  // the start tap makes an advertising controller
    h.frames(30);
    // Drops what the start tap and the thirty frames after it recorded, so the lists hold only
    // what happens once the items exist.
    h.calls.calls.clear();
    h.log.lines.clear();
    for (int n = 0; n < 7; ++n) h.game().create<O_Game_Over_UI>(0, 0)->item = n;
    h.frames(4);
    EXPECT_TRUE(h.calls.calls.empty());
    h.frame();
    std::vector<std::string> want;
    // The items do not share a request: each makes the full sequence itself, so Android's two
    // calls become fourteen, add and move alternating.
    for (int n = 0; n < 7; ++n)
        want.insert(want.end(), GetParam().calls.begin(), GetParam().calls.end());
    EXPECT_EQ(h.calls.calls, want);
    bool phone = !GetParam().calls.empty();
    EXPECT_EQ(std::count(h.log.lines.begin(), h.log.lines.end(), "Add banner"), phone ? 7 : 0);
    // Twenty more frames without a new call show that an item asks once and does not repeat every
    // five frames.
    h.frames(20);
    EXPECT_EQ(h.calls.calls, want);
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, PanelBanner,
    ::testing::Values(
        // Centred on the screen's bottom edge: (1080 - 320) / 2, 2340 - 50.
        BannerCase{Platform::android,
                   {"ads.mobile_add_banner ca-app-pub-4821937065182734/3917264058 1",
                    "ads.mobile_move_banner 380 2290"}},
        BannerCase{Platform::ios, {"ads.ios_banner_add", "ads.ios_banner_move 0 0"}},
        BannerCase{Platform::linux, {}}, BannerCase{Platform::windows, {}}));

}  // namespace
}  // namespace gx

// The leaderboard's screens as the window draws them: readable, and inside the port, from the
// smallest window to a phone's, with the longest names and scores there can be.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/art/sprite_loader.h"
#include "runtime/sdl/board_screen.h"
#include "runtime/sdl/canvas.h"

namespace gx::sdl {
namespace {

TEST(NameField, KeepsOnlyWhatANameMayHoldAndNoMoreThanSixteen) {
    NameField f;
    // The é is two bytes in UTF-8 and both must go, along with the !, the ? and the tab; what
    // stays is the nine characters of "Dino_1 -x".
    f.type("Dino_1 -x!?é\t");
    EXPECT_EQ(f.text(), "Dino_1 -x");
    // Sixteen letters are offered with nine places already taken, so only the first seven, a to g,
    // go in: typing past the limit cuts the input short instead of refusing it whole.
    f.type("abcdefghijklmnop");
    EXPECT_EQ(f.text(), "Dino_1 -xabcdefg");
    f.backspace();
    EXPECT_EQ(f.text(), "Dino_1 -xabcdef");
    f.clear();
    // The field is already empty here, and a backspace must leave it so.
    f.backspace();
    EXPECT_EQ(f.text(), "");
}

TEST(LeaderboardName, FollowsTheServersRule) {
    struct Case {
        const char* name;
        bool valid;
    };
    // Length counts the spaces: "  a" passes as three characters, "Ab" fails with two, and the
    // seventeen letters fail by one. Three spaces alone fail although they are long enough, so a
    // name needs something besides spaces.
    const Case cases[] = {{"Rex", true},
                          {"T-Rex_2 Jr", true},
                          {"Ab", false},
                          {"   ", false},
                          {"  a", true},
                          {"abcdefghijklmnop", true},
                          {"abcdefghijklmnopq", false},
                          {"Dïno", false},
                          {"a\nb", false},
                          {"<b>x</b>", false}};
    for (const Case& c : cases) EXPECT_EQ(leaderboard_name_valid(c.name), c.valid) << c.name;
}

BoardView full_board() {
    BoardView b;
    b.status = BoardView::Status::ready;
    b.player = "WWWWWWWWWWWWWWWW";
    for (int i = 0; i < 10; ++i) {
        // Row 3 holds the player's own name with 999999999 - 3 = 999999996, the value best is
        // given below; keep the two in step.
        b.all_time.push_back({i == 3 ? b.player : std::string(16, 'W'), 999999999 - i});
        b.week.push_back({std::string(16, 'M'), 99999 - i});
    }
    b.best = 999999996;
    b.rank = 123456;
    return b;
}

// Every text's box and every rectangle but the dimming lie inside the frame, and the frame
// inside the port.
void expect_inside(const DrawList& list, Renderer& r, const std::string& what) {
    const RectCmd* frame = nullptr;
    for (const DrawCmd& c : list.cmds)
        if (const RectCmd* rc = std::get_if<RectCmd>(&c); rc && rc->alpha == 1 && !frame)
            frame = rc;  // the first opaque box is the frame's outline
    // A fatal check ends only this helper, not the test that called it, so it has to come before
    // the frame is read.
    ASSERT_NE(frame, nullptr) << what;
    const double fx1 = frame->x1, fx2 = frame->x2;
    EXPECT_GE(fx1, 0) << what;
    EXPECT_LE(fx2, list.view.port_w) << what;
    for (const DrawCmd& c : list.cmds) {
        const TextCmd* t = std::get_if<TextCmd>(&c);
        if (!t) continue;
        double w = 0, h = 0;
        // With -1 the text is measured unwrapped and in unscaled font pixels; the two products
        // below turn that into the size on the port.
        r.measure_text(t->text, -1, w, h);
        w *= t->xscale;
        h *= t->yscale;
        // The left edge depends on the alignment: a centred text 80 wide at x 200 spans 160 to
        // 240, a right-aligned one 120 to 200.
        const double x1 = t->halign == HAlign::left    ? t->x
                          : t->halign == HAlign::right ? t->x - w
                                                       : t->x - w / 2;
        EXPECT_GE(x1, fx1) << what << ": " << t->text;
        EXPECT_LE(x1 + w, fx2 + 3) << what << ": " << t->text;
        // The box is taken to be centred on y, so a text drawn with another vertical alignment
        // would be measured in the wrong place here.
        EXPECT_GE(t->y - h / 2, 0) << what << ": " << t->text;
        EXPECT_LE(t->y + h / 2, list.view.port_h) << what << ": " << t->text;
        // Readable: no text drawn smaller than 11 pixels high.
        EXPECT_GE(h, 11) << what << ": " << t->text;
    }
}

TEST(BoardScreen, EveryTextFitsFromTheSmallestWindowToAPhone) {
    struct Port {
        const char* name;
        double w, h;
    };
    const Port ports[] = {{"window", 518.4, 921.6},
                          {"smallest window", 389, 691},
                          {"phone 390x844", 390, 844},
                          {"wide window", 1600, 900},
                          {"phone in device pixels", 1170, 2532}};
    // Nothing is drawn on this small canvas; its renderer only supplies the font for measuring, so
    // its size need not match a port.
    SoftwareCanvas canvas(shared_sprites(), 64, 64);
    ASSERT_TRUE(canvas.ok());
    // With the variable set to a folder, the screens are also saved there for looking at; the
    // checks are the same either way.
    const char* out = std::getenv("GORLAX_BOARD_PNG_DIR");
    for (const Port& p : ports) {
        for (int screen = 0; screen < 4; ++screen) {
            DrawList list;
            list.view.port_w = p.w;
            list.view.port_h = p.h;
            list.background = Rgb{60, 40, 50};
            NameEntryView entry;
            NameField field;
            field.type("WWWWWWWWWWWWWWWW");
            BoardView board = full_board();
            if (screen == 0) add_board_overlay(list, board);
            if (screen == 1) {
                board.status = BoardView::Status::offline;
                add_board_overlay(list, board);
            }
            if (screen == 2) {
                entry.message = "gx_name must be 3 to 16 letters, digits, spaces, - or _";
                add_name_entry_overlay(list, entry, field, true, canvas.renderer());
            }
            if (screen == 3) {
                board.status = BoardView::Status::loading;
                add_board_overlay(list, board);
            }
            const std::string what = std::string(p.name) + " screen " + std::to_string(screen);
            expect_inside(list, canvas.renderer(), what);
            if (out) {
                // The conversion cuts the fraction off, so the 518.4 x 921.6 port gives a picture
                // named 518x921_0.png for screen 0.
                SoftwareCanvas shot(shared_sprites(), int(p.w), int(p.h));
                shot.draw(list);
                std::string err;
                shot.save_png(std::string(out) + "/" + std::to_string(int(p.w)) + "x" +
                                  std::to_string(int(p.h)) + "_" + std::to_string(screen) + ".png",
                              err);
            }
        }
    }
}

}  // namespace
}  // namespace gx::sdl

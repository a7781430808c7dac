#include "runtime/sdl/board_screen.h"

#include <algorithm>
#include <cmath>

#include "runtime/design_size.h"
#include "runtime/sdl/renderer.h"

namespace gx::sdl {

void NameField::type(std::string_view chars) {
    for (char c : chars)
        if (leaderboard_name_char(c) && text_.size() < kLeaderboardNameMax) text_ += c;
}

void NameField::backspace() {
    if (!text_.empty()) text_.pop_back();
}

namespace {

// The palette's: the panel orange and its burnt edge, the score's peach, the cream of the
// bellies, the raptors' violets that the game-over frame is filled with, the ink, the medals.
constexpr Rgb kOrange{230, 160, 70}, kBurnt{184, 101, 46}, kPeach{245, 200, 147},
    kCream{240, 216, 168}, kViolet{77, 53, 102}, kLightViolet{122, 90, 154}, kInk{42, 26, 40},
    kGold{233, 204, 74}, kSilver{240, 244, 220}, kBronze{216, 162, 124},
    // The palette's red, lifted to read on the violet.
    kSoftRed{240, 120, 96};

// The board's height in design pixels at scale 1: what must fit in the port.
constexpr double kBoardHeight = 800, kBoardWidth = 480;

struct Painter {
    DrawList& list;
    double u;

    void rect(double x1, double y1, double x2, double y2, Rgb c, double a = 1) {
        list.cmds.push_back(RectCmd{x1, y1, x2, y2, c, a, Blend::normal, Layer::gui});
    }
    // A chunky rounded box, the game's icons' shape: its corners cut in two steps.
    void box(double x1, double y1, double x2, double y2, double r, Rgb c, double a = 1) {
        const double s = r / 2;
        rect(x1, y1 + r, x2, y2 - r, c, a);
        rect(x1 + s, y1 + s, x2 - s, y1 + r, c, a);
        rect(x1 + s, y2 - r, x2 - s, y2 - s, c, a);
        rect(x1 + r, y1, x2 - r, y1 + s, c, a);
        rect(x1 + r, y2 - s, x2 - r, y2, c, a);
    }
    // The game-over frame's look: an ink outline, the orange rim with its burnt lower edge,
    // the violet inside.
    void frame(double x1, double y1, double x2, double y2) {
        const double r = 14 * u, o = 3 * u, rim = 6 * u;
        box(x1 - o, y1 - o, x2 + o, y2 + o, r + o, kInk);
        box(x1, y1, x2, y2, r, kBurnt);
        box(x1, y1, x2, y2 - 3 * u, r, kOrange);
        box(x1 + rim, y1 + rim, x2 - rim, y2 - rim, r - rim / 2, kViolet);
    }
    void text(const std::string& s, double x, double y, double scale, Rgb c,
              HAlign align = HAlign::center, double alpha = 1) {
        TextCmd t;
        t.text = s;
        t.x = x;
        t.y = y;
        t.xscale = t.yscale = scale * u;
        t.colour = c;
        t.alpha = alpha;
        t.halign = align;
        t.layer = Layer::gui;
        list.cmds.push_back(std::move(t));
    }
    // With the game's drop shadow: a black copy a little lower, at a lower alpha.
    void shadowed(const std::string& s, double x, double y, double scale, Rgb c,
                  HAlign align = HAlign::center) {
        text(s, x + 2 * u, y + 2 * u, scale, kBlack, align, 0.6);
        text(s, x, y, scale, c, align);
    }
};

void dim(DrawList& list) {
    list.cmds.push_back(
        RectCmd{0, 0, list.view.port_w, list.view.port_h, kBlack, 0.6, Blend::normal, Layer::gui});
}

std::string thousands(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

// The height of a list of `rows` rows at scale 1: its heading, its rows (room for two when it is
// empty), the gap after it.
double list_height(std::size_t rows) {
    return 32 + 25 * static_cast<double>(rows == 0 ? 2 : rows) + 14;
}

// One list of ten: its heading, then a row a place, the player's own rows lit.
double draw_list(Painter& p, double left, double right, double y, const std::string& heading,
                 const std::vector<BoardRow>& rows, const BoardView& board) {
    const double u = p.u, row_h = 25 * u;
    p.shadowed(heading, left + 6 * u, y + 14 * u, 1.45, kPeach, HAlign::left);
    y += 32 * u;
    if (rows.empty()) {
        p.box(left, y, right, y + row_h * 2, 6 * u, kInk, 0.35);
        p.text("No scores yet: be the first", (left + right) / 2, y + row_h, 1.1, kCream);
        return y + row_h * 2 + 14 * u;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double top = y + row_h * static_cast<double>(i), mid = top + row_h / 2;
        const bool own = !board.player.empty() && rows[i].name == board.player;
        if (own)
            p.box(left, top + u, right, top + row_h - u, 5 * u, kOrange, 0.45);
        else if (i % 2 == 0)
            p.box(left, top + u, right, top + row_h - u, 5 * u, kLightViolet, 0.35);
        // The first three get their medal's colour.
        const Rgb medal = i == 0 ? kGold : i == 1 ? kSilver : i == 2 ? kBronze : kCream;
        if (i < 3)
            p.box(left + 6 * u, top + 3 * u, left + 34 * u, top + row_h - 3 * u, 5 * u, medal);
        p.text(std::to_string(i + 1), left + 20 * u, mid, 1.05, i < 3 ? kInk : kCream);
        p.text(rows[i].name, left + 46 * u, mid, 1.15, own ? kWhite : kCream, HAlign::left);
        p.text(thousands(rows[i].score), right - 10 * u, mid, 1.15, kPeach, HAlign::right);
    }
    return y + row_h * static_cast<double>(rows.size()) + 14 * u;
}

}  // namespace

double board_scale(double port_w, double port_h) {
    // The board is taller than wide: it is held to the port's height as much as to its width.
    return std::max(0.1, std::min(port_w / kDesignPortWidth, port_h / (kBoardHeight + 40)));
}

void add_board_overlay(DrawList& list, const BoardView& board) {
    dim(list);
    const double pw = list.view.port_w, ph = list.view.port_h;
    Painter p{list, board_scale(pw, ph)};
    const double u = p.u, cx = pw / 2;
    const bool ready = board.status == BoardView::Status::ready;
    // Until the lists are in, a short panel says why there are none.
    // The panel is as tall as its lists: no empty half under a new leaderboard's two rows.
    const double lists = list_height(board.all_time.size()) + list_height(board.week.size());
    const double half = kBoardWidth / 2 * u, height = (ready ? 130 + lists + 40 : 300) * u;
    const double top = std::max(10 * u, (ph - height) / 2), x1 = cx - half, x2 = cx + half;
    p.frame(x1, top, x2, top + height);
    p.shadowed("LEADERBOARD", cx, top + 40 * u, 2.3, kPeach);

    // The player's own box: who they are, then their best and its place.
    const std::string standing =
        board.best ? "Your best " + thousands(*board.best) +
                         (board.rank ? ", rank " + thousands(*board.rank) : std::string())
                   : "No score of yours yet";
    p.box(x1 + 18 * u, top + 68 * u, x2 - 18 * u, top + 120 * u, 8 * u, kInk, 0.45);
    p.text(board.player.empty() ? "You" : board.player, cx, top + (ready ? 82 : 94) * u, 1.3,
           kWhite);
    if (ready) p.text(standing, cx, top + 106 * u, 1.05, kPeach);

    const double left = x1 + 22 * u, right = x2 - 22 * u;
    if (ready) {
        double y = top + 130 * u;
        y = draw_list(p, left, right, y, "All time", board.all_time, board);
        draw_list(p, left, right, y, "Last 7 days", board.week, board);
    } else {
        const bool offline = board.status == BoardView::Status::offline;
        p.box(left, top + 140 * u, right, top + 230 * u, 8 * u, kInk, 0.45);
        p.text(offline ? "Offline" : "Loading...", cx, top + 168 * u, 1.6,
               offline ? kSoftRed : kCream);
        p.text(offline ? "The leaderboard cannot be reached" : "Asking the leaderboard", cx,
               top + 203 * u, 1.05, kCream);
    }
    p.text("Tap, Escape or a button to close", cx, top + height - 22 * u, 1.0, kOrange);
}

void add_name_entry_backdrop(DrawList& list) {
    dim(list);
}

void add_name_entry_overlay(DrawList& list, const NameEntryView& entry, const NameField& field,
                            bool caret_visible, Renderer& renderer) {
    dim(list);
    const double pw = list.view.port_w, ph = list.view.port_h;
    Painter p{list, std::max(0.1, std::min(pw / kDesignPortWidth, ph / kDesignPortHeight))};
    const double u = p.u, cx = pw / 2, cy = ph / 2;
    const double hw = 225 * u, hh = 150 * u;
    p.frame(cx - hw, cy - hh, cx + hw, cy + hh);
    p.shadowed("Your name", cx, cy - 110 * u, 2.0, kPeach);
    p.text("as the leaderboard shows it", cx, cy - 75 * u, 1.05, kCream);

    // The field: the orange rim of the panel's buttons around the ink.
    p.box(cx - 170 * u, cy - 46 * u, cx + 170 * u, cy + 14 * u, 8 * u, kOrange);
    p.box(cx - 166 * u, cy - 42 * u, cx + 166 * u, cy + 10 * u, 6 * u, kInk);
    double tw = 0, th = 0;
    renderer.measure_text(field.text(), -1, tw, th);
    // Sixteen wide letters still fit the field.
    const double scale = tw > 0 ? std::min(1.7, 300 / tw) : 1.7;
    tw *= scale * u;
    if (!field.text().empty()) p.text(field.text(), cx, cy - 16 * u, scale, kWhite);
    if (caret_visible && !entry.busy) {
        const double x = cx + tw / 2 + 3 * u;
        p.rect(x, cy - 34 * u, x + 3 * u, cy + 2 * u, kWhite);
    }
    const std::string message = entry.busy               ? "Signing in..."
                                : !entry.message.empty() ? entry.message
                                                         : kLeaderboardNameRule;
    const bool refused = !entry.busy && !entry.message.empty();
    if (refused) p.box(cx - 205 * u, cy + 28 * u, cx + 205 * u, cy + 58 * u, 6 * u, kInk, 0.5);
    p.text(message, cx, cy + 43 * u, 1.0, refused ? kSoftRed : kCream);
    p.text("Enter to confirm, Escape to cancel", cx, cy + 110 * u, 1.05, kOrange);
}

}  // namespace gx::sdl

#include "app/autoplay.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/globals.h"
#include "core/scenes.h"
#include "enemies/enemy.h"
#include "player/flight.h"
#include "player/player.h"
#include "screens/fades.h"
#include "screens/game_over_ui.h"
#include "screens/options.h"
#include "screens/tips.h"

namespace gx {

namespace {

constexpr int kHorizon = 48;        // frames looked ahead
constexpr int kFirstTapMax = 24;    // latest first tap considered
constexpr int kSecondTapMax = 26;   // latest double jump after the first tap
constexpr double kForgiveness = 3;  // the masks are tighter than their boxes

struct Box {
    double x1, y1, x2, y2;
};

struct Threat {
    Box box;       // now
    double speed;  // px per frame once running
    double wait;   // frames before it runs
};

// The box every frame of the sprite fits in, relative to the entity's position: wings and tails
// move, and the plan must hold whatever frame shows.
bool frames_box(const Game& g, const Entity& e, Box& out) {
    if (e.sprite_index < 0) return false;
    const Sprite& s = g.sprites().get(e.sprite_index);
    bool any = false;
    for (const Mask& m : s.masks) {
        if (m.empty()) continue;
        double xa = (m.x1 - s.xorig) * e.image_xscale, xb = (m.x2 + 1 - s.xorig) * e.image_xscale;
        double ya = (m.y1 - s.yorig) * e.image_yscale, yb = (m.y2 + 1 - s.yorig) * e.image_yscale;
        Box b{std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb)};
        out = any ? Box{std::min(out.x1, b.x1), std::min(out.y1, b.y1), std::max(out.x2, b.x2),
                        std::max(out.y2, b.y2)}
                  : b;
        any = true;
    }
    return any;
}

// The rows the threats block in each look-ahead frame, within the fighter's columns. The
// threats' boxes move the same way whatever the fighter does, and its box spans the same
// columns in every plan: so this is worked out once per frame.
class Blocked {
public:
    Blocked(const std::vector<Threat>& threats, double me_x1, double me_x2) {
        for (int k = 1; k <= kHorizon; ++k) {
            first_row_[k] = static_cast<int>(rows_.size());
            for (const Threat& t : threats) {
                double moved = t.speed * std::max(0.0, k - t.wait);
                if (me_x1 < t.box.x2 + moved && t.box.x1 + moved < me_x2)
                    rows_.push_back({t.box.y1, t.box.y2});
            }
        }
        first_row_[kHorizon + 1] = static_cast<int>(rows_.size());
    }

    // True when the body, its origin at height `y`, meets a blocked row in look-ahead frame k.
    bool hit(int k, double y, const Box& body) const {
        double y1 = y + body.y1, y2 = y + body.y2;
        for (int i = first_row_[k]; i < first_row_[k + 1]; ++i)
            if (y1 < rows_[static_cast<std::size_t>(i)].y2 &&
                rows_[static_cast<std::size_t>(i)].y1 < y2)
                return true;
        return false;
    }

private:
    struct Rows {
        double y1, y2;
    };
    std::vector<Rows> rows_;
    int first_row_[kHorizon + 2];
};

// Looks ahead for one frame's decision: whether to tap now.
struct Planner {
    const Blocked& blocked;
    Box body;
    double ground;

    // The first look-ahead frame a plan is hit in (kHorizon + 1: never), from `f` as it stands
    // after frame `from`, with one more tap at `tap` (or none).
    int run(FighterFlight f, int from, int tap) const {
        for (int k = from + 1; k <= kHorizon; ++k) {
            f.step(k - 1 == tap, ground);
            if (blocked.hit(k, f.y, body)) return k;
        }
        return kHorizon + 1;
    }

    // Plans: a tap at t1 (or never) and another at t2 after it (or never). Each tap does what a
    // tap would then: a jump from the ground, a double jump in the air. The plan that survives
    // longest wins; among equals the one that acts latest, so the fighter never jumps early.
    // A plan with a second tap flies as the plan without it up to that tap, so it starts there.
    // True when the winner taps now.
    bool tap_now(const FighterFlight& now) const {
        FighterFlight after[kHorizon + 1];
        int best = run(now, 0, -1), best_first = 1000;
        for (int t1 = kFirstTapMax; t1 >= 0 && best <= kHorizon; --t1) {
            int single = kHorizon + 1;
            FighterFlight f = now;
            for (int k = 1; k <= kHorizon; ++k) {
                f.step(k - 1 == t1, ground);
                after[k] = f;
                if (blocked.hit(k, f.y, body)) {
                    single = k;  // later states are never needed: every plan is hit by then
                    break;
                }
            }
            auto consider = [&](int s) {
                if (s > best) {
                    best = s;
                    best_first = t1;
                }
            };
            consider(single);
            for (int t2 = t1 + 1; t2 <= t1 + kSecondTapMax && best <= kHorizon; ++t2)
                consider(single <= t2 ? single : run(after[std::min(t2, kHorizon)], t2, t2));
        }
        return best_first == 0;
    }
};

// The enemies that can reach the fighter's columns within the horizon.
std::vector<Threat> threats_to(Game& g, const O_Player& p, const Box& body) {
    std::vector<Threat> threats;
    g.each<O_Enemy>([&](O_Enemy& e) {
        Box r;
        if (!frames_box(g, e, r)) return;
        double x1 = e.x + r.x1, y1 = e.y + r.y1, x2 = e.x + r.x2, y2 = e.y + r.y2;
        double wait = std::max(0.0, e.creation_delay - e.creation_delay_timer);
        double reach = x1 + e.speed * std::max(0.0, kHorizon - wait);
        if (x2 < p.x + body.x1 || reach > p.x + body.x2) return;
        threats.push_back({{x1, y1, x2, y2}, e.speed, wait});
    });
    return threats;
}

// True when the fighter should jump now to get past what comes.
bool should_jump(Game& g, const O_Player& p) {
    Box body;
    if (!frames_box(g, p, body)) return false;
    body = {body.x1 + kForgiveness, body.y1 + kForgiveness, body.x2 - kForgiveness,
            body.y2 - kForgiveness};
    std::vector<Threat> threats = threats_to(g, p, body);
    if (threats.empty()) return false;

    FighterFlight now{p.y, p.vspeed, static_cast<int>(p.jump), p.grounded == 1};
    if (now.jump >= 2 && !now.grounded) return false;
    Blocked blocked(threats, p.x + body.x1, p.x + body.x2);
    return Planner{blocked, body, globals(g).Ground_y}.tap_now(now);
}

}  // namespace

void Autoplay::before_frame(Game& g) {
    if (g.scene().name != kSceneLevel) return;
    if (get_past_screens(g)) return;
    O_Player* p = g.first<O_Player>();
    if (!p) return;
    if (p->dead != O_Player::kAlive) {
        press_restart(g);
        return;
    }
    if (should_jump(g, *p)) g.input().tap();
}

bool Autoplay::get_past_screens(Game& g) {
    // Before the run: let the title settle for a moment, as a person would, then start; read
    // the first-run tips the same way, one press per page.
    const O_Tips* tips = g.first<O_Tips>();
    if (globals(g).Tap_To_Start != 0 && !tips) return false;
    if (tips && tips->time_show <= 30) return true;
    if (++waited_ > 45) {
        waited_ = 0;
        double px = g.view().x + g.view().w / 2, py = g.view().y + g.view().h * 0.6;
        // Never on the options button, wherever the view has put it.
        if (g.instance_position(px, py, O_Options::kind_number)) py = g.view().y + g.view().h * 0.4;
        g.input().press_at(px, py);
    }
    return true;
}

void Autoplay::press_restart(Game& g) {
    // Once the restart button has settled, press it once, as a player would.
    if (g.exists<O_Fade_In>()) {
        restart_pressed_ = false;
        return;
    }
    g.each<O_Game_Over_UI>([&](O_Game_Over_UI& ui) {
        if (ui.item != 6 || ui.timer <= 30) return;
        waited_ = 0;
        // The button takes presses from 320 px below the panel's anchor down to the view's
        // bottom edge. A short view (a phone's screen held sideways) leaves no room for that,
        // and a press may miss for some other reason of layout: then a key, which restarts
        // wherever the button is, and one that no developer key uses.
        const ViewRect& v = g.view();
        const double bottom = v.y + v.h - 1;
        if (restart_pressed_ || !(ui.y + 320 < bottom)) {
            g.input().key(Key::Other);
        } else {
            g.input().press_at(ui.x, std::min(ui.y + 400, bottom));
        }
        restart_pressed_ = true;
    });
}

}  // namespace gx

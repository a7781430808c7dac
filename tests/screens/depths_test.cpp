// What may draw over the screens that frame a run: nothing of the play or the scenery over the
// game-over panel (the light motes only, which are in front of everything in the world), and
// nothing at all over a Help, About or Stats panel. Enemies share the panel frame's depth and
// the motes the panels' depth; the game kept creating both after the screen and drew them on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "enemies/enemy.h"
#include "screens/game_over_ui.h"
#include "screens/options.h"
#include "screens_support.h"

namespace gx {
namespace {

using test::Harness;
using test::HarnessOptions;
using test::press_on;

struct Box {
    double x1, y1, x2, y2;
    bool meets(const Box& o) const { return x1 < o.x2 && o.x1 < x2 && y1 < o.y2 && o.y1 < y2; }
};

// Where a sprite command lands in the world (rotation taken as the largest square about it).
Box box_of(const Game& g, const SpriteCmd& s) {
    const Sprite& sp = g.sprites().get(s.sprite);
    double x1 = s.x - sp.xorig * std::fabs(s.xscale), y1 = s.y - sp.yorig * std::fabs(s.yscale);
    double x2 = x1 + sp.width * std::fabs(s.xscale), y2 = y1 + sp.height * std::fabs(s.yscale);
    if (s.angle != 0) {
        double r = std::hypot(std::max(s.x - x1, x2 - s.x), std::max(s.y - y1, y2 - s.y));
        return {s.x - r, s.y - r, s.x + r, s.y + r};
    }
    return {x1, y1, x2, y2};
}

bool named(const Game& g, int sprite, const std::string& prefix) {
    return g.sprites().get(sprite).name.starts_with(prefix);
}

// A first game lost at the first enemy, then the panel held while the waves run on past it and
// the birds and motes go by; every sprite drawn after the panel's frame must miss the frame,
// unless it is the panel's own or a mote.
TEST(Depths, NothingButTheMotesDrawsOverTheGameOverPanel) {
    for (std::uint32_t seed : {1u, 5u, 9u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        HarnessOptions o;
        o.seed = seed;
        Harness h(o);
        h.to_level();
        h.gl().tips = 0;
        h.frames(40);
        h.press(216, 420);
        h.frame();
        ASSERT_TRUE(h.run_until([](Game& g) { return g.count<O_Game_Over_UI>() == 7; }, 6000));
        Game& g = h.game();
        const int frame_sprite = g.sprite_id("S_GameOver_Frame");
        int over = 0, frames_with_play_after = 0;
        std::set<std::string> over_it;
        for (int i = 0; i < 1500; ++i) {
            h.frame();
            const auto& cmds = g.draw_list().cmds;
            auto at = std::find_if(cmds.begin(), cmds.end(), [&](const DrawCmd& c) {
                const auto* s = std::get_if<SpriteCmd>(&c);
                return s && s->sprite == frame_sprite;
            });
            ASSERT_NE(at, cmds.end());
            const Box panel = box_of(g, std::get<SpriteCmd>(*at));
            bool play_after = false;
            for (auto c = at + 1; c != cmds.end(); ++c) {
                const auto* s = std::get_if<SpriteCmd>(&*c);
                if (!s || s->layer != Layer::world) continue;
                if (named(g, s->sprite, "S_GameOver") || named(g, s->sprite, "S_Ico")) continue;
                play_after = true;
                if (named(g, s->sprite, "S_Mote")) continue;  // the motes are in front of it all
                if (box_of(g, *s).meets(panel)) {
                    ++over;
                    over_it.insert(g.sprites().get(s->sprite).name);
                }
            }
            frames_with_play_after += play_after;
        }
        EXPECT_EQ(over, 0) << "drawn over the panel: " << *over_it.begin();
        EXPECT_GT(frames_with_play_after, 0);  // the grass and the motes, below and in front
        EXPECT_GT(g.count<O_Enemy>(), 0);      // the waves ran on
    }
}

// The panels cover the whole view: once the page is drawn, only the panel and its exit button
// draw, while the motes rise and the birds fly behind them for a thousand frames.
TEST(Depths, NothingDrawsOverAnOpenPanel) {
    struct Case {
        const char* name;
        std::set<std::string> own;  // the sprites the panel draws itself
    };
    auto press = [](Harness& h, const Entity* e) {
        ASSERT_NE(e, nullptr);
        press_on(h, *e);
        h.frame();
    };
    const Case cases[] = {
        {"Help", {"S_Help_Arrow_1", "S_Help_Arrow_2", "S_Enemy_1", "S_Enemy_2", "S_Jump"}},
        {"About", {"S_Intro"}},
        {"Stats", {}},
    };
    for (int which = 0; which < 3; ++which) {
        const Case& c = cases[which];
        SCOPED_TRACE(c.name);
        Harness h;
        h.to_level();
        h.frames(3);
        press(h, h.game().first<O_Options>());
        h.frames(10);
        const Entity* button = nullptr;
        if (which == 0) button = h.game().first<O_Option_Button_1>();
        if (which == 1) button = h.game().first<O_Option_Button_2>();
        if (which == 2) button = h.game().first<O_Option_Button_3>();
        press(h, button);
        Game& g = h.game();
        int over = 0, motes = 0;
        std::set<std::string> over_it;
        for (int i = 0; i < 1000; ++i) {
            h.frame();
            const auto& cmds = g.draw_list().cmds;
            auto page = std::find_if(cmds.begin(), cmds.end(), [](const DrawCmd& d) {
                const auto* r = std::get_if<RectCmd>(&d);
                return r && r->colour == kPanelGrey;
            });
            ASSERT_NE(page, cmds.end());
            for (auto d = cmds.begin(); d != page; ++d)
                if (const auto* s = std::get_if<SpriteCmd>(&*d); s && named(g, s->sprite, "S_Mote"))
                    ++motes;
            for (auto d = page + 1; d != cmds.end(); ++d) {
                const auto* s = std::get_if<SpriteCmd>(&*d);
                if (!s) continue;
                const std::string& name = g.sprites().get(s->sprite).name;
                if (c.own.count(name) || name == "S_Options_Exit") continue;
                ++over;
                over_it.insert(name);
            }
        }
        EXPECT_EQ(over, 0) << "drawn over the panel: " << *over_it.begin();
        EXPECT_GT(motes, 0);  // they were there, behind it
    }
}

}  // namespace
}  // namespace gx

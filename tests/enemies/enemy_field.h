#pragma once
// A bare game with just the enemies, their scheduler and a fighter that stands where it is put,
// so each rule can be watched frame by frame without the rest of the run getting in the way.
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "enemies/enemy.h"
#include "enemies/waves.h"
#include "player/player.h"
#include "runtime/game.h"

namespace gx::test {

// The real fighter kind (so enemies find it and read its x and `dead`) without its own
// behaviour: no gravity, no jumping, no dying on contact.
class T_Still_Fighter : public O_Player {
public:
    void on_create(Game&) override {}
    void on_step(Game&) override {}
    void on_contact(Game&, Entity&) override {}
};

// Enemy sprites as plain boxes of known sizes: S_Enemy_k is (40 + k) px wide with k + 1 frames,
// the alternative flyer 50 px with 2.
inline std::shared_ptr<const SpriteRegistry> enemy_box_sprites() {
    static const std::shared_ptr<const SpriteRegistry> registry = [] {
        auto r = std::make_shared<SpriteRegistry>();
        auto add = [&](std::string name, int w, int frames) {
            Sprite s;
            s.name = std::move(name);
            s.width = w;
            s.height = 20;
            s.xorig = w / 2.0;
            s.yorig = 20;
            for (int i = 0; i < frames; ++i) {
                Image img;
                img.w = w;
                img.h = 20;
                img.rgba.assign(static_cast<std::size_t>(w * 20), 0xff3060c0u);
                s.frames.push_back(img);
            }
            Mask m;
            m.x2 = w - 1;
            m.y2 = 19;
            m.w = w;
            m.h = 20;
            s.masks.push_back(m);
            r->add(std::move(s));
        };
        for (int k = 1; k <= 6; ++k) add("S_Enemy_" + std::to_string(k), 40 + k, k + 1);
        add("S_Enemy_3_alt", 50, 2);
        return std::shared_ptr<const SpriteRegistry>(r);
    }();
    return registry;
}

class EnemyField {
public:
    static constexpr double kGround = 512;
    static constexpr double kFighterX = 120;

    explicit EnemyField(std::uint32_t seed = 7, double view_w = 432, double view_h = 768)
        : g(Services{}, enemy_box_sprites()) {
        g.kinds().add<O_Enemies>();
        g.kinds().add<O_Enemy>();
        SceneDef s;
        s.name = "T_Field";
        s.width = view_w;
        s.height = view_h;
        g.add_scene(s);
        g.start();
        g.rng().set_seed(seed);
        globals(g).Ground_y = kGround;
        fighter = g.create<T_Still_Fighter>(kFighterX, kGround);
        g.on_frame_drawn = [this](Game& game) {
            std::vector<int> p;
            for (const SoundCmd& c : game.frame_sounds())
                if (c.op == SoundCmd::Op::play) p.push_back(c.sound);
            plays.push_back(std::move(p));
        };
    }

    void frame() { g.frame(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    std::vector<O_Enemy*> enemies() {
        std::vector<O_Enemy*> out;
        g.each<O_Enemy>([&](O_Enemy& e) { out.push_back(&e); });
        return out;
    }
    // One enemy on a row high above the fighter, at an exact speed and scale.
    O_Enemy* spawn(double speed, double delay_units = 0, int kind = 1, int wave_end = 0,
                   double scale = 1) {
        return S_Enemy_Create(g, speed, speed, scale, scale, kGround - 250, kGround - 250,
                              delay_units, kind, wave_end);
    }

    Game g;
    T_Still_Fighter* fighter = nullptr;
    std::vector<std::vector<int>> plays;  // sounds started, per frame run
};

}  // namespace gx::test

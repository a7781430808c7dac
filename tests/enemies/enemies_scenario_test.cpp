// Enemies in the whole game: the scheduler comes with the start tap, developer key Q sends one.
#include <gtest/gtest.h>

#include "enemies/enemy.h"
#include "enemies/waves.h"
#include "storage/store_access.h"
#include "support/harness.h"

namespace gx {
namespace {

using test::Harness;

TEST(EnemiesInTheGame, KeyQStopsTheSoundsAndSendsOneFlaggedRunner) {
    Harness h;
    h.to_level();
    h.frame();
    h.key(Key::Q);
    h.frame();
    bool stopped = false;
    for (const SoundCmd& s : h.sounds().back()) stopped |= s.op == SoundCmd::Op::stop_all;
    EXPECT_TRUE(stopped);
    ASSERT_EQ(h.game().count<O_Enemy>(), 1);
    const O_Enemy* e = h.game().first<O_Enemy>();
    EXPECT_EQ(h.game().sprites().get(e->sprite_index).name, "S_Enemy_1");
    EXPECT_EQ(e->y, h.gl().Ground_y);
    EXPECT_EQ(e->wave_end, 1);
    EXPECT_EQ(e->creation_delay, 8);
    EXPECT_GE(-e->speed, 12);
    EXPECT_LT(-e->speed, 18);
    EXPECT_GE(e->image_xscale, 1.8);
    EXPECT_LT(e->image_xscale, 2.5);
}

TEST(EnemiesInTheGame, TheStartTapBringsTheSchedulerAndAWaveWithin800Frames) {
    Harness h;
    SiniContext s = store(h.game());
    vrk_sini_open(s, kSettingsFile);
    vrk_sini_write_real(s, "tips", "activated", 0);  // tips seen: the run goes straight to waves
    vrk_sini_close(s);
    h.to_level();
    h.frame();
    h.press(300, 700);
    h.frame();
    ASSERT_EQ(h.game().count<O_Enemies>(), 1);
    ASSERT_TRUE(h.run_until([](Game& g) { return g.count<O_Enemy>() > 0; }, 800));
    EXPECT_EQ(h.gl().wave, 1);
    const double n = h.gl().Wave_Current;
    const std::size_t want = n == 0 ? 1 : wave_entries(n).size();
    EXPECT_EQ(static_cast<std::size_t>(h.game().count<O_Enemy>()), want);
    // Every enemy found its art by name.
    h.game().each<O_Enemy>([](O_Enemy& e) { EXPECT_GE(e.sprite_index, 0); });
}

}  // namespace
}  // namespace gx

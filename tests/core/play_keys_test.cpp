// The keys the README, the man page and --help give a player: those named for play only jump,
// and Space, which players reach for first, is a developer key that asks every light ray for
// its angle, as those texts now say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "storage/store_access.h"
#include "support/harness.h"

namespace gx {
namespace {

using test::Harness;

// A later game (the tips already read), at the title, with every prompt recorded.
struct LaterGame {
    LaterGame() {
        h.to_level();
        SiniContext s = store(h.game());
        vrk_sini_open(s, kSettingsFile);
        vrk_sini_write_real(s, "tips", "activated", 0);
        vrk_sini_write_real(s, "stats", "games_nb", 7);
        vrk_sini_close(s);
        h.game().restart_scene();
        h.frames(2);
        h.game().set_prompter([this](Game&, const PromptRequest& r) {
            asked.push_back(r.title);
            return std::optional<double>{};
        });
        h.game().input().move_to(300, 700);  // off the options controls
    }
    Harness h;
    std::vector<std::string> asked;
};

TEST(PlayKeys, TheKeysNamedForPlayOnlyStartTheRunAndJump) {
    // Enter, and what the window maps Up, Shift and Ctrl to (tests/runtime/sdl), and the digits
    // above 4.
    for (Key k : {Key::Enter, Key::Other, Key::Num5, Key::Num9}) {
        LaterGame lg;
        Harness& h = lg.h;
        h.key(k);
        h.frame();
        EXPECT_EQ(h.gl().Tap_To_Start, 1) << key_name(k);
        EXPECT_EQ(h.gl().jumps_nb_count, 1) << key_name(k);  // the start tap is the first jump
        h.frames(3);
        h.key(k);
        h.frame();
        EXPECT_EQ(h.gl().jumps_nb_count, 2) << key_name(k) << ": the double jump";
        EXPECT_TRUE(lg.asked.empty()) << key_name(k);
        EXPECT_FALSE(h.game().quit_requested()) << key_name(k);
        EXPECT_EQ(h.gl().games_nb, 7) << key_name(k);
        EXPECT_EQ(h.gl().score_cumulated, 0) << key_name(k);
        EXPECT_EQ(h.gl().debug_info, 1) << key_name(k);
        EXPECT_EQ(h.gl().debug_invicible, 0) << key_name(k);
        EXPECT_EQ(h.gl().debug_wave, 0) << key_name(k);
    }
}

TEST(PlayKeys, SpaceAsksEachOfTheThreeLightRaysForItsAngle) {
    LaterGame lg;
    lg.h.key(Key::Space);
    lg.h.frame();
    EXPECT_EQ(lg.asked, (std::vector<std::string>{"angle?", "angle?", "angle?"}));
    EXPECT_EQ(lg.h.gl().Tap_To_Start, 1);  // and it is a tap as well
}

}  // namespace
}  // namespace gx

// The game controller: scene start, clocks, the start tap, the frame-rate ramp and the
// developer keys.
#include <gtest/gtest.h>

#include "audio/sound_control.h"
#include "core/computer.h"
#include "core/globals.h"
#include "core/scenes.h"
#include "enemies/waves.h"
#include "screens/options.h"
#include "screens/tips.h"
#include "services/ads_control.h"
#include "storage/store_access.h"
#include "support/harness.h"

namespace gx {
namespace {

using test::Harness;
using test::HarnessOptions;

// Stand-ins for the options controls and the run's entities, so the controller's rules can be
// tested on their own: plain boxes of the controller's kind numbers.
template <int Number>
class T_Stub : public Entity {
public:
    // The stub takes over the real kind's number, so whatever the controller creates or looks up
    // under that number is a stub, and the real behaviour of that kind stays out of these tests.
    static constexpr int kind_number = Number;
    static constexpr const char* kind_name = "T_Stub";
    // The box sprite gives the stub an extent on screen, which the tests that press on a control
    // depend on.
    void on_create(Game& g) override { sprite_index = g.sprite_id("T_Box_32"); }
};
using T_Options = T_Stub<O_Options::kind_number>;
using T_Button_1 = T_Stub<O_Option_Button_1::kind_number>;
using T_Button_3 = T_Stub<O_Option_Button_3::kind_number>;
using T_Tips = T_Stub<O_Tips::kind_number>;
using T_Enemies = T_Stub<O_Enemies::kind_number>;
using T_Ads = T_Stub<O_Ads_Controler::kind_number>;

HarnessOptions with_stubs() {
    HarnessOptions o;
    // This sprite set has to hold T_Box_32, which every stub looks up by name when it is created.
    o.sprites = test::sprites_with_test_boxes();
    o.register_extra = [](Game& g) {
        g.kinds().stand_in<T_Options>();
        g.kinds().stand_in<T_Button_1>();
        g.kinds().stand_in<T_Button_3>();
        g.kinds().stand_in<T_Tips>();
        g.kinds().stand_in<T_Enemies>();
        g.kinds().stand_in<T_Ads>();
    };
    return o;
}

// GoogleTest builds a new fixture for each test, so store contents, the clock and the pointer
// position start over with the harness. SetUp stops as the level is entered; a test that needs the
// options control runs one more frame first.
class Controller : public ::testing::Test {
protected:
    void SetUp() override { h.to_level(); }
    Harness h{with_stubs()};
};

TEST_F(Controller, AnEmptyStoreGivesOneGameAndTipsOn) {
    EXPECT_EQ(h.gl().games_nb, 1);
    EXPECT_EQ(h.gl().jumps_nb, 0);
    EXPECT_EQ(h.gl().time_played, 0);
    EXPECT_EQ(h.gl().highscore, 0);
    EXPECT_EQ(h.gl().score_cumulated, 0);
    EXPECT_EQ(h.gl().tips, 1);
    EXPECT_EQ(h.gl().Ground_y, 512);
    EXPECT_EQ(h.gl().Tap_To_Start, 0);
}

TEST_F(Controller, ReadsTheLifetimeStatisticsAtEverySceneStart) {
    SiniContext s = store(h.game());
    vrk_sini_open(s, kSettingsFile);
    vrk_sini_write_real(s, "stats", "games_nb", 5);
    vrk_sini_write_real(s, "stats", "highscore", 31);
    vrk_sini_write_real(s, "tips", "activated", 0);
    vrk_sini_close(s);
    // The restart is requested here and carried out by the next frame, so values written to the
    // store show up in the globals after that frame.
    h.game().restart_scene();
    h.frame();
    EXPECT_EQ(h.gl().games_nb, 5);
    EXPECT_EQ(h.gl().highscore, 31);
    EXPECT_EQ(h.gl().tips, 0);
}

TEST_F(Controller, OnlyTheSceneClockCountsBeforeTheStartTap) {
    h.frames(10);
    EXPECT_EQ(h.gl().Run_Time_Run, 10);  // the frame that entered the scene did not count
    EXPECT_EQ(h.gl().Run_Time_Level, 0);
    EXPECT_EQ(h.game().count<T_Options>(), 1);  // created on the scene's first frame
}

// A controller button is a key press: it starts the run and jumps; the D-pad does nothing.
TEST_F(Controller, AGamepadButtonIsATapAndTheDpadIsNot) {
    // This first scene frame creates the options control, so the pointer position chosen next
    // really is a choice to stay off it.
    h.frame();
    h.game().input().move_to(300, 700);  // the pointer rests off the options controls
    for (PadButton b :
         {PadButton::dpad_up, PadButton::dpad_down, PadButton::dpad_left, PadButton::dpad_right}) {
        h.game().input().pad_button(b);
        h.frame();
    }
    EXPECT_EQ(h.gl().Tap_To_Start, 0);
    EXPECT_EQ(h.gl().Run_Time_Level, 0);
    h.game().input().pad_button(PadButton::a);
    h.frame();
    EXPECT_EQ(h.gl().Tap_To_Start, 1);
    EXPECT_EQ(h.gl().Run_Time_Level, 1);
    h.game().input().pad_button(PadButton::right_shoulder);
    h.frame();
    // Tap_To_Start counts accepted taps and is not a flag: the first button took it from 0 to 1,
    // this one takes it to 2.
    EXPECT_EQ(h.gl().Tap_To_Start, 2);
}

TEST_F(Controller, TheStartTapStartsTheLevelClockAndTheTipsOrTheWaves) {
    h.frame();
    h.press(300, 700);
    h.frame();
    EXPECT_EQ(h.gl().Tap_To_Start, 1);
    // The level clock already reads 1 on the tap's own frame, so that frame counts as the first of
    // the run.
    EXPECT_EQ(h.gl().Run_Time_Level, 1);
    EXPECT_EQ(h.game().count<T_Tips>(), 1);
    EXPECT_EQ(h.game().count<T_Enemies>(), 0);
    EXPECT_EQ(h.game().count<T_Options>(), 0);
    EXPECT_EQ(h.game().count<T_Ads>(), 1);
    // Every accepted tap counts and brings one more advertising controller.
    h.key(Key::Space);
    h.frame();
    EXPECT_EQ(h.gl().Tap_To_Start, 2);
    EXPECT_EQ(h.game().count<T_Ads>(), 2);
    // The second tap does not start the clock again: it has moved from 1 to 2, one step for the
    // one frame run since.
    EXPECT_EQ(h.gl().Run_Time_Level, 2);

    // After the tips were dismissed, the same tap starts the waves instead.
    SiniContext s = store(h.game());
    vrk_sini_open(s, kSettingsFile);
    vrk_sini_write_real(s, "tips", "activated", 0);
    vrk_sini_close(s);
    h.game().restart_scene();
    h.frame();
    // Two frames are needed: the first carries out the restart, the second is the new scene's
    // first frame, which creates the options control and gets the level ready for the tap.
    h.frame();
    h.press(300, 700);
    h.frame();
    EXPECT_EQ(h.gl().Run_Time_Level, 1);
    EXPECT_EQ(h.game().count<T_Enemies>(), 1);
    EXPECT_EQ(h.game().count<T_Tips>(), 0);
}

TEST_F(Controller, TapsOnTheOptionsControlsNeverStartTheRun) {
    h.frame();
    // The position is read from the control itself, so the test follows it if the controller
    // places it elsewhere.
    Entity* button = h.game().first<T_Options>();
    ASSERT_NE(button, nullptr);
    h.press(button->x, button->y);
    h.frame();
    EXPECT_EQ(h.gl().Tap_To_Start, 0);
    // A key is a tap at the pointer's last position, which is still on the button.
    h.key(Key::Space);
    h.frame();
    EXPECT_EQ(h.gl().Tap_To_Start, 0);
    // The third button refuses taps by itself: it is created here without options_on being set by
    // the test.
    h.game().create<T_Button_3>(50, 50);
    h.press(50, 50);
    h.frame();
    EXPECT_EQ(h.gl().Tap_To_Start, 0);
}

TEST_F(Controller, WithTheMenuOpenATapElsewhereClosesItAndTheNextStarts) {
    h.frame();
    // An open menu is the flag together with its first button. Both are set up by hand because the
    // stubs do nothing themselves, so whatever disappears afterwards was removed by the
    // controller.
    h.gl().options_on = 1;
    h.game().create<T_Button_1>(50, 50);
    h.game().create<T_Button_3>(50, 100);
    h.press(300, 700);
    h.frame();
    EXPECT_EQ(h.gl().options_on, 0);
    // The tap that closes the menu is used up by closing it. A second tap at the same spot is what
    // starts the run.
    EXPECT_EQ(h.gl().Tap_To_Start, 0);
    EXPECT_EQ(h.game().count<T_Options>(), 0);
    EXPECT_EQ(h.game().count<T_Button_1>(), 0);
    EXPECT_EQ(h.game().count<T_Button_3>(), 0);
    h.press(300, 700);
    h.frame();
    EXPECT_EQ(h.gl().Tap_To_Start, 1);
}

TEST_F(Controller, WhileAPanelIsOpenTapsElsewhereAreIgnored) {
    h.frame();
    h.gl().options_on = 1;  // a panel: the menu's first button is gone
    h.press(300, 700);
    h.frame();
    EXPECT_EQ(h.gl().Tap_To_Start, 0);
    EXPECT_EQ(h.gl().options_on, 1);
}

TEST_F(Controller, TheFrameRateRisesByOneEvery1001FramesAfterTheRunIs2000FramesOld) {
    h.press(300, 700);
    h.frame();
    ASSERT_EQ(h.gl().Run_Time_Level, 1);
    double base = h.game().room_speed();
    EXPECT_EQ(base, kLevelSpeed);
    // The tap frame left the clock at 1, so 1999 more frames reach 2000; the limit of 3000 leaves
    // room and still ends the test if the clock stalls.
    ASSERT_TRUE(h.run_until([](Game& g) { return globals(g).Run_Time_Level == 2000; }, 3000));
    EXPECT_EQ(h.game().room_speed(), base);
    h.frame();
    EXPECT_EQ(h.gl().Run_Time_Level, 2001);
    EXPECT_EQ(h.game().room_speed(), base + 1);
    // Traced on the level clock: the rate rises at 2001, these 1000 frames reach 3001 with no
    // change, and the next frame, 3002, brings the second rise, 1001 frames after the first.
    h.frames(1000);
    EXPECT_EQ(h.game().room_speed(), base + 1);
    h.frame();
    EXPECT_EQ(h.game().room_speed(), base + 2);
    // A restart brings the scene's own rate back.
    h.game().restart_scene();
    h.frame();
    EXPECT_EQ(h.game().room_speed(), base);
}

// One key press on a freshly started scene, with the global it should change and the value
// expected after one frame. The name labels a failure.
struct KeyCase {
    Key key;
    const char* name;
    std::function<double(const Globals&)> read;
    double want;
};

TEST_F(Controller, DeveloperKeysChangeTheirSettings) {
    const KeyCase cases[] = {
        {Key::A, "A", [](const Globals& g) { return g.score_cumulated; }, 200},
        {Key::Num0, "0", [](const Globals& g) { return g.debug_info; }, 0},
        {Key::Num1, "1", [](const Globals& g) { return g.debug_invicible; }, 1},
        {Key::Num2, "2", [](const Globals& g) { return g.debug_wave; }, 1},
        {Key::Num3, "3 cancelled", [](const Globals& g) { return g.debug_wave_nb; }, 0},
        {Key::Num4, "4 cancelled", [](const Globals& g) { return g.delay_adjust; }, 40},
    };
    // Each case restarts the scene so that one key's effect cannot carry into the next. A
    // cancelled prompt stores the prompt's own default: for key 4 that is 40, whereas a delay
    // nobody asked about stays at 8, as the prompt test below shows.
    for (const KeyCase& c : cases) {
        h.game().restart_scene();
        h.frame();
        h.key(c.key);
        h.frame();
        EXPECT_EQ(c.read(h.gl()), c.want) << c.name;
    }
}

TEST_F(Controller, DeveloperKeysCycle) {
    std::vector<double> invincible, wave, info;
    for (int i = 0; i < 3; ++i) {
        // All three keys are pressed before a single frame, so each must act within it. Over three
        // rounds key 1 toggles from 0, key 2 steps through 0, 1, 2 and back to 0, and key 0
        // toggles from a default of 1.
        h.key(Key::Num1);
        h.key(Key::Num2);
        h.key(Key::Num0);
        h.frame();
        invincible.push_back(h.gl().debug_invicible);
        wave.push_back(h.gl().debug_wave);
        info.push_back(h.gl().debug_info);
    }
    EXPECT_EQ(invincible, (std::vector<double>{1, 0, 1}));
    EXPECT_EQ(wave, (std::vector<double>{1, 2, 0}));
    EXPECT_EQ(info, (std::vector<double>{0, 1, 0}));
    // Developer settings return to their defaults at a scene start.
    h.key(Key::Num1);
    h.frame();
    h.game().restart_scene();
    h.frame();
    EXPECT_EQ(h.gl().debug_invicible, 0);
    // The loop left debug_info at 0, so reading 1 here shows that the restart restored the
    // default.
    EXPECT_EQ(h.gl().debug_info, 1);
}

// The prompts hold the frame that asks them: each answer is stored inside that frame's Step, so
// the frame's own end (the trace, the draw) already sees it, and two prompts asked together each
// get their own answer, in the order of the key table.
TEST_F(Controller, PromptsAskedTogetherEachGetTheirAnswerOnTheAskingFrame) {
    // Keys are listed in the order pressed, answers in the order handed out. With keys 4 then 3
    // and answers 12 then 5, the wave prompt still comes first and takes 12, leaving 5 for the
    // delay. An answer of 3.9 is stored as 3.
    struct Case {
        std::vector<Key> keys;
        std::vector<std::optional<double>> answers;  // nullopt: the player cancels
        std::vector<std::string> asked;
        double wave_nb, delay;
    };
    const Case cases[] = {
        {{Key::Num3}, {12}, {"Wave Number?"}, 12, 8},
        {{Key::Num4}, {3.9}, {"Delay Adjust?"}, 0, 3},
        {{Key::Num4, Key::Num3}, {12, 5}, {"Wave Number?", "Delay Adjust?"}, 12, 5},
        {{Key::Num3, Key::Num4}, {std::nullopt, 7}, {"Wave Number?", "Delay Adjust?"}, 0, 7},
        {{Key::Num3, Key::Num4}, {9, std::nullopt}, {"Wave Number?", "Delay Adjust?"}, 9, 40},
    };
    for (const Case& c : cases) {
        Harness other(with_stubs());
        other.to_level();
        std::vector<std::string> asked;
        std::vector<double> defaults;
        std::size_t next = 0;
        other.game().set_prompter([&](Game&, const PromptRequest& r) {
            asked.push_back(r.title);
            defaults.push_back(r.default_value);
            // Once the listed answers run out, a further prompt is treated as cancelled, and the
            // comparison of titles then reports it.
            return next < c.answers.size() ? c.answers[next++] : std::nullopt;
        });
        // No case expects -1, so the checks fail if the draw hook never sees the asking frame.
        double seen_wave_nb = -1, seen_delay = -1;
        std::uint64_t asking_frame = other.game().frame_number() + 1;
        // The hook already installed is kept and called from the new one, so replacing it does not
        // cut off whatever it was doing. It may be empty, hence the test before the call.
        auto drawn = other.game().on_frame_drawn;
        other.game().on_frame_drawn = [&](Game& g) {
            if (g.frame_number() == asking_frame) {
                seen_wave_nb = other.gl().debug_wave_nb;
                seen_delay = other.gl().delay_adjust;
            }
            if (drawn) drawn(g);
        };
        for (Key k : c.keys) other.key(k);
        other.frame();
        EXPECT_EQ(asked, c.asked);
        for (std::size_t i = 0; i < asked.size(); ++i)
            EXPECT_EQ(defaults[i], asked[i] == "Wave Number?" ? 0 : 40) << asked[i];
        EXPECT_EQ(seen_wave_nb, c.wave_nb);
        EXPECT_EQ(seen_delay, c.delay);
    }
}

TEST_F(Controller, EscapeAndVEndTheApplication) {
    for (Key k : {Key::Escape, Key::V}) {
        // A new harness for each key keeps the quit request made by Escape from satisfying the
        // check for V.
        Harness other(with_stubs());
        other.to_level();
        other.key(k);
        other.frame();
        EXPECT_TRUE(other.game().quit_requested());
    }
}

TEST_F(Controller, ResetKeyForgetsTheStoreAndRestartsTheScene) {
    SiniContext s = store(h.game());
    vrk_sini_open(s, kSettingsFile);
    vrk_sini_write_real(s, "stats", "games_nb", 9);
    vrk_sini_write_real(s, "tips", "activated", 0);
    vrk_sini_close(s);
    h.files.save("settings.ini", {{"a", "b"}});
    // These frames move the scene clock away from 0, so finding it at 0 later proves that the
    // scene restarted.
    h.frames(5);
    h.key(Key::R);
    h.frame();
    EXPECT_EQ(h.gl().Run_Time_Run, 0);  // restarted at the end of that frame
    EXPECT_EQ(h.gl().games_nb, 1);
    EXPECT_EQ(h.gl().tips, 1);
    EXPECT_FALSE(h.files.exists("settings.ini"));
    const StringMap* saved = h.files.saved(kSettingsFile);
    ASSERT_NE(saved, nullptr);
    // The settings file is still there after the reset, but holds a single encoding entry: the
    // statistics and the tips flag written above are gone, which is why the globals show their
    // defaults.
    EXPECT_EQ(saved->size(), 1u);
    EXPECT_EQ(saved->begin()->first, "VRK_SINI:ENCODING");
}

TEST_F(Controller, ScreenshotsTakeTheFirstFreeNumberAndPutTheFolderOnTheClipboard) {
    h.system.folder = "/play";
    // Numbers 0 and 2 are taken, so the first free one is the gap at 1, not the number after the
    // highest.
    h.system.files = {"/play/Screeens", "/play/Screeens/Screen_0.png",
                      "/play/Screeens/Screen_2.png"};
    h.key(Key::S);
    h.frame();
    ASSERT_EQ(h.system.captures.size(), 1u);
    EXPECT_EQ(h.system.captures[0], "/play/Screeens/Screen_1.png");
    EXPECT_EQ(h.system.clipboard, "/play");
    h.key(Key::S);
    h.frame();
    // Getting 3 depends on the first capture now counting as a file: with 0, 1 and 2 taken, 3 is
    // the next free number.
    EXPECT_EQ(h.system.captures.back(), "/play/Screeens/Screen_3.png");
    // The folder is made when it is missing.
    h.system.files.clear();
    h.key(Key::S);
    h.frame();
    EXPECT_EQ(h.system.captures.back(), "/play/Screeens/Screen_0.png");
    EXPECT_TRUE(h.system.files.count("/play/Screeens"));
}

TEST(ControllerSound, SceneStartsNeverDoubleTheLoopsAndModeTwoCuesEveryTime) {
    // Sounds expected on a first level start and on a restart, for one sound mode. In mode 1 the
    // loops 0 and 2 are already running at the restart, so nothing is played again; in mode 2 loop
    // 0 keeps running while the one-shot cue 1 is played again.
    struct Case {
        double sfx;
        std::vector<int> first, restart;
    };
    const Case cases[] = {
        {1, {0, 2}, {}},
        {2, {0, 1}, {1}},
        {0, {}, {}},
    };
    for (const Case& c : cases) {
        Harness h;
        h.run_until([](Game& g) { return g.scene().name == kSceneIntro; });
        // The mode is set while the intro scene is up, before the level is entered, so that the
        // level's start already acts on it.
        h.gl().sfx = c.sfx;
        h.to_level();
        // The scene start's sounds belong to the frame after the one that entered the scene.
        h.frame();
        std::vector<int> plays = h.plays_in_frame(h.sounds().size() - 1);
        EXPECT_EQ(plays, c.first) << c.sfx;
        for (const SoundCmd& s : h.sounds().back()) {
            if (s.op == SoundCmd::Op::play) {
                // Sound 1 is the only one expected to play once; any other sound started here must
                // be a loop.
                EXPECT_EQ(s.loop, s.sound != 1);
            }
        }
        h.game().restart_scene();
        h.frame();
        // The first frame carries out the restart and the second holds the sounds of the new
        // start, so the last recorded frame is the one to check.
        h.frame();
        EXPECT_EQ(h.plays_in_frame(h.sounds().size() - 1), c.restart) << c.sfx;
    }
}

}  // namespace
}  // namespace gx

// The executable's tooling contract: options, report, trace, screenshots, scripts and the
// settings file it leaves behind. The program is the one without a window, which every build
// makes; screenshots come from the window's program where the build has one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "support/cli.h"

namespace {

namespace fs = std::filesystem;
using gx::test::Cli;
using gx::test::Outcome;
using gx::test::run;
using gx::test::slurp;

TEST_F(Cli, HelpListsEveryOption) {
    Outcome r = run("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* opt : {"--headless", "--frames", "--seed", "--save-dir", "--log", "--platform",
                            "--display", "--script", "--autoplay", "--screenshot", "--report",
                            "--trace", "--trace-draw", "--export-sounds"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
    // Space and Escape are developer keys: the play part names neither, the developer keys'
    // part names both and says what R does to the statistics.
    auto dev = r.out.find("Developer keys");
    ASSERT_NE(dev, std::string::npos);
    const std::string play = r.out.substr(0, r.out.find("Options:"));
    const std::string keys = r.out.substr(dev);
    for (const char* k : {"Space", "Escape"}) {
        EXPECT_EQ(play.find(k), std::string::npos) << k;
        EXPECT_NE(keys.find(k), std::string::npos) << k;
    }
    EXPECT_NE(keys.find("WIPE THE STATISTICS"), std::string::npos);
}

TEST_F(Cli, BadOptionsAreRefusedWithAReason) {
    const std::string long_value(5000, '7');
    const struct {
        std::string args;
        const char* reason;  // part of the message
    } bad[] = {
        {"--frames x", "--frames needs a whole number"},
        {"--platform amiga", "unknown platform 'amiga'"},
        {"--display 100", "--display needs WxH"},
        {"--screenshot 5", "--screenshot needs FRAME:FILE.png"},
        {"--bogus", "unknown option '--bogus'"},
        {"--seed -1", "--seed needs a whole number from 0 to 4294967295"},
        {"--frames", "option --frames needs a value"},
        // Numbers that used to get through.
        {"--frames 99999999999999999999999", "not '99999999999999999999999'"},
        {"--frames -1", "--frames needs a whole number"},
        {"'--frames= 5'", "unknown option"},
        {"--display infxinf", "each side from 64 to 16384 pixels"},
        {"--display nanx2340", "each side from 64 to 16384 pixels"},
        {"--display 1x100000", "each side from 64 to 16384 pixels"},
        {"--display 100x1000", "the longer side at most 8 times the shorter"},
        {"--display -1080x2340", "each side from 64 to 16384 pixels"},
        {"--seed " + long_value, "... (5000 characters)"},
        // Whole decimal pixels only: these were read as reals.
        {"--display 0x40x0x40", "in whole numbers"},
        {"--display 1e3x1e3", "in whole numbers"},
        {"--display 1080.0x2340", "in whole numbers"},
        {"--display +1080x2340", "in whole numbers"},
        {"--display 1080x", "in whole numbers"},
        // The server's rule for a display name, held at the door.
        {"--leaderboard-name ab", "--leaderboard-name needs 3 to 16 letters"},
        {"--leaderboard-name '   '", "--leaderboard-name needs 3 to 16 letters"},
        {"--leaderboard-name '<b>Rex</b>'", "not '<b>Rex</b>'"},
    };
    for (const auto& c : bad) {
        Outcome r = run("--headless " + c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.out.find("gorlax: "), std::string::npos) << c.args;
        EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
        EXPECT_LT(r.out.size(), 400u) << "the message repeats a long value whole";
    }
}

TEST_F(Cli, AFolderOrAPipeIsNoScript) {
    fs::create_directories(dir / "scripts");
    Outcome r = run("--headless --frames 5 --save-dir " + p("save") + " --script " + p("scripts"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("it is a folder, not a file"), std::string::npos) << r.out;
    // Nothing ever writes to this pipe. A plain blocking open for reading would wait for a writer
    // for ever, so the game has to refuse it before that, or this test hangs instead of failing.
    ASSERT_EQ(::mkfifo(p("pipe").c_str(), 0600), 0);
    r = run("--headless --frames 5 --save-dir " + p("save") + " --script " + p("pipe"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("cannot read the script"), std::string::npos) << r.out;
}

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// An output that cannot be written (a full disk, a device that refuses, a frame that never
// comes) is one line naming it once, and the run fails.
TEST_F(Cli, ALostOutputIsOneLineAndAFailure) {
    const std::string missing = p("no-such-folder") + "/shot.png";
    const struct {
        std::string args;
        std::string line;         // the whole message, after "gorlax: "
        std::string prefix = "";  // before the game, in the shell
        bool window = false;      // the window's program draws screenshots; the other has none
    } lost[] = {
        {"--report /dev/full", "cannot write the report /dev/full: No space left on device"},
        {"--trace /dev/full",
         "cannot write the trace /dev/full: No space left on device; the "
         "trace stops there"},
        {"--screenshot 10:/dev/full",
         "cannot write the screenshot /dev/full: No space left on device", "", true},
        {"--screenshot 10:" + missing,
         "cannot write the screenshot " + missing + ": No such file or directory", "", true},
        {"--screenshot 5000:" + p("x.png"),
         "no screenshot " + p("x.png") + ": frame 5000 never came (the run ended after frame 20)",
         "", true},
        // A full disk, as a file size limit of nothing at all.
        {"--report " + p("r.json"), "cannot write the report " + p("r.json") + ": File too large",
         "trap '' XFSZ; ulimit -f 0; exec "},
    };
    for (const auto& c : lost) {
        SCOPED_TRACE(c.args);
        const std::string exe = c.window ? gx::test::window_program() : gx::test::program();
        if (exe.empty()) continue;  // a build without the window: nothing to draw them with
        Outcome r =
            run("--headless --frames 20 --save-dir " + p("save") + " --log /dev/null " + c.args,
                c.prefix, exe);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(r.out, "gorlax: " + c.line + "\n");
    }
    EXPECT_FALSE(fs::exists(dir / "x.png"));
}

// Nothing the game opens waits for a pipe's reader: a pipe named as the log is refused and the
// run goes on without a log, one named as the trace ends the run, and one in window.ini's place
// is not read; each says so once. They used to hang the launch for good.
TEST_F(Cli, APipeIsNeverWaitedFor) {
    fs::create_directories(dir / "save");
    ASSERT_EQ(::mkfifo(p("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "save" / "window.ini").c_str(), 0600), 0);
    const std::string save = " --save-dir " + p("save");
    const struct {
        std::string args;
        int status;
        std::string line;
        bool window = false;  // run by the window's program
    } cases[] = {
        {"--headless --frames 20 --log " + p("pipe") + save, 0,
         "gorlax: cannot open the log " + p("pipe") +
             ": it is a pipe that nothing reads; going on without it"},
        {"--headless --frames 20 --log /dev/null --trace " + p("pipe") + save, 1,
         "gorlax: cannot write the trace " + p("pipe") + ": it is a pipe that nothing reads"},
        {"--headless --frames 20 --log /dev/null --report " + p("pipe") + save, 1,
         "gorlax: cannot write the report " + p("pipe") + ": it is a pipe that nothing reads"},
        // The window, on SDL's drivers that show and play nothing.
        {"--frames 30 --log /dev/null" + save, 0,
         "gorlax: window settings: " + p("save") +
             "/window.ini is a pipe, not a file: not read, and left as it is",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string exe = c.window ? gx::test::window_program() : gx::test::program();
        if (exe.empty()) continue;  // a build without the window
        Outcome r = run(c.args, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 ", exe);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_EQ(count_of(r.out, c.line), 1) << r.out;
        EXPECT_EQ(count_of(r.out, "gorlax: "), 1) << r.out;
    }
    EXPECT_EQ(fs::status(dir / "save" / "window.ini").type(), fs::file_type::fifo);
    EXPECT_EQ(fs::status(dir / "pipe").type(), fs::file_type::fifo);
}

// However the save folder is named, one that cannot be made is the same fault: one line and
// status 1, before anything starts.
TEST_F(Cli, AnUnusableSaveFolderFailsAlikeFromTheEnvironmentAndTheOption) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;  // puts it at the given path
    } unusable[] = {
        {"a file", [](const fs::path& at) { std::ofstream{at}; }},
        {"a pipe", [](const fs::path& at) { ::mkfifo(at.c_str(), 0600); }},
        {"a dangling link", [](const fs::path& at) { fs::create_symlink("/no-such-place", at); }},
    };
    for (const auto& u : unusable) {
        SCOPED_TRACE(u.what);
        const fs::path parent = dir / u.what;
        fs::create_directories(parent);
        u.make(parent / "gorlax");
        const std::string folder = (parent / "gorlax").string();
        Outcome by_env = run("--headless --frames 5", "XDG_DATA_HOME='" + parent.string() + "' ");
        Outcome by_option = run("--headless --frames 5 --save-dir '" + folder + "'");
        for (const Outcome& r : {by_env, by_option}) {
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_EQ(r.out.rfind("gorlax: cannot create the save folder " + folder + ": ", 0), 0u)
                << r.out;
            EXPECT_EQ(count_of(r.out, "\n"), 1) << r.out;
        }
    }
    for (const char* below_a_device : {"/dev/null/x"}) {
        Outcome by_env =
            run("--headless --frames 5", std::string("XDG_DATA_HOME=") + below_a_device + " ");
        Outcome by_option =
            run(std::string("--headless --frames 5 --save-dir ") + below_a_device + "/gorlax");
        EXPECT_EQ(by_env.status, 1) << by_env.out;
        EXPECT_EQ(by_env.out, by_option.out);
    }
}

// The extremes that are allowed still give a finite view and ground line, and a game that runs.
TEST_F(Cli, ExtremeAllowedDisplaysStillPlay) {
    // The first two sit on the limits: 512 / 64 and 16384 / 2048 are both exactly 8, the longest
    // shape allowed, and they use the smallest and the largest side. The third is the smallest
    // square.
    for (const char* display : {"64x512", "16384x2048", "64x64"}) {
        Outcome r = run(std::string("--headless --autoplay --frames 3000 --seed 2 --platform "
                                    "android --display ") +
                        display + " --save-dir " + p("save") + " --report " + p("r.json"));
        ASSERT_EQ(r.status, 0) << display << r.out;
        const auto report = nlohmann::json::parse(slurp(dir / "r.json"));
        EXPECT_EQ(report["frames"], 3000) << display;
        const double ground = report["Ground_y"].get<double>();
        EXPECT_TRUE(std::isfinite(ground) && ground > 0 && ground < 4320) << display;
    }
}

TEST_F(Cli, HeadlessRunReachesTheGameSceneAndReportsAndTraces) {
    // Neither a script nor --autoplay is given, so the run stays at the title for all its frames.
    // The checks on game overs and on the close up view below rely on that.
    Outcome r = run("--headless --frames 600 --seed 3 --save-dir " + p("save") + " --report " +
                    p("r.json") + " --trace " + p("t.jsonl"));
    ASSERT_EQ(r.status, 0) << r.out;
    auto report = nlohmann::json::parse(slurp(dir / "r.json"));
    EXPECT_EQ(report["frames"], 600);
    EXPECT_EQ(report["scene"], "R_Level_1");
    EXPECT_EQ(report["fps"], 60);
    for (const char* global :
         {"Score", "Tap_To_Start", "Run_Time_Run", "Run_Time_Level", "Ground_y", "games_nb",
          "highscore", "tips", "debug_info", "delay_adjust"})
        EXPECT_TRUE(report.contains(global)) << global;
    EXPECT_EQ(report["game_overs"], 0);
    EXPECT_EQ(report["entities"]["O_Computer"], 1);
    for (const char* k : {"mean", "p50", "p99", "max"})
        EXPECT_TRUE(report["frame_us"][k].is_number()) << k;

    std::ifstream trace(dir / "t.jsonl");
    std::string line;
    int lines = 0;
    std::set<std::string> scenes;
    nlohmann::json last;
    while (std::getline(trace, line)) {
        last = nlohmann::json::parse(line);
        ++lines;
        // The counter goes up before the comparison, so the first line must be frame 1, and a
        // skipped or repeated frame shows up at the line where it happens.
        EXPECT_EQ(last["frame"], lines);
        scenes.insert(last["scene"].get<std::string>());
    }
    EXPECT_EQ(lines, 600);
    // The set shows which scenes were visited, not in what order. An unexpected extra scene fails
    // the check as much as a missing one.
    EXPECT_EQ(scenes, (std::set<std::string>{"R_Boot", "R_Intro", "R_Level_1"}));
    // Before the start tap the camera holds the title close up, at 70 % of the port.
    EXPECT_DOUBLE_EQ(last["view"]["w"].get<double>(), 518.4 * 0.7);
    EXPECT_EQ(last["view"]["port_h"], 921.6);
    const auto& first = last["entities"][0];
    EXPECT_EQ(first["kind"], "O_Computer");
    for (const char* f : {"id", "x", "y", "hspeed", "vspeed", "gravity", "friction", "depth",
                          "sprite", "image_index", "image_speed", "xscale", "yscale", "alpha"})
        EXPECT_TRUE(first.contains(f)) << f;
    EXPECT_TRUE(last["sounds"].is_array());

    // The settings file keeps none of its keys or values in plain text.
    std::string settings = slurp(dir / "save" / "settings");
    // Without this check a missing file would pass the loop below, because nothing can be found in
    // an empty string.
    ASSERT_FALSE(settings.empty());
    for (const char* plain : {"options", "sfx", "VRK_SINI", "ENCODING", "stats"})
        EXPECT_EQ(settings.find(plain), std::string::npos) << plain;
}

TEST_F(Cli, ADamagedSettingsFileGivesTheTwoLinesAndTheGameGoesOn) {
    fs::create_directories(dir / "save");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // game starts.
    std::ofstream(dir / "save" / "settings") << "not ours";
    Outcome r = run("--headless --frames 300 --save-dir " + p("save") + " --log " + p("log.txt") +
                    " --report " + p("r.json"));
    ASSERT_EQ(r.status, 0) << r.out;
    std::string log = slurp(dir / "log.txt");
    // Searching backwards from position 0 can only match at the very start. The log must open with
    // these two lines, and whatever follows them is free.
    EXPECT_EQ(log.rfind("OPEN INI FOUND: settings\nOPEN INI NOT FOUND: settings\n", 0), 0u) << log;
    auto report = nlohmann::json::parse(slurp(dir / "r.json"));
    EXPECT_EQ(report["scene"], "R_Level_1");
    EXPECT_EQ(report["games_nb"], 1);
}

TEST_F(Cli, PhoneDisplaysGetA540WideView) {
    Outcome r = run("--headless --frames 260 --platform android --display 1080x2340 --save-dir " +
                    p("save") + " --trace " + p("t.jsonl"));
    ASSERT_EQ(r.status, 0) << r.out;
    std::ifstream trace(dir / "t.jsonl");
    // The final getline, the one that fails, may leave line empty, so each line is copied to last
    // while it is still good.
    std::string line, last;
    while (std::getline(trace, line)) last = line;
    auto j = nlohmann::json::parse(last);
    EXPECT_EQ(j["scene"], "R_Level_1");
    // Both sides of the display are halved, 1080 to 540 and 2340 to 1170, so the view keeps the
    // shape of the screen.
    EXPECT_EQ(j["view"]["port_w"], 540);
    EXPECT_EQ(j["view"]["port_h"], 1170);
    // The title close up, at 70 % of the port.
    EXPECT_DOUBLE_EQ(j["view"]["w"].get<double>(), 540 * 0.7);
    EXPECT_DOUBLE_EQ(j["view"]["h"].get<double>(), 1170 * 0.7);
}

TEST_F(Cli, ScriptsDriveTheGameAndScreenshotsArePngs) {
    std::ofstream(dir / "s.txt") << "# start, then ask for a wave number\n"
                                    "230 press 300 300\n"
                                    "240 key 3\n"
                                    "240 answer 12\n";
    // The screenshot is drawn by the window's renderer, which only the window's program has.
    const std::string window_program = gx::test::window_program();
    const std::string shot = window_program.empty() ? "" : " --screenshot 245:" + p("shot.png");
    Outcome r =
        run("--headless --frames 250 --seed 1 --save-dir " + p("save") + " --script " + p("s.txt") +
                " --report " + p("r.json") + shot + " --trace " + p("t.jsonl") + " --trace-draw",
            "", window_program.empty() ? gx::test::program() : window_program);
    ASSERT_EQ(r.status, 0) << r.out;
    auto report = nlohmann::json::parse(slurp(dir / "r.json"));
    EXPECT_GE(report["Tap_To_Start"], 1);
    EXPECT_EQ(report["debug_wave_nb"], 12);
    if (!window_program.empty()) {
        std::string png = slurp(dir / "shot.png");
        ASSERT_GT(png.size(), 8u);
        EXPECT_EQ(png.substr(1, 3), "PNG");
    }
    std::ifstream trace(dir / "t.jsonl");
    std::string line;
    std::getline(trace, line);
    auto j = nlohmann::json::parse(line);
    EXPECT_TRUE(j["draw"].is_array());

    std::ofstream(dir / "bad.txt") << "12 jump\n";
    Outcome bad =
        run("--headless --frames 5 --save-dir " + p("save") + " --script " + p("bad.txt"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("line 1"), std::string::npos) << bad.out;
}

// A player with only a gamepad gets through the first run: the start, both pages of the tips,
// the game over at the first enemy, the restart and the next run, which the stored flag sends
// straight to the waves. The same presses from a keyboard stay at the tips, as they must.
TEST_F(Cli, AGamepadAlonePlaysTheFirstRunThroughTheTipsAndTheRestart) {
    const struct {
        const char* device;
        const char* press;  // the script's event for one press of this device
        int game_overs, games_nb, tips;
    } cases[] = {
        {"gamepad", "pad a", 1, 2, 0},
        {"keyboard", "key w", 0, 1, 1},
    };
    for (const auto& c : cases) {
        const fs::path save = dir / c.device;
        std::ofstream(dir / "s.txt") << "300 " << c.press << "\n"   // the start
                                     << "360 " << c.press << "\n"   // the tips' first page
                                     << "420 " << c.press << "\n"   // ... and the second
                                     << "620 " << c.press << "\n"   // restart on the panel
                                     << "720 " << c.press << "\n";  // the next run's start
        Outcome r = run("--headless --frames 760 --seed 5 --save-dir " + save.string() +
                        " --script " + p("s.txt") + " --report " + p("r.json"));
        ASSERT_EQ(r.status, 0) << r.out;
        auto report = nlohmann::json::parse(slurp(dir / "r.json"));
        EXPECT_EQ(report["game_overs"], c.game_overs) << c.device;
        EXPECT_EQ(report["games_nb"], c.games_nb) << c.device;  // read at the new scene start
        EXPECT_EQ(report["tips"], c.tips) << c.device;
        EXPECT_EQ(report["entities"].value("O_Tips", 0), c.tips) << c.device;
        if (c.game_overs) {
            EXPECT_EQ(report["Tap_To_Start"], 1) << "the next run started";
            EXPECT_EQ(report["entities"].value("O_Enemies", 0), 1) << "and went to the waves";
        }
    }
}

}  // namespace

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
    ASSERT_EQ(::mkfifo(p("pipe").c_str(), 0600), 0);
    r = run("--headless --frames 5 --save-dir " + p("save") + " --script " + p("pipe"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("cannot read the script"), std::string::npos) << r.out;
}

// The extremes that are allowed still give a finite view and ground line, and a game that runs.
TEST_F(Cli, ExtremeAllowedDisplaysStillPlay) {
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
        EXPECT_EQ(last["frame"], lines);
        scenes.insert(last["scene"].get<std::string>());
    }
    EXPECT_EQ(lines, 600);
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
    ASSERT_FALSE(settings.empty());
    for (const char* plain : {"options", "sfx", "VRK_SINI", "ENCODING", "stats"})
        EXPECT_EQ(settings.find(plain), std::string::npos) << plain;
}

TEST_F(Cli, ADamagedSettingsFileGivesTheTwoLinesAndTheGameGoesOn) {
    fs::create_directories(dir / "save");
    std::ofstream(dir / "save" / "settings") << "not ours";
    Outcome r = run("--headless --frames 300 --save-dir " + p("save") + " --log " + p("log.txt") +
                    " --report " + p("r.json"));
    ASSERT_EQ(r.status, 0) << r.out;
    std::string log = slurp(dir / "log.txt");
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
    std::string line, last;
    while (std::getline(trace, line)) last = line;
    auto j = nlohmann::json::parse(last);
    EXPECT_EQ(j["scene"], "R_Level_1");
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
    const std::string window_program = GORLAX_WINDOW_EXE;
    const std::string shot = window_program.empty() ? "" : " --screenshot 245:" + p("shot.png");
    Outcome r =
        run("--headless --frames 250 --seed 1 --save-dir " + p("save") + " --script " + p("s.txt") +
                " --report " + p("r.json") + shot + " --trace " + p("t.jsonl") + " --trace-draw",
            window_program.empty() ? gx::test::program() : window_program);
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

}  // namespace

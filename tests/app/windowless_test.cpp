// The program without a window (-DGORLAX_WINDOW=OFF, which a build with the window makes too):
// it says what it leaves out, refuses it plainly, links no window or libcurl library, plays the
// same game as the window's program and accepts its proofs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/cli.h"

namespace {

namespace fs = std::filesystem;
using gx::test::Cli;
using gx::test::Outcome;
using gx::test::program;
using gx::test::run;
using gx::test::run_command;
using gx::test::slurp;

// The text with every run of spaces and line breaks made one space.
std::string one_line(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n';
        if (!space || (!out.empty() && out.back() != ' ')) out += space ? ' ' : c;
    }
    return out;
}

TEST_F(Cli, WindowlessHelpSaysWhatTheBuildLeavesOut) {
    Outcome r = run("--help");
    EXPECT_EQ(r.status, 0);
    r.out = one_line(r.out);
    for (const char* part :
         {"Usage: gorlax --headless [OPTIONS]", "configured with -DGORLAX_WINDOW=OFF", "no window",
          "no sound device", "no screenshots (--screenshot, developer key S)",
          "no backend client (GORLAX_PARSE_URL, --leaderboard-name)"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
}

// Refused before anything starts: no save folder, no log, no trace.
TEST_F(Cli, WindowlessRefusesWhatItLeavesOut) {
    const struct {
        const char* env;
        const char* args;
        const char* reason;
    } cases[] = {
        {"", "",
         "a build configured with -DGORLAX_WINDOW=OFF has no window: run it with --headless"},
        {"", "--fullscreen",
         "a build configured with -DGORLAX_WINDOW=OFF has no window: run it with --headless"},
        {"", "--headless --screenshot 5:shot.png",
         "--screenshot needs the window's renderer, which a build configured with "
         "-DGORLAX_WINDOW=OFF leaves out"},
        {"GORLAX_PARSE_URL=http://127.0.0.1:9", "--headless",
         "GORLAX_PARSE_URL names a backend, but a build configured with -DGORLAX_WINDOW=OFF has "
         "no backend client"},
        {"", "--headless --leaderboard-name Rex",
         "--leaderboard-name needs the backend client, which a build configured with "
         "-DGORLAX_WINDOW=OFF leaves out"},
    };
    for (const auto& c : cases) {
        Outcome r = run_command(std::string("env ") + c.env + " " + program() + " " + c.args +
                                " --frames 5 --save-dir " + p("save") + " --trace " + p("t.jsonl"));
        EXPECT_EQ(r.status, 2) << c.args << r.out;
        EXPECT_NE(r.out.find(std::string("gorlax: ") + c.reason), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(dir / "save")) << c.args;
        EXPECT_FALSE(fs::exists(dir / "t.jsonl")) << c.args;
    }
    // A backend address that is set but empty names none: the run goes on.
    Outcome r = run_command("env GORLAX_PARSE_URL= " + program() +
                            " --headless --frames 5 --save-dir " + p("save"));
    EXPECT_EQ(r.status, 0) << r.out;
}

// The developer key that saves a screenshot says it cannot, and the run goes on.
TEST_F(Cli, WindowlessScreenshotKeySaysItHasNoRenderer) {
    std::ofstream(dir / "s.txt") << "250 key s\n";
    Outcome r = run_command("cd " + dir.string() + " && " + program() +
                            " --headless --frames 300 --save-dir save --script s.txt");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Screen_0.png: a build configured with -DGORLAX_WINDOW=OFF has no "
                         "renderer to draw it with"),
              std::string::npos)
        << r.out;
}

TEST_F(Cli, WindowlessLinksNoWindowOrCurlLibrary) {
    Outcome r = run_command("ldd " + program());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("libc.so"), std::string::npos) << r.out;
    for (const char* library : {"libSDL2", "libcurl", "libfreetype", "libpng", "libGL"})
        EXPECT_EQ(r.out.find(library), std::string::npos) << library << "\n" << r.out;
    // Nor does it load libcurl later, as the window's program does when a backend is named.
    EXPECT_EQ(slurp(program()).find("libcurl.so"), std::string::npos);
}

// The same frames and the same sounds as the window's program run headless.
TEST_F(Cli, WindowlessPlaysTheSameGameAsTheWindowProgram) {
    const std::string window_program = gx::test::window_program();
    if (window_program.empty()) GTEST_SKIP() << "this build makes no window program";
    const struct {
        std::string exe;
        fs::path out;
    } programs[] = {{program(), dir / "windowless"}, {window_program, dir / "window"}};
    for (const auto& program : programs) {
        const std::string out = program.out.string();
        Outcome r = run("--export-sounds " + out + "/sounds", "", program.exe);
        ASSERT_EQ(r.status, 0) << program.exe << r.out;
        r = run("--headless --autoplay --seed 5 --frames 1800 --save-dir " + out + " --trace " +
                    out + "/trace.jsonl",
                "", program.exe);
        ASSERT_EQ(r.status, 0) << program.exe << r.out;
    }
    const fs::path a = programs[0].out, b = programs[1].out;
    const std::string trace = slurp(a / "trace.jsonl");
    EXPECT_GT(trace.size(), 1000u);
    EXPECT_TRUE(trace == slurp(b / "trace.jsonl")) << "the two programs' traces differ";
    int sounds = 0;
    for (const auto& f : fs::directory_iterator(a / "sounds")) {
        EXPECT_TRUE(slurp(f.path()) == slurp(b / "sounds" / f.path().filename())) << f.path();
        ++sounds;
    }
    EXPECT_GT(sounds, 10);
}

// The server's replay of a run needs no window: the proofs the window's program leaves at its
// game overs are each accepted by this one.
TEST_F(Cli, WindowlessVerifiesTheWindowProgramsProofs) {
    const std::string window_program = gx::test::window_program();
    if (window_program.empty()) GTEST_SKIP() << "this build makes no window program";
    // Presses low on a phone's view: runs start, jump now and then, and end, a few of them.
    std::ofstream presses(dir / "presses.txt");
    for (int f = 300, step = 17; f < 4000; f += step, step = 7 + (step * 7 + 3) % 41)
        presses << f << " press " << 120 + f % 190 << " " << 950 + f % 150 << "\n";
    presses.close();
    Outcome made =
        run("--headless --seed 23 --frames 4000 --platform android --display 1080x2340 "
            "--save-dir " +
                p("save") + " --script " + p("presses.txt") + " --proof-out " + p("proofs"),
            "", window_program);
    ASSERT_EQ(made.status, 0) << made.out;
    int proofs = 0;
    for (int n = 1; fs::exists(dir / "proofs" / ("proof-" + std::to_string(n) + ".json")); ++n) {
        Outcome v = run("--verify-proof " + p("proofs") + "/proof-" + std::to_string(n) + ".json");
        EXPECT_EQ(v.status, 0) << v.out;
        EXPECT_NE(v.out.find("\"ok\":true"), std::string::npos) << v.out;
        ++proofs;
    }
    EXPECT_GE(proofs, 2);
}

}  // namespace

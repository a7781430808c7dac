#pragma once
// Running a gorlax program from a test: its exit status and everything it printed, and a fresh
// folder for each test. The program is GORLAX_EXE, the one the test binary was built to run, or
// the one GORLAX_TEST_PROGRAM names (scripts/test runs these tests on another build's program).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/files.h"

namespace gx::test {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
};

// Runs a shell command line, standard error with standard output.
inline Outcome run_command(const std::string& command) {
    Outcome r;
    std::string cmd = command + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

inline std::string program() {
    const char* other = std::getenv("GORLAX_TEST_PROGRAM");
    return other && *other ? other : GORLAX_EXE;
}

// `prefix` goes before the game in the shell's command: variables, a wrapper, set-up.
inline Outcome run(const std::string& args, const std::string& prefix = "",
                   const std::string& exe = program()) {
    return run_command(prefix + exe + " " + args);
}

// The window's program, where the build makes one as well: empty in a build without the window.
inline std::string window_program() {
    return GORLAX_WINDOW_EXE;
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("gorlax-cli-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string p(const char* name) { return (dir / name).string(); }
    fs::path dir;
};

}  // namespace gx::test

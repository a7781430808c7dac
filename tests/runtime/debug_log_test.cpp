// The log file keeps to its bound: the oldest half goes, whole lines stay, the newest are kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/debug_log.h"

namespace gx {
namespace {

// Binary mode makes the string's size equal the file's size in bytes, which the limit checks rely
// on.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The seed and the test name go into the folder name to keep tests apart. The folder is made
// before any log is opened in it.
class FileLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("gorlax_log_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = dir / "gorlax.log";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir, path;
};

TEST_F(FileLogTest, DropsTheOldestHalfPastTheLimitAtALineBoundary) {
    {
        FileLog log(path.string(), 1000);
        // The 200 lines come to 1690 bytes, so the limit of 1000 is passed and at least one trim
        // must happen.
        for (int i = 0; i < 200; ++i) log.line("line " + std::to_string(i));
    }
    std::string text = slurp(path);
    EXPECT_LE(text.size(), 1000u);
    EXPECT_GE(text.size(), 400u);  // about half the limit is kept after each trim
    // The last line is 9 bytes with its newline, so this position means it ends the file.
    EXPECT_EQ(text.rfind("line 199\n"), text.size() - 9);
    EXPECT_EQ(text.find("line 0\n"), std::string::npos);
    // Every kept line is whole.
    EXPECT_EQ(text.rfind("line ", 0), 0u);
    // No temporary file may stay beside the log after a trim.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}

TEST_F(FileLogTest, AnOversizedLogFromAnEarlierLaunchIsTrimmedOnOpening) {
    {
        std::ofstream old(path, std::ios::binary);
        // These lines take 2290 bytes, more than twice the limit, before the log is opened.
        for (int i = 0; i < 300; ++i) old << "old " << i << '\n';
    }
    FileLog log(path.string(), 1000);
    log.line("new");
    // The log is still open here, so the new line must reach the file without waiting for it to
    // close.
    std::string text = slurp(path);
    EXPECT_LE(text.size(), 1000u);
    // Searching backwards from position 0 can match only at the start, so the trimmed file must
    // begin with a whole line.
    EXPECT_EQ(text.rfind("old ", 0), 0u);
    EXPECT_NE(text.find("old 299\nnew\n"), std::string::npos);
}

TEST_F(FileLogTest, ALogUnderTheLimitIsAppendedToUntouched) {
    { std::ofstream(path, std::ios::binary) << "earlier\n"; }
    {
        FileLog log(path.string(), 1000);
        log.line("later");
    }
    EXPECT_EQ(slurp(path), "earlier\nlater\n");
}

}  // namespace
}  // namespace gx

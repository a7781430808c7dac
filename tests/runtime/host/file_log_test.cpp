// The log file keeps to its bound: the oldest half goes, whole lines stay, the newest are kept.
// Only a regular file of the game's own is ever trimmed, never through a link; devices, pipes,
// links and files with other names are written to as they are.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/host/file_log.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace gx {
namespace {

namespace fs = std::filesystem;

using test::names_in;
using test::slurp;

class FileLogTest : public ::testing::Test {
protected:
    test::TempDir tmp;
    fs::path dir = tmp.path(), path = dir / "gorlax.log";
};

TEST_F(FileLogTest, DropsTheOldestHalfPastTheLimitAtALineBoundary) {
    {
        FileLog log(path.string(), 1000);
        for (int i = 0; i < 200; ++i) log.line("line " + std::to_string(i));
    }
    std::string text = slurp(path);
    EXPECT_LE(text.size(), 1000u);
    EXPECT_GE(text.size(), 400u);  // about half the limit is kept after each trim
    EXPECT_EQ(text.rfind("line 199\n"), text.size() - 9);
    EXPECT_EQ(text.find("line 0\n"), std::string::npos);
    // Every kept line is whole.
    EXPECT_EQ(text.rfind("line ", 0), 0u);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"gorlax.log"});
}

TEST_F(FileLogTest, AnOversizedLogFromAnEarlierLaunchIsTrimmedOnOpening) {
    {
        std::ofstream old(path, std::ios::binary);
        for (int i = 0; i < 300; ++i) old << "old " << i << '\n';
    }
    FileLog log(path.string(), 1000);
    log.line("new");
    log.settle();  // the trim runs beside the launch
    std::string text = slurp(path);
    EXPECT_LE(text.size(), 1000u);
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

// Lines go on being written, from several threads, while trims run beside them: none of the
// newest is lost or cut; each writer's kept lines run on without a gap to its last one.
TEST_F(FileLogTest, NoLineIsLostWhileATrimRuns) {
    constexpr int kThreads = 3, kLines = 20000;
    {
        FileLog log(path.string(), 20000);
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t)
            writers.emplace_back([&log, t] {
                for (int i = 0; i < kLines; ++i)
                    log.line("writer " + std::to_string(t) + " line " + std::to_string(i));
            });
        for (auto& w : writers) w.join();
    }
    std::istringstream in(slurp(path));
    std::string line;
    int next[kThreads] = {-1, -1, -1};
    int lines = 0;
    while (std::getline(in, line)) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "writer %d line %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        if (next[t] >= 0) {
            ASSERT_EQ(i, next[t]) << "a line of writer " << t << " is missing";
        }
        next[t] = i + 1;
        ++lines;
    }
    EXPECT_GT(lines, 100);
    // The kept lines are the newest: those of a writer run on to its last.
    for (int t = 0; t < kThreads; ++t) {
        if (next[t] >= 0) {
            EXPECT_EQ(next[t], kLines) << "writer " << t;
        }
    }
    EXPECT_LE(slurp(path).size(), 20000u);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"gorlax.log"});
}

// A trim cut short by a kill leaves its file beside the log: the next launch removes it, unless
// a trim still holds it; nothing else of a like name goes.
TEST_F(FileLogTest, WhatAKilledTrimLeftGoesAtTheNextLaunch) {
    const fs::path stale = dir / "gorlax.log.trim-a1b2c3", live = dir / "gorlax.log.trim-d4e5f6";
    std::ofstream(stale) << "old lines\n";
    std::ofstream(live) << "being written\n";
    const int held = ::open(live.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::ofstream(dir / "gorlax.log.trim-mine") << "not a trim's name\n";
    std::ofstream(dir / "outside.txt") << "precious\n";
    fs::create_symlink(dir / "outside.txt", dir / "gorlax.log.trim-g7h8i9");
    { FileLog log(path.string(), 1000); }
    ::close(held);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"gorlax.log", "gorlax.log.trim-d4e5f6",
                                                       "gorlax.log.trim-g7h8i9",
                                                       "gorlax.log.trim-mine", "outside.txt"}));
}

// What was once planted beside the log: the trim's fixed temporary name, linked to a file
// outside. The trim never writes through it, and the log stays a file of its own.
TEST_F(FileLogTest, ALinkPlantedBesideTheLogIsNeverWrittenThrough) {
    const fs::path outside = dir / "outside.txt";
    std::ofstream(outside) << "precious\n";
    fs::create_symlink(outside, dir / "gorlax.log.tmp");
    {
        FileLog log(path.string(), 1000);
        for (int i = 0; i < 500; ++i) log.line("line " + std::to_string(i));
    }
    EXPECT_EQ(slurp(outside), "precious\n");
    EXPECT_TRUE(fs::is_symlink(dir / "gorlax.log.tmp"));
    EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::regular);
    EXPECT_LE(slurp(path).size(), 1000u);
}

// What is not a regular file of the game's own is logged to as it is and stays what it was.
TEST_F(FileLogTest, ALogThatIsNotAFileOfItsOwnIsNeverTrimmed) {
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> make;  // false: this machine cannot make it
        std::function<void(const fs::path&)> check;
    };
    const fs::path real = dir / "real.log";
    auto untrimmed = [&](const fs::path& file) {
        const std::string text = slurp(file);
        EXPECT_EQ(text.rfind("line 0\n", 0), 0u);
        EXPECT_NE(text.find("line 299\n"), std::string::npos);
    };
    const Case cases[] = {
        {"a link to a log elsewhere",
         [&](const fs::path& p) {
             std::ofstream{real};
             fs::create_symlink(real, p);
             return true;
         },
         [&](const fs::path& p) {
             EXPECT_TRUE(fs::is_symlink(p));
             untrimmed(real);
         }},
        {"a file with a second name",
         [&](const fs::path& p) {
             std::ofstream{real};
             fs::create_hard_link(real, p);
             return true;
         },
         [&](const fs::path& p) {
             EXPECT_TRUE(fs::equivalent(p, real));
             untrimmed(real);
         }},
        // The same node as /dev/null; only root may make one.
        {"a device node",
         [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         [](const fs::path& p) { EXPECT_EQ(fs::status(p).type(), fs::file_type::character); }},
        // Left by a run as root; only root may make one.
        {"a file of another user",
         [](const fs::path& p) {
             std::ofstream{p};
             return ::geteuid() == 0 && ::chown(p.c_str(), 65534, 65534) == 0;
         },
         [&](const fs::path& p) { untrimmed(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(real);
        fs::remove(path);
        if (!c.make(path)) continue;
        {
            FileLog log(path.string(), 1000);
            ASSERT_TRUE(log.ok());
            EXPECT_FALSE(log.trimmed());
            for (int i = 0; i < 300; ++i) log.line("line " + std::to_string(i));
        }
        c.check(path);
        for (const auto& name : names_in(dir))
            EXPECT_TRUE(name == "gorlax.log" || name == "real.log") << name;
    }
}

// A link put in the log's place after it was opened (another program, or a hostile one):
// the trim sees that the name is no longer its file and leaves both be.
TEST_F(FileLogTest, ALogReplacedWhileOpenIsLeftBe) {
    const fs::path outside = dir / "outside.txt";
    std::ofstream(outside) << "precious\n";
    {
        FileLog log(path.string(), 1000);
        ASSERT_TRUE(log.trimmed());
        fs::rename(path, dir / "moved.log");
        fs::create_symlink(outside, path);
        for (int i = 0; i < 300; ++i) log.line("line " + std::to_string(i));
    }
    EXPECT_EQ(slurp(outside), "precious\n");
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_NE(slurp(dir / "moved.log").find("line 299\n"), std::string::npos);
}

// Opening a pipe for writing waits for a reader: the log never waits. A pipe that nothing reads
// is refused, with the reason; one that is read gets every line, untrimmed.
TEST_F(FileLogTest, APipeIsReadOrRefusedNeverWaitedFor) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::atomic<bool> opened{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 500 && !opened; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A log that waits for a reader would wait for ever: this one sets it free.
        if (!opened) ::close(::open(path.c_str(), O_RDONLY | O_NONBLOCK));
    });
    {
        FileLog log(path.string());
        opened = true;
        watchdog.join();
        EXPECT_FALSE(log.ok());
        EXPECT_EQ(log.error(), "it is a pipe that nothing reads");
        log.line("goes nowhere");
    }

    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        FileLog log(path.string(), 1000);
        ASSERT_TRUE(log.ok());
        EXPECT_FALSE(log.trimmed());
        for (int i = 0; i < 3; ++i) log.line("line " + std::to_string(i));
    }
    char buf[64] = {};
    EXPECT_EQ(::read(reader, buf, sizeof buf - 1), 21);
    EXPECT_STREQ(buf, "line 0\nline 1\nline 2\n");
    ::close(reader);
    EXPECT_EQ(fs::status(path).type(), fs::file_type::fifo);
}

}  // namespace
}  // namespace gx

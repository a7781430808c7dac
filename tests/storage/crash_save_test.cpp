// Saves cut short and saves that cannot happen. A process that is saving the settings store gets
// SIGKILL at a random moment, hundreds of times: after every kill the file must load as one
// complete map, the one before the save or the one after it, never a mixture and never damaged.
// Then the game itself on a full disk, in a read-only folder, with a folder in the file's place
// and with a file it may not read: it plays on, logs the problem once and keeps the file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/save_setup.h"
#include "runtime/host/secure_map_file.h"
#include "storage/settings_store.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace gx {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMixin = "crashmx";
const char* const kStats[] = {"games_nb", "jumps_nb", "time_played", "highscore",
                              "score_cumulated"};

FileKey test_key() {
    return *file_key_from_hex(std::string(64, 'c'));
}

// One visit that writes the same number under every key, plus a text long enough that a save
// takes a few writes' worth of time.
void visit(SecureMapFiles& files, long long n) {
    SiniState state;
    NullLog log;
    const SiniContext ctx{state, files, log, kMixin};
    vrk_sini_open(ctx, "settings");
    for (const char* key : kStats) vrk_sini_write_real(ctx, "stats", key, static_cast<double>(n));
    vrk_sini_write_string(ctx, "notes", "padding", std::string(4000, 'a' + n % 26));
    vrk_sini_close(ctx);
}

// The number every key holds, or -1 when the file is missing, damaged or mixed.
long long stored_number(SecureMapFiles& files) {
    if (!files.load("settings")) return -1;
    SiniState state;
    NullLog log;
    const SiniContext ctx{state, files, log, kMixin};
    vrk_sini_open(ctx, "settings");
    const double first = vrk_sini_read_real(ctx, "stats", kStats[0], -1);
    bool same = true;
    for (const char* key : kStats)
        same = same && vrk_sini_read_real(ctx, "stats", key, -2) == first;
    const std::string padding = vrk_sini_read_string(ctx, "notes", "padding", "");
    same = same && padding == std::string(4000, 'a' + static_cast<long long>(first) % 26);
    // No close: this check must not write a file of its own.
    state.vrk_sini_map.reset();
    return same ? static_cast<long long>(first) : -1;
}

int temp_files(const fs::path& dir) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().rfind(".gxsm-", 0) == 0) ++n;
    return n;
}

// Starts a child that saves visit after visit, from `from` upwards, until it is killed.
pid_t start_saver(const fs::path& dir, long long from) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        DirectorySecureMapFiles files(dir, test_key());
        for (long long n = from;; ++n) visit(files, n);
    }
    return pid;
}

TEST(CrashSafeSave, EveryKillLeavesTheOldOrTheNewCompleteMap) {
    test::TempDir tmp;
    const fs::path dir = tmp.path() / "saves";
    DirectorySecureMapFiles files(dir, test_key());
    visit(files, 0);

    // Kills land within the first few saves of a fresh saver, however fast this build forks
    // and saves: one saver that makes a single visit times it.
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t once = ::fork();
    if (once == 0) {
        DirectorySecureMapFiles own(dir, test_key());
        visit(own, 0);
        ::_exit(0);
    }
    ::waitpid(once, nullptr, 0);
    const double visit_us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    std::mt19937 rng(20261224);
    std::uniform_real_distribution<double> delay_us(visit_us / 4, visit_us * 3);
    constexpr int kKills = 300;
    long long last = 0;
    int mid_save = 0, moved_on = 0;
    for (int i = 0; i < kKills; ++i) {
        const pid_t pid = start_saver(dir, last + 1);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::duration<double, std::micro>(delay_us(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself";
        if (temp_files(dir) > 0) ++mid_save;

        const long long now = stored_number(files);
        ASSERT_GE(now, last) << "kill " << i << ": the file is damaged, mixed or older";
        if (now > last) ++moved_on;
        last = now;
        // Leftovers of killed saves go with the next visit that opens the store.
        visit(files, ++last);
        EXPECT_EQ(temp_files(dir), 0) << "kill " << i;
    }
    std::printf("%d kills: %d during a save, %d after at least one finished save\n", kKills,
                mid_save, moved_on);
    // Otherwise the kills missed the saves and the test proved nothing.
    EXPECT_GT(mid_save, kKills / 10);
}

pid_t start_game(const fs::path& dir, const std::string& seed, const std::string& frames) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string save_dir = dir.string(), log = (dir / "gorlax.log").string();
        ::execl(GORLAX_EXE, GORLAX_EXE, "--headless", "--autoplay", "--frames", frames.c_str(),
                "--seed", seed.c_str(), "--save-dir", save_dir.c_str(), "--log", log.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

double run_ms(const fs::path& dir, const std::string& frames) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = start_game(dir, "1", frames);
    ::waitpid(pid, nullptr, 0);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The game itself, killed at random moments of a headless autoplay run (a store visit at every
// scene start and game over). Its statistics only ever grow from one kill to the next.
TEST(CrashSafeSave, KilledGameKeepsACompleteFileOfGrowingStatistics) {
    test::TempDir tmp;
    const fs::path dir = tmp.path() / "saves", scratch = tmp.path() / "scratch";
    fs::create_directories(dir);
    DirectorySecureMapFiles files(dir, app::build_file_key());
    // Kills land from the end of start-up to a few games in, however fast this build runs.
    const double start_ms = run_ms(scratch, "1");
    const double frame_ms = std::max(0.0, run_ms(scratch, "3001") - start_ms) / 3000;
    const double window_ms = std::max(100.0, 15000 * frame_ms);
    const int kills = std::clamp(static_cast<int>(25000 / (start_ms + window_ms / 2)), 8, 30);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> delay_ms(start_ms, start_ms + window_ms);
    double last_games = 0, last_time = 0;
    for (int i = 0; i < kills; ++i) {
        const pid_t pid = start_game(dir, std::to_string(i + 1), "100000000");
        ASSERT_GE(pid, 0);
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delay_ms(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the game ended by itself: " << status;
        if (!files.exists("settings")) continue;  // killed before its first save
        const std::optional<StringMap> map = files.load("settings");
        ASSERT_TRUE(map) << "kill " << i << " left a damaged file";

        SiniState state;
        NullLog log;
        const SiniContext ctx{state, files, log};
        vrk_sini_open(ctx, "settings");
        const double games = vrk_sini_read_real(ctx, "stats", "games_nb", 1);
        const double time = vrk_sini_read_real(ctx, "stats", "time_played", 0);
        state.vrk_sini_map.reset();
        EXPECT_GE(games, last_games) << "kill " << i;
        EXPECT_GE(time, last_time) << "kill " << i;
        last_games = games;
        last_time = time;
    }
    EXPECT_GT(last_games, 1) << "no game over was ever saved";
}

// ---- the game on a folder it cannot write ---------------------------------------------------

using test::slurp;

// Mounts are only tried in a mount namespace of this test process's own, so nothing it mounts
// is seen outside and everything goes when the process ends. GORLAX_TEST_NO_MOUNT=1 tries the
// ways of machines that allow no mount.
bool can_mount() {
    static const bool ok = ::geteuid() == 0 && !std::getenv("GORLAX_TEST_NO_MOUNT") &&
                           ::unshare(CLONE_NEWNS) == 0 &&
                           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return ok;
}

struct Mounted {
    fs::path at;
    ~Mounted() {
        if (!at.empty()) ::umount2(at.c_str(), MNT_DETACH);
    }
};

// How a child gets its fault where this machine allows no mount: a file size limit for a full
// disk, another user for permissions.
struct ChildSetup {
    rlim_t file_size_limit = RLIM_INFINITY;
    bool as_nobody = false;
};

void apply(const ChildSetup& c) {
    if (c.file_size_limit != RLIM_INFINITY) {
        // Over the limit a write then fails with EFBIG instead of the signal ending the process.
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{c.file_size_limit, c.file_size_limit};
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    if (c.as_nobody) {
        ::setgroups(0, nullptr);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
    }
}

struct GameRun {
    int status = -1;  // exit code; -1 when killed or not started
    std::string log;
};

// The game headless on `save_dir` with its log on standard error, read through a pipe (a pipe
// is no file, so a file size limit leaves the log whole); `on_line` sees each line as it comes.
GameRun run_game(const std::string& exe, const fs::path& save_dir, const ChildSetup& setup,
                 int frames = 20000,
                 const std::function<void(std::string_view)>& on_line = nullptr) {
    int pipe_fd[2];
    if (::pipe(pipe_fd) != 0) return {};
    const std::string frames_text = std::to_string(frames), dir = save_dir.string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe_fd[1], 1);
        ::dup2(pipe_fd[1], 2);
        ::close(pipe_fd[0]);
        ::close(pipe_fd[1]);
        apply(setup);
        ::execl(exe.c_str(), exe.c_str(), "--headless", "--autoplay", "--seed", "3", "--frames",
                frames_text.c_str(), "--save-dir", dir.c_str(), "--log", "-",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe_fd[1]);
    GameRun r;
    char buf[4096];
    std::size_t seen = 0;
    for (ssize_t n; (n = ::read(pipe_fd[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        r.log.append(buf, static_cast<std::size_t>(n));
        for (std::size_t nl; on_line && (nl = r.log.find('\n', seen)) != std::string::npos;) {
            on_line(std::string_view(r.log).substr(seen, nl - seen));
            seen = nl + 1;
        }
    }
    ::close(pipe_fd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    return r;
}

int lines_containing(const std::string& log, std::string_view what) {
    int n = 0;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        if (std::string_view(log).substr(start, end - start).find(what) != std::string_view::npos)
            ++n;
        start = end + 1;
    }
    return n;
}

using test::names_in;

class SaveFaults : public ::testing::Test {
protected:
    void SetUp() override {
        // Another user must be able to reach the folder and run a copy of the game.
        fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        exe = (tmp.path() / "gorlax").string();
        fs::copy_file(GORLAX_EXE, exe);
        fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        fs::create_directories(dir);
        // A settings file with a few games in it, the one every fault must leave as it is.
        const GameRun first = run_game(exe, dir, {});
        ASSERT_EQ(first.status, 0) << first.log;
        original = slurp(dir / "settings");
        ASSERT_FALSE(original.empty());
    }
    // The fault's own line, once; nothing else went wrong; the file is the one from before.
    void expect_played_on(const GameRun& run, const std::string& line) {
        EXPECT_EQ(run.status, 0) << run.log;
        EXPECT_EQ(lines_containing(run.log, line), 1) << run.log;
        EXPECT_EQ(lines_containing(run.log, "CLOSE INI: "),
                  lines_containing(run.log, "OPEN INI F"));
        EXPECT_GT(lines_containing(run.log, "WRITE VAL: stats:games_nb="), 1)
            << "the run had no game overs to save";
    }

    test::TempDir tmp;
    fs::path dir = tmp.path() / "saves";
    std::string exe;
    std::string original;
    Mounted mounted;
};

TEST_F(SaveFaults, FullDiskKeepsThePreviousFileThroughKillsAndWholeRuns) {
    ChildSetup setup;
    std::string reason;
    if (can_mount()) {
        const fs::path small = tmp.path() / "small";
        fs::create_directories(small);
        ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k,mode=0755"), 0);
        mounted.at = small;
        std::ofstream(small / "settings", std::ios::binary) << original;
        dir = small;
        // Fill it to the last byte.
        std::ofstream fill(small / "filler", std::ios::binary);
        const std::string block(512, 'x');
        while (fill.write(block.data(), static_cast<std::streamsize>(block.size()))) fill.flush();
        reason = "No space left on device";
        std::printf("full disk: a 64 KB tmpfs of the test's own\n");
    } else {
        setup.file_size_limit = original.size() / 2;
        reason = "File too large";
        std::printf("full disk: a file size limit of %zu bytes (no mount here)\n",
                    original.size() / 2);
    }

    // Saves killed half-way on the full disk.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> delay_us(100, 4000);
    DirectorySecureMapFiles files(dir, test_key());
    for (int i = 0; i < 100; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            apply(setup);
            DirectorySecureMapFiles own(dir, test_key());
            for (long long n = 1;; ++n) visit(own, n);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ASSERT_EQ(slurp(dir / "settings"), original) << "kill " << i;
    }
    files.read("settings");
    EXPECT_EQ(temp_files(dir), 0);

    // The game on the full disk, a whole run of games.
    expect_played_on(run_game(exe, dir, setup),
                     "CLOSE INI NOT SAVED: settings: " + reason + "; the previous file is kept");
    EXPECT_EQ(slurp(dir / "settings"), original);
    EXPECT_EQ(temp_files(dir), 0);
}

// The disk fills and frees up again during a run: the failure is said once, and so is the
// first save that reaches the file again, which then holds the run's games.
TEST_F(SaveFaults, AFullDiskThatFreesUpIsSaidOnce) {
    if (!can_mount()) GTEST_SKIP() << "needs a tmpfs of the test's own, which only root may mount";
    const fs::path small = tmp.path() / "small";
    fs::create_directories(small);
    ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k,mode=0755"), 0);
    mounted.at = small;
    std::ofstream(small / "settings", std::ios::binary) << original;
    {
        std::ofstream fill(small / "filler", std::ios::binary);
        const std::string block(512, 'x');
        while (fill.write(block.data(), static_cast<std::streamsize>(block.size()))) fill.flush();
    }
    bool freed = false;
    const GameRun run = run_game(exe, small, {}, 200000, [&](std::string_view line) {
        if (freed || line.find("CLOSE INI NOT SAVED: settings: ") == std::string_view::npos) return;
        fs::remove(small / "filler");
        freed = true;
    });
    ASSERT_TRUE(freed) << run.log;
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(lines_containing(run.log, "CLOSE INI NOT SAVED: settings: No space left on device"),
              1)
        << run.log;
    EXPECT_EQ(
        lines_containing(run.log, "CLOSE INI SAVED AGAIN: settings: saves reach the file again"), 1)
        << run.log;
    const std::string now = slurp(small / "settings");
    EXPECT_NE(now, original);
    EXPECT_TRUE(DirectorySecureMapFiles(small, app::build_file_key()).load("settings"));
}

TEST_F(SaveFaults, ReadOnlyFolderKeepsThePreviousFile) {
    ChildSetup setup;
    std::string reason;
    if (can_mount()) {
        ASSERT_EQ(::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr), 0);
        mounted.at = dir;
        ASSERT_EQ(::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
                  0);
        reason = "Read-only file system";
    } else {
        // Without a mount, folder permissions; root ignores them, so the game runs as nobody.
        setup.as_nobody = ::geteuid() == 0;
        if (setup.as_nobody) {
            ASSERT_EQ(::chown((dir / "settings").c_str(), 65534, 65534), 0);
        }
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec);
        reason = "Permission denied";
    }
    const std::vector<std::string> before = names_in(dir);
    expect_played_on(run_game(exe, dir, setup),
                     "CLOSE INI NOT SAVED: settings: " + reason + "; the previous file is kept");
    EXPECT_EQ(slurp(dir / "settings"), original);
    EXPECT_EQ(names_in(dir), before);
    std::error_code ec;  // so that the folder can go again
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
}

TEST_F(SaveFaults, FolderNamedSettingsIsLeftAlone) {
    fs::remove(dir / "settings");
    fs::create_directories(dir / "settings" / "keep");
    const GameRun run = run_game(exe, dir, {});
    expect_played_on(run,
                     "OPEN INI UNREADABLE: settings: Is a directory; playing on with "
                     "defaults, the file is left as it is");
    EXPECT_EQ(lines_containing(run.log, "NOT SAVED"), 0) << run.log;
    EXPECT_TRUE(fs::is_directory(dir / "settings" / "keep"));
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"settings"});
}

// A settings file of another user (left by one run with sudo) or of mode 000: the game plays
// on with defaults and the player's statistics stay in it, untouched.
TEST_F(SaveFaults, FileThePlayerMayNotReadIsLeftAlone) {
    ChildSetup setup;
    if (::geteuid() == 0) {
        // The file stays root's with mode 600; the game runs as nobody in a folder of its own.
        setup.as_nobody = true;
        ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    } else {
        fs::permissions(dir / "settings", fs::perms::none);
    }
    const std::vector<std::string> before = names_in(dir);
    const GameRun run = run_game(exe, dir, setup);
    expect_played_on(run,
                     "OPEN INI UNREADABLE: settings: Permission denied; playing on with "
                     "defaults, the file is left as it is");
    fs::permissions(dir / "settings", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(slurp(dir / "settings"), original);
    EXPECT_EQ(names_in(dir), before);
}

}  // namespace
}  // namespace gx

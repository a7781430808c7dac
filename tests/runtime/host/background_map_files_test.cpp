// Saves written by a thread of their own: in order, seen at once by every read, all of them on
// disk before the service goes, and a failing one told about without holding up the others.
#include "runtime/host/background_map_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/debug_log.h"
#include "runtime/host/secure_map_file.h"
#include "storage/settings_store.h"
#include "support/temp_dir.h"

namespace gx {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

FileKey test_key() {
    return *file_key_from_hex(std::string(64, 'b'));
}

StringMap numbered(int n) {
    return {{"n", std::to_string(n)}, {"padding", std::string(2000, 'a' + n % 26)}};
}

int number_in(const std::optional<StringMap>& map) {
    if (!map || !map->contains("n")) return -1;
    return std::stoi(map->at("n"));
}

// Files on disk whose writes can be held at their last step, made to fail by name, and that
// record every map put in place, in order.
class GatedFiles : public DirectorySecureMapFiles {
public:
    using DirectorySecureMapFiles::DirectorySecureMapFiles;

    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        gate_.notify_all();
    }
    // Returns once a write stands at the gate.
    void wait_for_writer() {
        std::unique_lock lock(mutex_);
        gate_.wait(lock, [&] { return at_gate_ > 0; });
    }
    void set_failing(const std::string& name, bool fail) {
        std::lock_guard lock(mutex_);
        if (fail) {
            failing_.insert(name);
        } else {
            failing_.erase(name);
        }
    }
    // (file, its "n") of every map put in place so far.
    std::vector<std::pair<std::string, int>> placed() {
        std::lock_guard lock(mutex_);
        return placed_;
    }

protected:
    bool replace_file(const fs::path& temp, const fs::path& target) override {
        const std::string name = target.filename().string();
        std::unique_lock lock(mutex_);
        ++at_gate_;
        gate_.notify_all();
        gate_.wait(lock, [&] { return !held_; });
        --at_gate_;
        if (failing_.contains(name)) {
            errno = 0;
            return false;
        }
        lock.unlock();
        if (!DirectorySecureMapFiles::replace_file(temp, target)) return false;
        const int n = number_in(load(name));
        lock.lock();
        placed_.emplace_back(name, n);
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable gate_;
    bool held_ = false;
    int at_gate_ = 0;
    std::set<std::string> failing_;
    std::vector<std::pair<std::string, int>> placed_;
};

class BackgroundFilesTest : public ::testing::Test {
protected:
    test::TempDir tmp;
    fs::path dir = tmp.path() / "saves";
    GatedFiles disk{dir, test_key()};
    // What another launch would find in the folder now.
    int on_disk(std::string_view name) {
        return number_in(DirectorySecureMapFiles(dir, test_key()).load(name));
    }
};

TEST_F(BackgroundFilesTest, QuickSavesReachTheFileInOrderAndEveryReadSeesTheNewest) {
    BackgroundMapFiles files(disk);
    ASSERT_TRUE(files.in_background());
    ASSERT_TRUE(files.save("a", numbered(0)));
    files.flush_all();

    // The writer stops in the middle of the next write while many more saves come.
    disk.hold();
    ASSERT_TRUE(files.save("a", numbered(1)));
    disk.wait_for_writer();
    for (int n = 2; n <= 200; ++n) {
        ASSERT_TRUE(files.save("a", numbered(n)));
        if (n % 3 == 0) {
            ASSERT_TRUE(files.save("b", numbered(n)));
        }
        ASSERT_EQ(number_in(files.load("a")), n);
        const MapRead read = files.read("a");
        ASSERT_EQ(read.state, MapRead::State::loaded);
        ASSERT_EQ(number_in(read.map), n);
        ASSERT_TRUE(files.exists("b") || n < 3);
    }
    EXPECT_EQ(on_disk("a"), 0) << "the held write is not in place yet";
    EXPECT_FALSE(fs::exists(dir / "b"));

    disk.release();
    for (int n = 201; n <= 400; ++n) {
        ASSERT_TRUE(files.save("a", numbered(n)));
        ASSERT_EQ(number_in(files.read("a").map), n);
    }
    files.flush_all();
    EXPECT_EQ(on_disk("a"), 400);
    EXPECT_EQ(on_disk("b"), 198);
    // Each file only ever moved forward.
    int last_a = -1, last_b = -1;
    for (const auto& [name, n] : disk.placed()) {
        int& last = name == "a" ? last_a : last_b;
        EXPECT_GT(n, last) << name;
        last = n;
    }
    EXPECT_EQ(last_a, 400);
    EXPECT_EQ(last_b, 198);
    // Written: the reads go to the file again.
    fs::remove(dir / "a");
    EXPECT_FALSE(files.exists("a"));
}

// A game over's visit and the next scene's, in one frame or the next, while the first save is
// still being written: each visit finds what the one before it left, and the log is the one a
// service that writes at once gives.
TEST_F(BackgroundFilesTest, StoreVisitsRightAfterASaveSeeItWhileItIsWritten) {
    auto visits = [](SecureMapFiles& files, RecordingLog& log) {
        SiniState state;
        const SiniContext ctx{state, files, log, "bgmix"};
        std::vector<double> seen;
        for (int game = 1; game <= 4; ++game) {
            vrk_sini_open(ctx, "settings");
            const double games = vrk_sini_read_real(ctx, "stats", "games_nb", 0);
            seen.push_back(games);
            vrk_sini_write_real(ctx, "stats", "games_nb", games + 1);
            vrk_sini_close(ctx);
            vrk_sini_open(ctx, "settings");
            seen.push_back(vrk_sini_read_real(ctx, "stats", "games_nb", -1));
            vrk_sini_close(ctx);
        }
        return seen;
    };
    test::TempDir other;
    DirectorySecureMapFiles at_once(other.path(), test_key());
    RecordingLog log_at_once;
    const std::vector<double> expected = visits(at_once, log_at_once);
    EXPECT_EQ(expected, (std::vector<double>{0, 1, 1, 2, 2, 3, 3, 4}));

    BackgroundMapFiles files(disk);
    RecordingLog log;
    disk.hold();
    EXPECT_EQ(visits(files, log), expected);
    EXPECT_EQ(log.lines, log_at_once.lines);
    disk.release();
    files.flush_all();
    EXPECT_EQ(DirectorySecureMapFiles(dir, test_key()).load("settings"), at_once.load("settings"));
}

TEST_F(BackgroundFilesTest, EverySaveIsOnDiskWhenTheServiceGoes) {
    std::thread opener;
    {
        BackgroundMapFiles files(disk);
        disk.hold();
        ASSERT_TRUE(files.save("a", numbered(1)));
        disk.wait_for_writer();
        ASSERT_TRUE(files.save("b", numbered(2)));
        ASSERT_TRUE(files.save("c", numbered(3)));
        ASSERT_TRUE(files.save("a", numbered(4)));
        // Let go only once the service is on its way out.
        opener = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            disk.release();
        });
    }
    opener.join();
    EXPECT_EQ(on_disk("a"), 4);
    EXPECT_EQ(on_disk("b"), 2);
    EXPECT_EQ(on_disk("c"), 3);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3)
        << "a temporary file was left";
}

TEST_F(BackgroundFilesTest, AFailingSaveIsToldOfAndHoldsUpNoOther) {
    BackgroundMapFiles files(disk);
    ASSERT_TRUE(files.save("a", numbered(1)));
    files.flush_all();

    disk.set_failing("a", true);
    disk.hold();
    ASSERT_TRUE(files.save("b", numbered(10)));
    disk.wait_for_writer();
    // Not known yet: the write of "a" has not been tried.
    EXPECT_TRUE(files.save("a", numbered(2)));
    EXPECT_TRUE(files.save("c", numbered(20)));
    disk.release();
    files.flush_all();

    EXPECT_FALSE(files.flush("a"));
    EXPECT_EQ(files.save_error(), "the file could not be put in place");
    EXPECT_TRUE(files.flush("b"));
    EXPECT_TRUE(files.flush("c"));
    EXPECT_EQ(on_disk("a"), 1) << "the previous file is kept";
    EXPECT_EQ(on_disk("b"), 10);
    EXPECT_EQ(on_disk("c"), 20);
    // This launch goes on from the map it could not write.
    EXPECT_EQ(number_in(files.load("a")), 2);
    EXPECT_EQ(files.read("a").state, MapRead::State::loaded);

    // Every save says so while the fault lasts, and still tries again.
    EXPECT_FALSE(files.save("a", numbered(3)));
    EXPECT_EQ(files.save_error(), "the file could not be put in place");
    EXPECT_FALSE(files.flush("a"));
    disk.set_failing("a", false);
    EXPECT_FALSE(files.save("a", numbered(4)));
    EXPECT_TRUE(files.flush("a"));
    EXPECT_EQ(on_disk("a"), 4);
    EXPECT_TRUE(files.save("a", numbered(5)));
    EXPECT_TRUE(files.flush("a"));
    EXPECT_EQ(on_disk("a"), 5);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

// The store's log through a service that writes behind it: a lasting fault said once over many
// visits, and one that only the last save met said at the end of the launch.
TEST_F(BackgroundFilesTest, StoreLogsAFailedWriteOnceEvenWhenOnlyTheEndFindsIt) {
    const std::string not_saved =
        "CLOSE INI NOT SAVED: settings: the file could not be put in place; the previous file "
        "is kept";
    auto visit = [](const SiniContext& ctx, double games) {
        vrk_sini_open(ctx, "settings");
        vrk_sini_write_real(ctx, "stats", "games_nb", games);
        vrk_sini_close(ctx);
    };
    auto said = [&](const RecordingLog& log) {
        return std::count(log.lines.begin(), log.lines.end(), not_saved);
    };
    {
        BackgroundMapFiles files(disk);
        SiniState state;
        RecordingLog log;
        const SiniContext ctx{state, files, log, "bgmix"};
        visit(ctx, 1);
        sini_flush(ctx);
        disk.set_failing("settings", true);
        for (int games = 2; games <= 6; ++games) {
            visit(ctx, games);
            files.flush("settings");  // the worst case: every write fails before the next visit
        }
        sini_flush(ctx);
        EXPECT_EQ(said(log), 1);
        vrk_sini_open(ctx, "settings");
        EXPECT_EQ(vrk_sini_read_real(ctx, "stats", "games_nb", 0), 6);
        vrk_sini_close(ctx);
    }
    {
        // A launch whose one save fails: only the end of it can tell.
        BackgroundMapFiles files(disk);
        SiniState state;
        RecordingLog log;
        const SiniContext ctx{state, files, log, "bgmix"};
        visit(ctx, 7);
        EXPECT_EQ(said(log), 0);
        sini_flush(ctx);
        sini_flush(ctx);
        EXPECT_EQ(said(log), 1);
    }
    SiniState fresh;
    NullLog quiet;
    DirectorySecureMapFiles plain(dir, test_key());
    const SiniContext fresh_ctx{fresh, plain, quiet, "bgmix"};
    vrk_sini_open(fresh_ctx, "settings");
    EXPECT_EQ(vrk_sini_read_real(fresh_ctx, "stats", "games_nb", 0), 1) << "the previous file";
    fresh.vrk_sini_map.reset();
}

TEST_F(BackgroundFilesTest, RemoveComesAfterTheSavesBeforeIt) {
    BackgroundMapFiles files(disk);
    disk.hold();
    ASSERT_TRUE(files.save("a", numbered(1)));
    disk.wait_for_writer();
    ASSERT_TRUE(files.save("a", numbered(2)));
    ASSERT_TRUE(files.save("b", numbered(3)));
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        disk.release();
    });
    EXPECT_TRUE(files.remove("a"));
    opener.join();
    EXPECT_FALSE(files.exists("a"));
    files.flush_all();
    EXPECT_FALSE(fs::exists(dir / "a")) << "a save from before the removal came back";
    EXPECT_EQ(on_disk("b"), 3);
    EXPECT_TRUE(files.flush("a"));
}

TEST_F(BackgroundFilesTest, NamesTheFilesWouldRefuseAreNeverKept) {
    BackgroundMapFiles files(disk);
    for (const char* name : {"../settings", "sub/settings", "", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(files.save(name, numbered(1)));
        EXPECT_EQ(files.save_error(), "not a plain file name");
        EXPECT_FALSE(files.exists(name));
        EXPECT_FALSE(files.load(name));
    }
    files.flush_all();
    EXPECT_FALSE(fs::exists(dir));
}

// Saves of one file on the writer beside reads of another on other threads, each of which
// clears away stale temporary files: no read may take a save's temporary file from it.
TEST_F(BackgroundFilesTest, ReadsBesideAWriteNeverTakeItsTemporaryFile) {
    DirectorySecureMapFiles plain(dir, test_key());
    BackgroundMapFiles files(plain);
    ASSERT_TRUE(files.save("b", numbered(0)));
    files.flush_all();
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!done) files.load("b");
        });
    int failed = 0;
    for (int n = 1; n <= 150; ++n) {
        files.save("a", numbered(n));
        if (!files.flush("a")) ++failed;
    }
    done = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(failed, 0) << files.save_error();
    EXPECT_EQ(number_in(plain.load("a")), 150);
}

}  // namespace
}  // namespace gx

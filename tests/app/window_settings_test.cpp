// The window's own settings file: fullscreen remembered, anything odd read as the defaults.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/window_settings.h"

namespace gx::app {
namespace {

TEST(WindowSettings, RemembersFullscreenAndReadsAnythingElseAsTheDefault) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("gorlax_window_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::path file = dir / kWindowSettingsFile;
    EXPECT_FALSE(read_window_settings(file).fullscreen);  // no file yet
    ASSERT_TRUE(write_window_settings(file, {true}));
    EXPECT_TRUE(read_window_settings(file).fullscreen);
    ASSERT_TRUE(write_window_settings(file, {false}));
    EXPECT_FALSE(read_window_settings(file).fullscreen);
    EXPECT_FALSE(std::filesystem::exists(dir / "window.ini.tmp"));
    for (const char* text : {"", "fullscreen=yes\n", "\x01\x02garbage", "fullscreen=2\n"}) {
        std::ofstream(file, std::ios::trunc) << text;
        EXPECT_FALSE(read_window_settings(file).fullscreen) << text;
    }
    std::ofstream(file, std::ios::trunc) << "# edited by hand\r\nfullscreen=1\r\n";
    EXPECT_TRUE(read_window_settings(file).fullscreen);
    // A folder that cannot be written to reports it.
    EXPECT_FALSE(write_window_settings(dir / "no-such-folder" / kWindowSettingsFile, {true}));
    std::filesystem::remove_all(dir);
}

// Whatever stands in the file's place or at the old temporary name: a read never waits and
// never reads it, a save never writes through it, and each is left as it was.
TEST(WindowSettings, PipesAndLinksAreNeitherWaitedForNorWrittenThrough) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("gorlax_window_odd_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / kWindowSettingsFile, outside = dir / "outside.txt";
    std::ofstream(outside) << "precious\n";

    // Links and a pipe at the name a save once wrote through.
    fs::create_symlink(outside, dir / "window.ini.tmp");
    ASSERT_TRUE(write_window_settings(file, {true}));
    EXPECT_TRUE(read_window_settings(file).fullscreen);
    fs::remove(dir / "window.ini.tmp");
    ASSERT_EQ(::mkfifo((dir / "window.ini.tmp").c_str(), 0600), 0);
    ASSERT_TRUE(write_window_settings(file, {false}));
    EXPECT_FALSE(read_window_settings(file).fullscreen);

    // In the file's own place.
    const struct {
        const char* what;
        void (*make)(const fs::path&, const fs::path&);
    } odd[] = {
        {"a pipe", [](const fs::path& f, const fs::path&) { ::mkfifo(f.c_str(), 0600); }},
        {"a folder", [](const fs::path& f, const fs::path&) { fs::create_directory(f); }},
        {"a symbolic link", [](const fs::path& f, const fs::path& o) { fs::create_symlink(o, f); }},
    };
    for (const auto& o : odd) {
        SCOPED_TRACE(o.what);
        fs::remove(file);
        o.make(file, outside);
        std::string problem;
        EXPECT_FALSE(write_window_settings(file, {true}, &problem));
        EXPECT_EQ(problem, file.string() + " is " + o.what + ", not a file: left as it is");
        const auto type = fs::symlink_status(file).type();
        EXPECT_NE(type, fs::file_type::regular);
        if (type != fs::file_type::symlink) {
            problem.clear();
            EXPECT_FALSE(read_window_settings(file, &problem).fullscreen);
            EXPECT_EQ(problem, file.string() + " is " + o.what +
                                   ", not a file: not read, and left as it is");
        }
    }
    EXPECT_EQ(fs::status(dir / "window.ini.tmp").type(), fs::file_type::fifo);
    std::ifstream in(outside);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "precious\n");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace gx::app

// The window's own settings file: fullscreen remembered, anything odd read as the defaults.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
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

}  // namespace
}  // namespace gx::app

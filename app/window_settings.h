#pragma once
// The desktop window's own settings, kept beside the settings store in a small text file of
// their own ("window.ini"): the store's keys are the game's, and the window is not the game.
#include <filesystem>
#include <string>

namespace gx::app {

struct WindowSettings {
    bool fullscreen = false;
};

inline constexpr const char* kWindowSettingsFile = "window.ini";

// A missing or unreadable file, or a line it does not know, reads as the defaults. Something in
// the file's place that is not a regular file (a pipe, a device, a folder) is not read, and
// opening it never waits: `problem` then says what it is, for the caller's one line.
WindowSettings read_window_settings(const std::filesystem::path& file,
                                    std::string* problem = nullptr);
// Written whole to a temporary file made for it alone and renamed over the old one; false, with
// `problem`, when that failed. Something in the file's place that is not a regular file (a link
// included) is left as it is.
bool write_window_settings(const std::filesystem::path& file, const WindowSettings& settings,
                           std::string* problem = nullptr);

}  // namespace gx::app

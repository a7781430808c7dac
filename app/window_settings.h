#pragma once
// The desktop window's own settings, kept beside the settings store in a small text file of
// their own ("window.ini"): the store's keys are the game's, and the window is not the game.
#include <filesystem>

namespace gx::app {

struct WindowSettings {
    bool fullscreen = false;
};

inline constexpr const char* kWindowSettingsFile = "window.ini";

// A missing or unreadable file, or a line it does not know, reads as the defaults.
WindowSettings read_window_settings(const std::filesystem::path& file);
// Written whole to a temporary file and renamed over the old one; false when that failed.
bool write_window_settings(const std::filesystem::path& file, const WindowSettings& settings);

}  // namespace gx::app

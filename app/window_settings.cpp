/*
 * Reads exact line matches over the defaults, and saves by closing a temporary file before
 * renaming it into place.
 */
#include "app/window_settings.h"

#include <fstream>
#include <string>
#include <system_error>

namespace gx::app {

WindowSettings read_window_settings(const std::filesystem::path& file) {
    WindowSettings s;
    std::ifstream in(file);
    std::string line;
    // If the file did not open, the first getline fails and the defaults stand; a repeated setting
    // keeps its last value.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "fullscreen=1") s.fullscreen = true;
        if (line == "fullscreen=0") s.fullscreen = false;
    }
    return s;
}

bool write_window_settings(const std::filesystem::path& file, const WindowSettings& settings) {
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << "# Gorlax window settings\n"
            << "fullscreen=" << (settings.fullscreen ? 1 : 0) << "\n";
        out.flush();
        if (!out) return false;
    }
    std::error_code ec, ignored;
    std::filesystem::rename(tmp, file, ec);
    // ec must keep the rename's result for the return.
    if (ec) std::filesystem::remove(tmp, ignored);
    return !ec;
}

}  // namespace gx::app

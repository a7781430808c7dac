#pragma once
// Platform services the game calls. Each has a desktop implementation (src/runtime/sdl/ and
// platform_desktop), and a recording one for tests and simulated platforms. Nothing here blocks the
// game: results come back as events between frames.
#include <string>
#include <vector>

namespace gx {

enum class Platform { windows, linux, macos, android, ios, winphone, other };
const char* platform_name(Platform p);
// "windows", "linux", "macos", "android", "ios", "winphone"; false when unknown.
bool platform_from_name(const std::string& name, Platform& out);

struct DateTime {
    int year = 2026, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Display and system: what the device is and the few things the game asks of it.
class System {
public:
    virtual ~System() = default;
    virtual Platform platform() = 0;
    virtual bool in_browser() = 0;
    virtual double display_width() = 0;
    virtual double display_height() = 0;
    virtual DateTime now() = 0;
    virtual std::string working_folder() = 0;
    virtual bool file_exists(const std::string& path) = 0;
    virtual bool make_folder(const std::string& path) = 0;
    virtual void clipboard_set(const std::string& text) = 0;
    // Saves the screen image of the last drawn frame as a PNG.
    virtual void capture_screen(const std::string& png_path) = 0;
    // Opens an address in the system browser.
    virtual void open_url(const std::string& url) = 0;
    // Switches off the platform's treatment of a double tap as a secondary click.
    virtual void disable_double_tap_secondary() {}
};

// Client of the hosted backend (REST). Keys are configuration, never logged.
class Backend {
public:
    virtual ~Backend() = default;
    virtual void init(const std::string& app_id, const std::string& js_key,
                      const std::string& rest_key) = 0;
};

// Advertising services of the phones; desktop and browser show none.
class Ads {
public:
    virtual ~Ads() = default;
    virtual void ios_banner_remove() = 0;
    // The Android interstitial's load status as the service words it; empty where there is none.
    virtual std::string interstitial_status() { return {}; }
};

// Records the calls made to the services, one line each, in order; tests read `calls`.
struct ServiceCalls {
    std::vector<std::string> calls;
    void add(std::string line) { calls.push_back(std::move(line)); }
};

}  // namespace gx

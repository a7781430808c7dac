#pragma once
// Platform services the game calls. Each has a desktop implementation (runtime/host/, with the
// window's clipboard and screen capture from runtime/sdl/), and a recording one
// (runtime/recording.h) for tests and simulated platforms. Nothing here blocks the game: results
// come back as events between frames.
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

// Client of the hosted backend (the Parse REST API). Keys are configuration, never logged.
// Every call returns at once; saving sends the object in the background and nothing comes back
// to the game.
class ParseApi {
public:
    virtual ~ParseApi() = default;
    virtual void init(const std::string& app_id, const std::string& js_key,
                      const std::string& rest_key) = 0;
    // A new, unsaved object of the class; the handle is valid until the object is saved.
    virtual int create_object(const std::string& class_name) = 0;
    virtual void set_field(int object, const std::string& name, double value) = 0;
    virtual void set_field(int object, const std::string& name, const std::string& value) = 0;
    virtual void save(int object) = 0;
};

// The device platform's leaderboard service.
class Leaderboard {
public:
    virtual ~Leaderboard() = default;
    // True while the player is signed in.
    virtual bool available() = 0;
    virtual void post_score(const std::string& leaderboard_id, double score) = 0;
    // May complete later.
    virtual void sign_in() = 0;
    virtual void show_leaderboards() = 0;
};

// What an advertising service reports back, some frames after a request.
struct AdEvent {
    std::string type;  // "banner_load", "interstitial_load", or anything else (ignored)
    bool loaded = false;
    double width = 0, height = 0;  // the banner's size, with "banner_load"
};

// The three advertising services of the phones, by operation. Desktop and browser builds have
// none: their implementation accepts every call and shows nothing. Nothing here blocks.
class Ads {
public:
    virtual ~Ads() = default;
    // Mobile ads service (Android).
    virtual void mobile_init(const std::string& interstitial_unit) = 0;
    virtual void mobile_load_interstitial() = 0;
    virtual void mobile_add_banner(const std::string& banner_unit, int size_code) = 0;
    virtual double mobile_banner_width() = 0;   // display pixels
    virtual double mobile_banner_height() = 0;  // display pixels
    virtual void mobile_move_banner(double x, double y) = 0;
    virtual void mobile_remove_banner() = 0;
    virtual void mobile_show_interstitial() = 0;
    // The interstitial's load status as the service words it.
    virtual std::string interstitial_status() = 0;
    // iOS banner service.
    virtual void ios_banner_init() = 0;
    virtual void ios_banner_load_interstitial() = 0;
    virtual void ios_banner_add() = 0;
    virtual void ios_banner_move(double x, double y) = 0;
    virtual void ios_banner_remove() = 0;
    // iOS interstitial service.
    virtual void ios_interstitial_init(const std::string& app_id, const std::string& signature) = 0;
    virtual void ios_interstitial_cache() = 0;
    virtual void ios_interstitial_show() = 0;
    // Load events that have come in since the last call; the runtime hands them to the game
    // between frames.
    virtual std::vector<AdEvent> take_events() { return {}; }
};

// Records the calls made to the services, one line each, in order; tests read `calls`.
struct ServiceCalls {
    std::vector<std::string> calls;
    void add(std::string line) { calls.push_back(std::move(line)); }
};

}  // namespace gx

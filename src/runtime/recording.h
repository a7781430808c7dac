#pragma once
// Recording implementations of the platform services, for tests and for simulated platforms.
// They accept every call, remember it, and answer from settable state.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/audio.h"
#include "runtime/services.h"

namespace gx {

// Models what plays: loops until stopped, one-shots for their length (0 ms unless told), and
// each sound number's volume with its timed fade, on simulated time.
class RecordingAudio : public AudioOut {
public:
    void play(int sound, int priority, bool loop) override;
    bool is_playing(int sound) override;
    void stop_all() override;
    void gain(int sound, double volume, double ms) override;
    void advance(double ms) override;

    double volume(int sound) const;
    // Lengths of one-shots in ms, so is_playing can answer for them too.
    std::map<int, double> lengths;
    struct Call {
        std::string op;
        int sound = 0;
        bool loop = false;
        int priority = 0;
        double volume = 0, ms = 0;
        double at_ms = 0;
    };
    std::vector<Call> calls;
    // Off, nothing is kept in `calls`: a headless game has nobody to read them, and a run of
    // hours would pile up one for every sound it made.
    bool keep_calls = true;

private:
    struct Voice {
        int sound;
        bool loop;
        double ends;
    };
    struct Fade {
        double from = 1, to = 1, start = 0, length = 0;
    };
    std::vector<Voice> voices_;
    std::map<int, Fade> fades_;
    double now_ = 0;
};

class RecordingSystem : public System {
public:
    explicit RecordingSystem(ServiceCalls* calls = nullptr) : calls_(calls) {}
    Platform platform_value = Platform::linux;
    bool browser = false;
    double display_w = 1920, display_h = 1080;
    DateTime time;
    std::string folder = "/game";
    std::set<std::string> files;  // paths that exist
    std::string clipboard;
    std::vector<std::string> captures;
    std::vector<std::string> opened_urls;

    Platform platform() override { return platform_value; }
    bool in_browser() override { return browser; }
    double display_width() override { return display_w; }
    double display_height() override { return display_h; }
    DateTime now() override { return time; }
    std::string working_folder() override { return folder; }
    bool file_exists(const std::string& path) override { return files.count(path) != 0; }
    bool make_folder(const std::string& path) override;
    void clipboard_set(const std::string& text) override;
    void capture_screen(const std::string& png_path) override;
    void open_url(const std::string& url) override;
    void disable_double_tap_secondary() override;

private:
    ServiceCalls* calls_;
};

// Keeps every object the game made and saved; sends nothing anywhere.
class RecordingParseApi : public ParseApi {
public:
    explicit RecordingParseApi(ServiceCalls* calls = nullptr) : calls_(calls) {}
    void init(const std::string& app_id, const std::string& js_key,
              const std::string& rest_key) override;
    int create_object(const std::string& class_name) override;
    void set_field(int object, const std::string& name, double value) override;
    void set_field(int object, const std::string& name, const std::string& value) override;
    void save(int object) override;

    bool initialised = false;
    bool keys_well_formed = false;  // the keys are checked, never kept
    std::string app_id;
    struct Object {
        std::string class_name;
        // Fields in the order they were set; numbers keep their text form (num_to_text).
        std::vector<std::pair<std::string, std::string>> fields;
        bool saved = false;
    };
    std::vector<Object> objects;

private:
    ServiceCalls* calls_;
};

class RecordingLeaderboard : public Leaderboard {
public:
    explicit RecordingLeaderboard(ServiceCalls* calls = nullptr) : calls_(calls) {}
    bool signed_in = false;
    std::vector<std::pair<std::string, double>> posts;
    bool available() override { return signed_in; }
    void post_score(const std::string& leaderboard_id, double score) override;
    void sign_in() override;
    void show_leaderboards() override;

private:
    ServiceCalls* calls_;
};

// Accepts every advertising call and records it; tests (and simulated phones) push load events.
class RecordingAds : public Ads {
public:
    explicit RecordingAds(ServiceCalls* calls = nullptr) : calls_(calls) {}
    double banner_w = 320, banner_h = 50;
    std::string status;
    std::vector<AdEvent> pending;
    void push_event(AdEvent e) { pending.push_back(std::move(e)); }

    void mobile_init(const std::string& interstitial_unit) override;
    void mobile_load_interstitial() override { add("ads.mobile_load_interstitial"); }
    void mobile_add_banner(const std::string& banner_unit, int size_code) override;
    double mobile_banner_width() override { return banner_w; }
    double mobile_banner_height() override { return banner_h; }
    void mobile_move_banner(double x, double y) override;
    void mobile_remove_banner() override { add("ads.mobile_remove_banner"); }
    void mobile_show_interstitial() override { add("ads.mobile_show_interstitial"); }
    std::string interstitial_status() override { return status; }
    void ios_banner_init() override { add("ads.ios_banner_init"); }
    void ios_banner_load_interstitial() override { add("ads.ios_banner_load_interstitial"); }
    void ios_banner_add() override { add("ads.ios_banner_add"); }
    void ios_banner_move(double x, double y) override;
    void ios_banner_remove() override { add("ads.ios_banner_remove"); }
    void ios_interstitial_init(const std::string& app_id, const std::string& signature) override;
    void ios_interstitial_cache() override { add("ads.ios_interstitial_cache"); }
    void ios_interstitial_show() override { add("ads.ios_interstitial_show"); }
    std::vector<AdEvent> take_events() override;

private:
    void add(std::string line) {
        if (calls_) calls_->add(std::move(line));
    }
    ServiceCalls* calls_;
};

}  // namespace gx

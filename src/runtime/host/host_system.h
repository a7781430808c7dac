#pragma once
// The host's own system service, on the desktop and (through use_browser) in the browser: real
// files, clock and working folder; clipboard and screen capture go through hooks the window (or
// the headless renderer) sets, and addresses reach the system browser only through an opener the
// window run sets: a headless run opens nothing.
#include <functional>
#include <string>
#include <vector>

#include "runtime/services.h"

namespace gx {

class HostSystem : public System {
public:
    Platform platform_value = Platform::linux;
    bool browser = false;
    double display_w = 1920, display_h = 1080;
    bool fixed_time = false;
    DateTime time;
    std::function<void(const std::string&)> on_clipboard;
    std::function<void(const std::string&)> on_capture;
    // Hands a web address on; unset, addresses are only recorded.
    std::function<void(const std::string&)> url_opener;
    // Every web address the game asked to open, in order.
    std::vector<std::string> opened_urls;

    Platform platform() override { return platform_value; }
    bool in_browser() override { return browser; }
    double display_width() override { return display_w; }
    double display_height() override { return display_h; }
    DateTime now() override;
    std::string working_folder() override;
    bool file_exists(const std::string& path) override;
    bool make_folder(const std::string& path) override;
    void clipboard_set(const std::string& text) override;
    void capture_screen(const std::string& png_path) override;
    // Takes web addresses only (http:// and https://); anything else is dropped.
    void open_url(const std::string& url) override;
};

// Starts the system's opener (xdg-open) on a web address, detached, with the address as its one
// argument: no shell ever sees it.
void open_in_system_browser(const std::string& url);

}  // namespace gx

/*
 * Answers clock, folder and file queries from the C library and std::filesystem, turning file
 * errors into plain results rather than exceptions, and passes clipboard, capture and web address
 * requests to hooks that are skipped when unset.
 */
#include "runtime/host/host_system.h"

#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

namespace gx {

DateTime HostSystem::now() {
    if (fixed_time) return time;
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string HostSystem::working_folder() {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    return ec ? std::string(".") : p.string();
}

bool HostSystem::file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

bool HostSystem::make_folder(const std::string& path) {
    std::error_code ec;
    // The return value is also false for a folder that already exists, so only the error code
    // tells a failure.
    std::filesystem::create_directories(path, ec);
    return !ec;
}

void HostSystem::clipboard_set(const std::string& text) {
    if (on_clipboard) on_clipboard(text);
}

void HostSystem::capture_screen(const std::string& png_path) {
    if (on_capture) on_capture(png_path);
}

void HostSystem::open_url(const std::string& url) {
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) return;
    opened_urls.push_back(url);
    if (url_opener) url_opener(url);
}

void open_in_system_browser(const std::string& url) {
    // Forked twice so the opener is nobody's child to wait for.
    pid_t pid = fork();
    if (pid == 0) {
        pid_t grandchild = fork();
        if (grandchild == 0) {
            execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char*>(nullptr));
        }
        // The middle child comes here at once, the grandchild only if exec fails; _exit skips the
        // exit handlers and stdio buffers inherited from the parent.
        _exit(0);
    }
    if (pid > 0) waitpid(pid, nullptr, 0);
}

}  // namespace gx

#pragma once
// The platform services as a web browser offers them, for the browser build. The page's script
// (browser_page.js) mounts the save folder from IndexedDB before the game starts.
#include <optional>
#include <string>
#include <string_view>

#include "runtime/debug_log.h"
#include "runtime/host/host_system.h"
#include "runtime/host/secure_map_file.h"

namespace gx::web {

// Where the page keeps the settings store: a folder of the browser's file system whose
// contents live in IndexedDB.
inline constexpr const char* kSaveDir = "/save";

// Makes `system` the browser's: running in a browser, on the operating system the browser
// names, with the screen's size in device pixels; shared links open in a new tab, the
// clipboard takes text where the page may write it, screenshots are offered as downloads.
void use_browser(HostSystem& system);

// The operating system the user agent names (Android before Linux, iOS before macOS).
Platform platform_from_user_agent(std::string_view user_agent);

// The browser's own modal prompt for a whole number; nothing when cancelled or not a number.
std::optional<double> ask_number(const std::string& title, double default_value);

// Offers the canvas as it was last drawn as a PNG download named after the last part of
// `path`; silently nothing where the browser refuses.
void download_canvas_png(const std::string& path);

// Lines go to the page's log (app/web/loader.js): kept for the page's test hook, and written
// to the browser's console only when the address asks for them (?log=1).
class PageLog : public DebugLog {
public:
    void line(std::string_view text) override;
};

// A small note on the page that leaves the game playing, one per `key`; an empty `text` takes
// it away.
void page_notice(const char* key, const std::string& text);

// A message over the game for what stops it, in words, with a button that reloads the page
// where a reload may help.
void page_message(const std::string& text, bool reload_button);

// The secure map files in the save folder, copied to IndexedDB after every save and removal,
// so a settings store closed is a settings store kept, across reloads.
class IndexedDbMapFiles : public SecureMapFiles {
public:
    explicit IndexedDbMapFiles(FileKey key) : files_(kSaveDir, key) {}
    bool save(std::string_view name, const StringMap& map) override;
    std::optional<StringMap> load(std::string_view name) override { return files_.load(name); }
    bool exists(std::string_view name) override { return files_.exists(name); }
    bool remove(std::string_view name) override;

private:
    DirectorySecureMapFiles files_;
};

}  // namespace gx::web

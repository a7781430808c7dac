/*
 * Fills a HostSystem with what the browser reports and gives it hooks for links, clipboard and
 * screenshots; the other functions pass prompts, log lines, notices and messages on to the page.
 * Each crossing is a small EM_JS function that gets a plain C string and decodes it during the
 * call. Calls meant for the page look up its object each time and do nothing when it is missing.
 * IndexedDbMapFiles changes the file in the save folder first, then asks the page to copy the
 * folder.
 */
#include "runtime/web/browser_services.h"

#include <emscripten.h>

#include <cmath>
#include <string>

namespace gx::web {

namespace {

// clang-format off
// Copies the save folder to IndexedDB; the page's script queues copies asked for while one is
// under way.
EM_JS(void, store_save_folder, (), {
    if (Module["storeSaveFolder"]) Module["storeSaveFolder"]();
});

EM_JS(void, read_user_agent, (char* out, int size), {
    stringToUTF8(navigator.userAgent || "", out, size);
});

EM_JS(double, screen_size, (int height), {
    return height ? screen.height : screen.width;
});

// The new tab gets no handle back to the game's page.
EM_JS(void, open_tab, (const char* url), {
    try {
        window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
    } catch (e) {
    }
});

// Allowed only to a focused page in a secure context; anywhere else this does nothing.
EM_JS(void, write_clipboard, (const char* text), {
    try {
        // Both guards are needed: a refusal arrives as a rejected promise, which the outer try
        // can't catch.
        if (navigator.clipboard && navigator.clipboard.writeText)
            navigator.clipboard.writeText(UTF8ToString(text)).catch(function () {});
    } catch (e) {
    }
});

// NaN stands for both a cancelled prompt and unusable text: " -7 " gives -7, while "1.5", "+3" and
// "" give NaN. Fifteen digits stay below 2^53, so a double holds them exactly.
EM_JS(double, prompt_number, (const char* title, double fallback), {
    var text = window.prompt(UTF8ToString(title), String(fallback));
    if (text === null) return NaN;
    text = text.trim();
    return /^-?[0-9]{1,15}$/.test(text) ? Number(text) : NaN;
});

EM_JS(void, download_canvas, (const char* name), {
    var file = UTF8ToString(name) || "screenshot.png";
    try {
        // toBlob calls back later, when the C++ string may be gone, so the name was decoded
        // beforehand.
        Module["canvas"].toBlob(function (blob) {
            if (!blob) return;
            var a = document.createElement("a");
            a.href = URL.createObjectURL(blob);
            a.download = file;
            document.body.appendChild(a);
            a.click();
            a.remove();
            // Revoking at once could cancel a download that has not begun; without revoking, the
            // image would stay in memory as long as the page.
            setTimeout(function () { URL.revokeObjectURL(a.href); }, 10000);
        }, "image/png");
    } catch (e) {
    }
});

EM_JS(void, log_line, (const char* text), {
    var page = Module["webPage"];
    if (page) page.log(UTF8ToString(text));
});

EM_JS(void, show_notice, (const char* key, const char* text), {
    var page = Module["webPage"];
    if (page) page.notice(UTF8ToString(key), UTF8ToString(text) || null);
});

EM_JS(void, show_message, (const char* text, int reload_button), {
    var page = Module["webPage"];
    if (page) page.message(UTF8ToString(text), reload_button ? "Reload" : null, page.reload);
});
// clang-format on

std::string user_agent() {
    char ua[512] = {};
    read_user_agent(ua, sizeof ua);
    return ua;
}

void open_in_new_tab(const std::string& url) {
    // rfind from position 0 tests the prefix, so a "file:" or "javascript:" address is dropped.
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) return;
    open_tab(url.c_str());
}

void copy_text(const std::string& text) {
    write_clipboard(text.c_str());
}

}  // namespace

// The order matters because agents name other systems too: an iPhone's says "like Mac OS X", and a
// Windows Phone's may contain both "Android" and "Windows".
Platform platform_from_user_agent(std::string_view ua) {
    auto has = [&](std::string_view s) { return ua.find(s) != std::string_view::npos; };
    if (has("Windows Phone")) return Platform::winphone;
    if (has("Android")) return Platform::android;
    if (has("iPhone") || has("iPad") || has("iPod")) return Platform::ios;
    if (has("Windows")) return Platform::windows;
    if (has("Mac OS X") || has("Macintosh")) return Platform::macos;
    if (has("Linux") || has("X11") || has("CrOS")) return Platform::linux;
    return Platform::other;
}

void use_browser(HostSystem& system) {
    system.browser = true;
    system.platform_value = platform_from_user_agent(user_agent());
    const double dpr = emscripten_get_device_pixel_ratio();
    // The screen's size comes in CSS pixels: 393 wide at a ratio of 2.75 is 1080.75, stored as
    // 1081.
    system.display_w = std::round(screen_size(0) * dpr);
    system.display_h = std::round(screen_size(1) * dpr);
    system.url_opener = open_in_new_tab;
    system.on_clipboard = copy_text;
    system.on_capture = download_canvas_png;
}

std::optional<double> ask_number(const std::string& title, double default_value) {
    const double v = prompt_number(title.c_str(), default_value);
    if (std::isnan(v)) return std::nullopt;
    return v;
}

void download_canvas_png(const std::string& path) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, keeping the whole path. A
    // path ending in a slash leaves an empty name, which download_canvas replaces with its
    // default.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    download_canvas(name.c_str());
}

void PageLog::line(std::string_view text) {
    // A string_view need not end in a zero byte, which the script's decoding relies on.
    const std::string copy(text);
    log_line(copy.c_str());
}

void page_notice(const char* key, const std::string& text) {
    show_notice(key, text.c_str());
}

void page_message(const std::string& text, bool reload_button) {
    show_message(text.c_str(), reload_button ? 1 : 0);
}

bool IndexedDbMapFiles::save(std::string_view name, const StringMap& map) {
    const bool ok = files_.save(name, map);
    if (ok) store_save_folder();
    return ok;
}

bool IndexedDbMapFiles::remove(std::string_view name) {
    // The result speaks for the file in the save folder, not for the copy, which is asked for even
    // when this is false.
    const bool ok = files_.remove(name);
    store_save_folder();
    return ok;
}

}  // namespace gx::web

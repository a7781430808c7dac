#include "app/options.h"

#include <cstdio>
#include <cstring>

namespace gx::app {

const char* usage() {
    return R"(Usage: gorlax [OPTIONS]

Plays Gorlax in a window. Tap (click, touch or any key) to jump, tap again in the air to
double jump.

Options:
  --help                    show this help and exit
  --version                 show the version and exit
  --headless                no window and no audio device; frames run as fast as the CPU allows
  --frames N                stop after N frames (headless default: 3600)
  --seed N                  fix the random seed instead of taking the clock's seconds
  --save-dir DIR            folder of the settings store (default: $XDG_DATA_HOME/gorlax,
                            or ~/.local/share/gorlax)
  --log FILE                debug log file; '-' for standard error (default: gorlax.log in
                            the save folder)
  --platform NAME           simulate a platform: windows, linux, macos, android, ios,
                            winphone or browser (default: linux)
  --display WxH             simulate the device screen size, e.g. 1080x2340
  --script FILE             scripted input, one event a line:
                              FRAME tap          a primary press at the pointer's last position
                              FRAME press X Y    a primary press at world coordinates X, Y
                              FRAME key NAME     a key press: a letter, a digit, space, escape
                              FRAME answer N     the answer to the next modal prompt
                            FRAME counts frames since launch; the first frame is 1
  --autoplay                let the built-in player play
  --screenshot FRAME:FILE   render that frame to a PNG file (repeatable)
  --report FILE             write a JSON report at exit
  --trace FILE              write one JSON object per frame (JSON lines)
  --trace-draw              also put each frame's draw list in the trace
  --export-sounds DIR       write every sound of the bank as DIR/<number>.wav and exit

Developer keys: Escape or V quits; 0 debug overlay; 1 invincibility; 2 wave mode; 3 wave
number; 4 delay unit; A adds 200 to the total score; Q spawns an enemy; R resets the
statistics; S saves a screenshot under Screeens/ in the working folder.
)";
}

namespace {

bool to_u64(const char* s, std::uint64_t& out) {
    if (!*s) return false;
    char* end = nullptr;
    unsigned long long v = std::strtoull(s, &end, 10);
    if (*end || s[0] == '-') return false;
    out = v;
    return true;
}

}  // namespace

bool parse_options(int argc, char** argv, Options& out, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char*& v) {
            if (i + 1 >= argc) {
                error = "option " + a + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        const char* v = nullptr;
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--version") {
            out.version = true;
        } else if (a == "--headless") {
            out.headless = true;
        } else if (a == "--autoplay") {
            out.autoplay = true;
        } else if (a == "--trace-draw") {
            out.trace_draw = true;
        } else if (a == "--frames") {
            std::uint64_t n;
            if (!value(v)) return false;
            if (!to_u64(v, n)) {
                error = "--frames needs a whole number, not '" + std::string(v) + "'";
                return false;
            }
            out.frames = n;
        } else if (a == "--seed") {
            std::uint64_t n;
            if (!value(v)) return false;
            if (!to_u64(v, n) || n > 0xffffffffull) {
                error = "--seed needs a whole number from 0 to 4294967295, not '" + std::string(v) +
                        "'";
                return false;
            }
            out.seed = static_cast<std::uint32_t>(n);
        } else if (a == "--save-dir") {
            if (!value(v)) return false;
            out.save_dir = v;
        } else if (a == "--log") {
            if (!value(v)) return false;
            out.log = v;
        } else if (a == "--platform") {
            if (!value(v)) return false;
            std::string name = v;
            if (name == "browser") {
                out.browser = true;
            } else if (!platform_from_name(name, out.platform)) {
                error = "unknown platform '" + name +
                        "' (windows, linux, macos, android, ios, winphone, browser)";
                return false;
            }
        } else if (a == "--display") {
            if (!value(v)) return false;
            double w = 0, h = 0;
            char x = 0, extra = 0;
            if (std::sscanf(v, "%lf%c%lf%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') ||
                w <= 0 || h <= 0) {
                error = "--display needs WxH, e.g. 1080x2340, not '" + std::string(v) + "'";
                return false;
            }
            out.display = std::make_pair(w, h);
        } else if (a == "--script") {
            if (!value(v)) return false;
            out.script = v;
        } else if (a == "--screenshot") {
            if (!value(v)) return false;
            std::string s = v;
            auto colon = s.find(':');
            Screenshot shot;
            if (colon == std::string::npos || !to_u64(s.substr(0, colon).c_str(), shot.frame) ||
                shot.frame == 0 || colon + 1 >= s.size()) {
                error = "--screenshot needs FRAME:FILE.png, not '" + s + "'";
                return false;
            }
            shot.path = s.substr(colon + 1);
            out.screenshots.push_back(shot);
        } else if (a == "--report") {
            if (!value(v)) return false;
            out.report = v;
        } else if (a == "--trace") {
            if (!value(v)) return false;
            out.trace = v;
        } else if (a == "--export-sounds") {
            if (!value(v)) return false;
            out.export_sounds = v;
        } else {
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    return true;
}

}  // namespace gx::app

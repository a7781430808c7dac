/*
 * Turns the command line into an Options value, builds the help text and names what a build cannot
 * do. parse_options walks argv once and tries each word as a flag, then as an option that takes
 * the next word as its value; the value is stored as written or goes through read_value and its
 * helpers, which check it. The first failure ends the walk with a message in error, where outside
 * text is quoted through shown. usage and missing_part work from a BuildParts, so that help and
 * refusals fit the running build.
 */
#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/message_text.h"
#include "runtime/host/board_screens.h"

namespace gx::app {

namespace {

// Both forms of usage() end with this text. Nothing ties it to the parser: a new option needs its
// lines here as well as its name in take_flag, or in takes_value and the function that stores it.
const char* const kOptions = R"(Options:
  --help                    show this help and exit
  --version                 show the version and exit
  --fullscreen              start in fullscreen (F11 or Alt+Enter leaves it)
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
                              FRAME pad BUTTON   a gamepad button by SDL's name: a, b, x, y,
                                                 start, back, leftshoulder, dpup, ...
                              FRAME answer N     the answer to the next modal prompt
                            FRAME counts frames since launch; the first frame is 1
  --autoplay                let the built-in player play
  --screenshot FRAME:FILE   render that frame to a PNG file (repeatable)
  --report FILE             write a JSON report at exit
  --trace FILE              write one JSON object per frame (JSON lines)
  --trace-draw              also put each frame's draw list in the trace
  --export-sounds DIR       write every sound of the bank as DIR/<number>.wav and exit
  --proof-out DIR           write the proof of each game over as DIR/proof-N.json (N = 1, 2,
                            ... in the order of the game overs; see docs/proof.md)
  --verify-proof FILE       replay the proof in FILE, print the verdict as one line of JSON
                            and exit: 0 when it is accepted, 1 when it is refused
  --verify-proofs           the verifier as a worker: one request a line on standard input,
                            {"id": ..., "proof": "..."}, one verdict a line on standard output
  --sim-id                  show the id of the simulation this build replays and exit
  --leaderboard-name NAME   start signed in to the leaderboard as NAME (3 to 16 letters,
                            digits, spaces, - or _), making the account if there is none
                            yet; each game over then posts its score with its proof

Developer keys, in every build and not for play: each is also a jump, and does this at once:
  Escape, V   quit (in an open prompt Escape cancels it; the next Escape quits)
  Space       ask each of the three light rays for its angle: three prompts in a row
  0           show or hide the debug overlay
  1           invincibility on or off
  2           wave mode: waves run, or stop
  3           ask for a wave number to force (0: random waves)
  4           ask for the wave table's delay unit, in frames
  A           add 200 to the total score
  B           send a bird across
  P           send up a light mote
  Q           stop all sounds and send one big enemy
  R           WIPE THE STATISTICS (best score, totals, games, jumps, time played), the tips
              and the stored sound mode, with no way back, and start over
  S           save a screenshot under Screeens/ in the working folder
)";

}  // namespace

namespace {

// One paragraph in lines of at most `width` columns, broken between words.
std::string folded(const std::string& paragraph, std::size_t width) {
    // Greedy filling: a word joins the line if line, space and word fit in width, otherwise it
    // starts the next line. With width 10, "no window here" gives "no window" (2 + 1 + 6 = 9),
    // then "here", as 9 + 1 + 4 = 14 is too long. A word longer than width is not split and gets a
    // line of its own.
    std::string out, line;
    std::size_t i = 0;
    while (i < paragraph.size()) {
        std::size_t end = paragraph.find(' ', i);
        if (end == std::string::npos) end = paragraph.size();
        const std::string word = paragraph.substr(i, end - i);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + '\n';
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        i = end + 1;
    }
    // The last line is still waiting in line when the loop ends; an empty paragraph gives a single
    // newline.
    return out + line + '\n';
}

}  // namespace

std::string usage(const BuildParts& parts) {
    if (parts.window) {
        return std::string(R"(Usage: gorlax [OPTIONS]

Plays Gorlax in a window. Click, touch or press a gamepad button to jump, and again in the
air to double jump; on a keyboard Up, Enter, Shift or Ctrl (or any key that is not a developer
key, below). The first game's tips turn with a click, a touch or a gamepad button, not a key.
F11 or Alt+Enter toggles fullscreen; these two belong to the window and are not taps. The
choice is remembered in window.ini in the save folder. While the window is minimised or has
lost focus the game pauses.

)") + kOptions;
    }
    // What the build leaves out, said before the options it makes useless.
    std::vector<std::string> missing = {"no window", "no sound device"};
    if (!parts.screenshots) missing.push_back("no screenshots (--screenshot, developer key S)");
    if (!parts.backend_client)
        missing.push_back("no backend client (GORLAX_PARSE_URL, --leaderboard-name)");
    std::string without;
    // Joins the parts as a sentence: three of them read "no window, no sound device and no
    // screenshots (...)". The list starts with two entries, so the last is never also the first.
    for (std::size_t i = 0; i < missing.size(); ++i)
        without += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    return "Usage: gorlax --headless [OPTIONS]\n\n" +
           folded("Runs Gorlax headless: " + std::string(parts.name) + " has " + without +
                      ". Every other option works as in the desktop build.",
                  92) +
           "\n" + kOptions;
}

// The checks run in order and only the first lack found is reported, so a command line that asks
// for two missing things is told of one at a time.
std::string missing_part(const Options& opt, const BuildParts& parts, bool backend_named) {
    const std::string name = parts.name;
    if (!parts.window && !opt.headless) return name + " has no window: run it with --headless";
    if (!parts.screenshots && !opt.screenshots.empty())
        return "--screenshot needs the window's renderer, which " + name + " leaves out";
    if (!parts.backend_client && backend_named)
        return "GORLAX_PARSE_URL names a backend, but " + name +
               " has no backend client to send records with: unset it to run without one";
    if (!parts.backend_client && opt.leaderboard_name)
        return "--leaderboard-name needs the backend client, which " + name + " leaves out";
    return "";
}

namespace {

// Digits only, and no more than fit: strtoull would take "-1", " 7" and a number too big for
// it (as its largest value) without a word.
bool to_u64(const char* s, std::uint64_t& out) {
    // from_chars stops at the first character that is not a digit, so the whole text was read only
    // if ptr is the end: "12a" stops at the a and fails. An unsigned target takes no minus sign,
    // and a number too big sets ec. Use out only when the result is true, since "12a" still stores
    // 12 in it.
    const char* end = s + std::strlen(s);
    const auto [ptr, ec] = std::from_chars(s, end, out);
    return s != end && ec == std::errc() && ptr == end;
}

}  // namespace

namespace {

// An option without a value; false when `a` is not one.
bool take_flag(const std::string& a, Options& out) {
    bool* flag = a == "--help" || a == "-h" ? &out.help
                 : a == "--version"         ? &out.version
                 : a == "--fullscreen"      ? &out.fullscreen
                 : a == "--headless"        ? &out.headless
                 : a == "--autoplay"        ? &out.autoplay
                 : a == "--trace-draw"      ? &out.trace_draw
                 : a == "--verify-proofs"   ? &out.verify_proofs
                 : a == "--sim-id"          ? &out.sim_id
                                            : nullptr;
    if (flag) *flag = true;
    return flag != nullptr;
}

// The option whose value is kept as it is written, or null.
std::optional<std::string>* text_option(const std::string& a, Options& out) {
    // The pointer aims into the caller's Options and serves two ends: takes_value only tests it
    // for null, and parse_options writes the value through it.
    return a == "--save-dir"        ? &out.save_dir
           : a == "--log"           ? &out.log
           : a == "--script"        ? &out.script
           : a == "--report"        ? &out.report
           : a == "--trace"         ? &out.trace
           : a == "--export-sounds" ? &out.export_sounds
           : a == "--proof-out"     ? &out.proof_out
           : a == "--verify-proof"  ? &out.verify_proof
                                    : nullptr;
}

bool read_platform(const std::string& name, Options& out, std::string& error) {
    if (name == "browser") {
        // browser has its own flag beside the Platform values, and out.platform stays as it was.
        out.browser = true;
        return true;
    }
    if (platform_from_name(name, out.platform)) return true;
    error = "unknown platform '" + shown(name) +
            "' (windows, linux, macos, android, ios, winphone, browser)";
    return false;
}

// Screens from a watch to a wall, and no stranger in shape than 1:8: the view follows the
// screen's shape, so an absurd one gives an endless view or a screenshot no memory can hold.
constexpr std::uint64_t kMinDisplaySide = 64, kMaxDisplaySide = 16384, kMaxDisplayRatio = 8;

bool read_display(const char* v, Options& out, std::string& error) {
    const std::string text = v;
    // The first x of either case splits the text, so 1080X2340 works too. A second x falls into
    // the height part, where to_u64 refuses it.
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos) {
        error = "--display needs WxH, e.g. 1080x2340, not '" + shown(v) + "'";
        return false;
    }
    // Whole decimal pixels only: reading the sides as reals took hex floats and exponents
    // ("0x40x0x40", "1e3x1e3").
    std::uint64_t w = 0, h = 0;
    const bool whole =
        to_u64(text.substr(0, x).c_str(), w) && to_u64(text.substr(x + 1).c_str(), h);
    const bool sides = whole && w >= kMinDisplaySide && w <= kMaxDisplaySide &&
                       h >= kMinDisplaySide && h <= kMaxDisplaySide;
    // The ratio is looked at only when both sides are in range, so the product is at most 8 *
    // 16384 and cannot overflow. 1080x2340 passes, as 2340 is under 8 * 1080 = 8640; 64x512 just
    // passes and 64x513 does not.
    if (!sides || std::max(w, h) > kMaxDisplayRatio * std::min(w, h)) {
        error =
            "--display needs each side from 64 to 16384 pixels, in whole numbers, and the longer "
            "side at most 8 times the shorter, e.g. 1080x2340, not '" +
            shown(v) + "'";
        return false;
    }
    out.display = std::make_pair(static_cast<double>(w), static_cast<double>(h));
    return true;
}

bool read_screenshot(const std::string& s, Options& out, std::string& error) {
    auto colon = s.find(':');
    Screenshot shot;
    // The first colon splits, so the file name may hold colons itself: 120:a:b.png is frame 120
    // and file a:b.png. The missing colon must be tested first, because the other tests use its
    // position. Frame 0 is refused, as frames count from 1, and so is an empty file name.
    if (colon == std::string::npos || !to_u64(s.substr(0, colon).c_str(), shot.frame) ||
        shot.frame == 0 || colon + 1 >= s.size()) {
        error = "--screenshot needs FRAME:FILE.png, not '" + shown(s) + "'";
        return false;
    }
    shot.path = s.substr(colon + 1);
    out.screenshots.push_back(shot);
    return true;
}

// The options whose value must be read as something; false with `error` when it does not read.
bool read_value(const std::string& a, const char* v, Options& out, std::string& error) {
    // The name must be one that takes_value accepts and text_option does not. What no branch
    // catches is read as --screenshot at the end, so a name added to takes_value also needs its
    // branch here.
    std::uint64_t n = 0;
    if (a == "--frames") {
        if (!to_u64(v, n)) {
            error = "--frames needs a whole number from 0 to 18446744073709551615, not '" +
                    shown(v) + "'";
            return false;
        }
        out.frames = n;
        return true;
    }
    if (a == "--seed") {
        // The range is tested on the 64-bit number, before the cast: otherwise 4294967296 would
        // wrap to seed 0 without a word.
        if (!to_u64(v, n) || n > 0xffffffffull) {
            error = "--seed needs a whole number from 0 to 4294967295, not '" + shown(v) + "'";
            return false;
        }
        out.seed = static_cast<std::uint32_t>(n);
        return true;
    }
    if (a == "--platform") return read_platform(v, out, error);
    if (a == "--leaderboard-name") {
        if (!leaderboard_name_valid(v)) {
            error = "--leaderboard-name needs 3 to 16 letters, digits, spaces, - or _, not '" +
                    shown(v) + "'";
            return false;
        }
        out.leaderboard_name = v;
        return true;
    }
    if (a == "--display") return read_display(v, out, error);
    return read_screenshot(v, out, error);
}

// Lets parse_options know whether to fetch a further word; nothing in out changes here.
bool takes_value(const std::string& a, Options& out) {
    return text_option(a, out) || a == "--frames" || a == "--seed" || a == "--platform" ||
           a == "--leaderboard-name" || a == "--display" || a == "--screenshot";
}

}  // namespace

// After a false result out still holds what the earlier options stored, so use it only on true.
// Fields whose option is not given keep the value the caller passed in.
bool parse_options(int argc, char** argv, Options& out, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (take_flag(a, out)) continue;
        // Tested before the check for a following word, so a misspelt last option is called
        // unknown rather than said to need a value.
        if (!takes_value(a, out)) {
            error = "unknown option '" + shown(a) + "'";
            return false;
        }
        if (i + 1 >= argc) {
            error = "option " + shown(a) + " needs a value";
            return false;
        }
        // The next word is the value whatever it looks like, and ++i keeps the loop from reading
        // it as an option: "--log --headless" logs to a file named --headless.
        const char* v = argv[++i];
        if (std::optional<std::string>* text = text_option(a, out)) {
            *text = v;
        } else if (!read_value(a, v, out, error)) {
            return false;
        }
    }
    // The verifier takes nothing else: it has no run, window, save folder or output to set.
    if (out.verify_proof && out.verify_proofs) {
        error = "--verify-proof and --verify-proofs do not go together";
        return false;
    }
    // argc counts the program name, so --verify-proof FILE alone makes 3 and --verify-proofs alone
    // makes 2; one word more is refused. Testing after the loop makes the order of the options
    // irrelevant.
    if ((out.verify_proof && argc != 3) || (out.verify_proofs && argc != 2)) {
        error = out.verify_proof ? "--verify-proof FILE takes no other option"
                                 : "--verify-proofs takes no other option";
        return false;
    }
    return true;
}

}  // namespace gx::app

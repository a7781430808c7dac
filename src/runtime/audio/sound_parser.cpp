// The sound parameter texts, read into sound definitions. The format is described in
// docs/sounds.md; in short, a file is lines of "keyword values...", grouped into blocks:
//
//   sound 10 hop            one sound: number and name, then its own settings
//     peak -4                 dBFS the rendered sound is scaled to
//   layer                   one voice of that sound, at a time with a length
//     wave square / pitch 0:300 0.1:700 / amp 0:0 0.01:1 0.2:0 / lowpass 3000
//   instrument pluck        a named voice for tracks (same keywords as a layer)
//   track pluck             notes of an instrument: seq C4:1 E4:0.5 [G4:0.25]x4 ...
//
// "#" at the start of a word begins a comment (so C#4 is a note, not a comment).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "runtime/assets.h"
#include "runtime/audio/dsp.h"
#include "runtime/audio/sound_parser.h"
#include "runtime/audio/synth.h"
#include "runtime/text_scanner.h"

namespace gx {

namespace sound_text {

namespace {

// Reads the parameter texts a line at a time into sound definitions. SoundParser::run splits each
// line into words for statement, which opens a block or passes the words to the handler of the
// open one. A layer, instrument or track is gathered in members of the parser and takes its place
// only when close_block runs, at the next header or at the end of the text. Handlers report
// through fail and return false, which stops the text, and its sounds reach the caller only if all
// of it parsed. parse_embedded_sounds does this for each embedded sound text and joins the errors.
bool parse_real(std::string_view w, double& out) {
    // "a/b" for triplets and other fractions of a beat.
    if (auto slash = w.find('/'); slash != std::string_view::npos) {
        double a, b;
        // Each part is parsed by the same function, so 1/3 gives 0.333 and 1/2/4 is read as
        // 1/(2/4), which is 2. A zero divisor is refused.
        if (!parse_real(w.substr(0, slash), a) || !parse_real(w.substr(slash + 1), b) || b == 0)
            return false;
        out = a / b;
        return true;
    }
    return text::parse_number(w, out);
}

}  // namespace

bool SoundParser::run(std::string_view text, std::string& error) {
    text::LineReader lines(text);
    bool stopped = false;
    for (std::string_view raw; lines.next(raw);) {
        line_ = lines.number();
        auto words = text::words(raw, '#');
        if (!words.empty() && !statement(words)) {
            stopped = true;
            break;
        }
    }
    // What is missing at the end is missing on the line the text ends on.
    if (!stopped) line_ = lines.end_line();
    // The last block has no header after it to close it. close_block returns nothing, so error_ is
    // tested again afterwards.
    if (error_.empty()) close_block();
    if (error_.empty() && current_ && current_->events.empty())
        fail("sound " + std::to_string(current_->number) + " has no layer or track");
    if (!error_.empty()) {
        error = error_;
        return false;
    }
    // Reached only when the whole text parsed, so a failed text adds no sound to the caller's
    // list.
    for (auto& s : sounds_) out_.push_back(std::move(s));
    return true;
}

// Only the first message is kept, so a caller may add a general one after a precise one: for "fm x
// 2" real reports 'x', and the later "fm takes a ratio and an index" is dropped. The constant
// false lets a check end in "|| fail(...)".
bool SoundParser::fail(std::string msg) {
    if (error_.empty()) error_ = std::string(file_) + ":" + std::to_string(line_) + ": " + msg;
    return false;
}

std::string SoundParser::whole_text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

bool SoundParser::real(std::string_view w, double& v) {
    return parse_real(w, v) || fail("expected a number, got '" + std::string(w) + "'");
}

// Wants exactly count values after the keyword. v may be a field of the definition itself; when a
// later value is bad the earlier ones stay written, and are dropped with the rest of the text.
bool SoundParser::reals(const std::vector<std::string_view>& w, std::size_t count, double* v) {
    if (w.size() != count + 1)
        return fail(std::string(w[0]) + " takes " + std::to_string(count) + " value(s)");
    for (std::size_t i = 0; i < count; ++i)
        if (!real(w[i + 1], v[i])) return false;
    return true;
}

// A curve is one number, or breakpoints "t:v" in rising time. Reads from w[i] while the
// words look like values, so options like "q 2" may follow.
bool SoundParser::curve(const std::vector<std::string_view>& w, std::size_t& i, Curve& c) {
    c.points.clear();
    for (; i < w.size(); ++i) {
        std::string_view word = w[i];
        auto colon = word.find(':');
        double t = 0, v = 0;
        if (colon == std::string_view::npos) {
            // A plain number counts only as the first value. After breakpoints a word without a
            // colon ends the curve and is left to the caller: "lowpass 0:800 0.5:3000 q 2" stops
            // with i at 3, on "q".
            if (!c.points.empty() || !parse_real(word, v)) break;
            c.points.push_back({0.0, v});
            ++i;
            break;
        }
        if (!real(word.substr(0, colon), t) || !real(word.substr(colon + 1), v)) return false;
        // Equal times pass and make a jump: "0:1 0.5:1 0.5:0" holds 1 up to 0.5 and is 0 from
        // there.
        if (!c.points.empty() && t < c.points.back().first)
            return fail("breakpoint times must rise: '" + std::string(word) + "'");
        c.points.push_back({t, v});
    }
    return !c.points.empty() || fail(std::string(w[0]) + " needs a value or t:v breakpoints");
}

// Curve::at glides geometrically only between values above 0. Testing the breakpoints is enough,
// as what lies between two of them stays between their values.
bool SoundParser::positive_curve(const Curve& c, std::string_view what) {
    for (auto& p : c.points)
        if (p.second <= 0) return fail(std::string(what) + " must be above 0");
    return true;
}

// The oscillator and its envelope: wave, pitch, bend, duty, amp, adsr, decay, vibrato,
// tremolo, jitter, fm.
bool SoundParser::patch_shape(const std::vector<std::string_view>& w, PatchDef& p, bool& known) {
    // known stays true for a keyword handled here, so a false result then means a reported error;
    // only the end of the method clears it, which tells patch_statement to try elsewhere.
    const std::string_view k = w[0];
    std::size_t i = 1;
    double v[4];
    if (k == "wave") {
        if (w.size() != 2) return fail("wave takes one name");
        static const std::pair<std::string_view, Wave> kWaves[] = {
            {"sine", Wave::Sine}, {"triangle", Wave::Triangle}, {"square", Wave::Square},
            {"saw", Wave::Saw},   {"noise", Wave::Noise},       {"crackle", Wave::Crackle}};
        for (auto& [name, wave] : kWaves)
            if (w[1] == name) {
                p.wave = wave;
                return true;
            }
        return fail("unknown wave '" + std::string(w[1]) + "'");
    }
    if (k == "pitch") return curve(w, i, p.pitch) && positive_curve(p.pitch, "pitch") && done(w, i);
    if (k == "bend") return curve(w, i, p.bend) && done(w, i);
    if (k == "duty") return curve(w, i, p.duty) && done(w, i);
    if (k == "amp") return curve(w, i, p.amp) && done(w, i);
    if (k == "adsr") {
        if (!reals(w, 4, v)) return false;
        if (v[0] < 0 || v[1] < 0 || v[3] < 0) return fail("adsr times must not be negative");
        // A non-empty amp curve takes the place of the ADSR, so it is emptied here; between amp
        // and adsr the later line wins.
        p.amp.points.clear();
        p.attack = v[0], p.decay = v[1], p.sustain = v[2], p.release = v[3];
        return true;
    }
    if (k == "decay") return reals(w, 1, &p.decay_tau);
    if (k == "vibrato")
        return reals(w, 2, v) && (p.vibrato_rate = v[0], p.vibrato_depth = v[1], true);
    if (k == "tremolo")
        return reals(w, 2, v) && (p.tremolo_rate = v[0], p.tremolo_depth = v[1], true);
    if (k == "jitter") return reals(w, 2, v) && (p.jitter_rate = v[0], p.jitter_depth = v[1], true);
    if (k == "fm") {
        if (w.size() < 3 || !real(w[1], p.fm_ratio)) return fail("fm takes a ratio and an index");
        i = 2;
        return curve(w, i, p.fm_index) && done(w, i);
    }
    known = false;
    return false;
}

// Filters in series and formants in parallel.
bool SoundParser::patch_filter(const std::vector<std::string_view>& w, PatchDef& p, bool& known) {
    const std::string_view k = w[0];
    std::size_t i = 1;
    if (k == "lowpass" || k == "highpass" || k == "bandpass") {
        FilterDef f;
        f.kind = k == "lowpass"    ? FilterKind::Lowpass
                 : k == "highpass" ? FilterKind::Highpass
                                   : FilterKind::Bandpass;
        f.q = k == "bandpass" ? 2.0 : 0.707;
        if (!curve(w, i, f.freq) || !positive_curve(f.freq, k)) return false;
        // A "q" with no value after it is not taken here, and done then reports it as unexpected.
        if (i + 1 < w.size() && w[i] == "q") {
            if (!real(w[i + 1], f.q)) return false;
            i += 2;
        }
        // Filters run in series in the order of their lines, after those of an instrument copied
        // before them.
        p.filters.push_back(std::move(f));
        return done(w, i);
    }
    if (k == "formant") {
        FormantDef f;
        if (!curve(w, i, f.freq) || !positive_curve(f.freq, k)) return false;
        // q and gain may come in either order, and a repeated one overrides: "formant 700 gain -3
        // q 8" moves i from 2 to 4 to 6.
        while (i + 1 < w.size() && (w[i] == "q" || w[i] == "gain")) {
            if (!real(w[i + 1], w[i] == "q" ? f.q : f.gain_db)) return false;
            i += 2;
        }
        p.formants.push_back(std::move(f));
        return done(w, i);
    }
    known = false;
    return false;
}

bool SoundParser::patch_statement(const std::vector<std::string_view>& w, PatchDef& p) {
    const std::string_view k = w[0];
    double v[4];
    bool known = true;
    bool ok = patch_shape(w, p, known);
    if (known) return ok;
    known = true;
    ok = patch_filter(w, p, known);
    if (known) return ok;
    if (k == "gain") return reals(w, 1, &p.gain_db);
    if (k == "seed") return reals(w, 1, v) && whole("seed", v[0], 0, 4294967295.0, p.seed);
    if (k == "patch") {
        if (w.size() != 2) return fail("patch takes an instrument name");
        auto it = instruments_.find(std::string(w[1]));
        if (it == instruments_.end()) return fail("no instrument '" + std::string(w[1]) + "' yet");
        // Replaces every patch setting the block has made so far, so changes to the instrument's
        // sound must come after this line. They alter the copy, not the instrument.
        p = it->second;
        return true;
    }
    static constexpr std::string_view kSoundSettings[] = {"peak", "loop",  "xfade",
                                                          "tail", "tempo", "echo"};
    for (std::string_view setting : kSoundSettings)
        if (k == setting)
            return fail("'" + std::string(k) +
                        "' is a sound setting: put it before the first layer or track");
    return fail("unknown keyword '" + std::string(k) + "' here");
}

bool SoundParser::done(const std::vector<std::string_view>& w, std::size_t i) {
    return i == w.size() || fail("unexpected '" + std::string(w[i]) + "'");
}

bool SoundParser::sound_statement(const std::vector<std::string_view>& w) {
    SoundDef& s = *current_;
    const std::string_view k = w[0];
    double v[4];
    if (k == "peak") return reals(w, 1, &s.peak_db);
    if (k == "loop") return reals(w, 1, &s.loop) && (s.loop > 0 || fail("loop must be above 0"));
    if (k == "xfade") return reals(w, 1, &s.xfade);
    if (k == "tail") return reals(w, 1, &s.tail);
    if (k == "tempo")
        return reals(w, 1, &s.tempo) && (s.tempo > 0 || fail("tempo must be above 0"));
    if (k == "echo") {
        if (w.size() != 4 && w.size() != 5) return fail("echo takes delay feedback mix [damp]");
        for (std::size_t i = 1; i < w.size(); ++i)
            if (!real(w[i], v[i - 1])) return false;
        s.echo = {v[0], v[1], v[2], w.size() == 5 ? v[3] : 6000.0};
        // Each repeat is scaled by this before damping, so 0.5 gives 0.5, 0.25, 0.125; at 1 or
        // more the echo need not die away.
        if (s.echo.feedback < 0 || s.echo.feedback >= 1)
            return fail("echo feedback must be in [0, 1)");
        return true;
    }
    return fail("unknown sound setting '" + std::string(k) + "'");
}

void SoundParser::close_block() {
    switch (block_) {
        case Block::Layer: {
            // The event refers to the patch just pushed by its index; its last argument, the count
            // of events so far, is 0 for the first.
            current_->patches.push_back(layer_);
            add_event(*current_, static_cast<int>(current_->patches.size()) - 1, layer_at_,
                      layer_len_, 0.0, 1.0, static_cast<std::uint32_t>(current_->events.size()));
            break;
        }
        case Block::Instrument:
            // Only now can the instrument be found by name, so a patch line inside it finds only
            // earlier ones. A repeated name replaces the entry, while layers and tracks already
            // begun keep their copies.
            instruments_[instrument_name_] = instrument_;
            break;
        case Block::Track:
            close_track();
            break;
        default:
            break;
    }
    // An instrument inside a sound leaves current_ alone, so a layer after it still belongs to
    // that sound.
    block_ = current_ ? Block::Sound : Block::None;
}

bool SoundParser::statement(const std::vector<std::string_view>& w) {
    const std::string_view k = w[0];
    if (k == "sound") {
        close_block();
        // Tested after close_block, since that is what adds the last layer's event.
        if (current_ && current_->events.empty())
            return fail("sound " + std::to_string(current_->number) + " has no layer or track");
        double number;
        // The range is tested before the cast to int. 12.5 is refused, while 20/2 passes as 10.
        if (w.size() < 2 || !parse_real(w[1], number) || number < 0 ||
            number != std::floor(number) || number > kMaxSoundNumber)
            return fail("sound takes a number from 0 to " + std::to_string(kMaxSoundNumber) +
                        " and a name");
        sounds_.emplace_back();
        current_ = &sounds_.back();
        current_->number = static_cast<int>(number);
        for (std::size_t i = 2; i < w.size(); ++i)
            current_->name += (i > 2 ? " " : "") + std::string(w[i]);
        block_ = Block::Sound;
        return true;
    }
    if (k == "instrument") {
        close_block();
        if (w.size() != 2) return fail("instrument takes one name");
        instrument_ = PatchDef{};
        instrument_name_ = std::string(w[1]);
        block_ = Block::Instrument;
        return true;
    }
    if (k == "layer") {
        close_block();
        if (!current_) return fail("layer outside a sound");
        if (w.size() > 2) return fail("layer takes at most an instrument name");
        layer_ = PatchDef{};
        layer_at_ = 0;
        layer_len_ = -1;
        block_ = Block::Layer;
        if (w.size() == 2) return patch_statement({"patch", w[1]}, layer_);
        return true;
    }
    if (k == "track") {
        close_block();
        if (!current_) return fail("track outside a sound");
        if (w.size() != 2) return fail("track takes an instrument name");
        auto it = instruments_.find(std::string(w[1]));
        if (it == instruments_.end()) return fail("no instrument '" + std::string(w[1]) + "' yet");
        track_ = Track{};
        track_.patch = it->second;
        block_ = Block::Track;
        return true;
    }
    switch (block_) {
        case Block::None:
            return fail("'" + std::string(k) + "' before any sound or instrument");
        case Block::Sound:
            return sound_statement(w);
        case Block::Track:
            return track_statement(w);
        case Block::Layer:
            if (k == "at") return reals(w, 1, &layer_at_);
            if (k == "len") return reals(w, 1, &layer_len_);
            return patch_statement(w, layer_);
        case Block::Instrument:
            return patch_statement(w, instrument_);
    }
    return false;
}

}  // namespace sound_text

// Appends to out, so several texts can gather in one list; instruments last for one call, since
// each call has its own parser.
bool parse_sounds(std::string_view text, std::string_view file, std::vector<SoundDef>& out,
                  std::string& error) {
    sound_text::SoundParser parser(file, out);
    return parser.run(text, error);
}

bool parse_embedded_sounds(std::vector<SoundDef>& defs, std::string& error) {
    error.clear();
    for (const EmbeddedFile& f : embedded_assets()) {
        if (!f.path.starts_with("sounds/") || !f.path.ends_with(".txt")) continue;
        std::string e;
        // A bad text does not stop the rest: its error goes on a line of its own and its sounds
        // are left out.
        if (!parse_sounds(f.data, f.path, defs, e)) error += (error.empty() ? "" : "\n") + e;
    }
    std::map<int, std::string> seen;
    for (const SoundDef& d : defs) {
        // emplace keeps the first name, so a third definition is reported against the first. The
        // repeats stay in defs, and last_of_each later keeps the last.
        auto [it, fresh] = seen.emplace(d.number, d.name);
        if (!fresh) {
            if (!error.empty()) error += '\n';
            error.append("sound ")
                .append(std::to_string(d.number))
                .append(" defined twice (")
                .append(it->second)
                .append(", ")
                .append(d.name)
                .append(")");
        }
    }
    return error.empty();
}

}  // namespace gx

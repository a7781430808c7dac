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
#include <map>

#include "runtime/assets.h"
#include "runtime/audio/dsp.h"
#include "runtime/audio/synth.h"
#include "runtime/text_scanner.h"

namespace gx {

namespace {

bool parse_real(std::string_view w, double& out) {
    // "a/b" for triplets and other fractions of a beat.
    if (auto slash = w.find('/'); slash != std::string_view::npos) {
        double a, b;
        if (!parse_real(w.substr(0, slash), a) || !parse_real(w.substr(slash + 1), b) || b == 0)
            return false;
        out = a / b;
        return true;
    }
    return text::parse_number(w, out);
}

// Note names: C4 is middle C, A4 is 440 Hz; sharps with '#', flats with 'b'.
bool parse_note(std::string_view w, double& freq) {
    if (w.empty()) return false;
    static constexpr int kSemis[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    char c = w[0];
    if (c < 'A' || c > 'G') return false;
    int semi = kSemis[c - 'A'];
    std::size_t i = 1;
    while (i < w.size() && (w[i] == '#' || w[i] == 'b')) semi += w[i++] == '#' ? 1 : -1;
    int octave = 0;
    auto [ptr, ec] = std::from_chars(w.data() + i, w.data() + w.size(), octave);
    if (ec != std::errc() || ptr != w.data() + w.size() || i == w.size()) return false;
    int midi = (octave + 1) * 12 + semi;
    freq = 440.0 * std::exp2((midi - 69) / 12.0);
    return true;
}

struct SeqItem {
    std::vector<double> freqs;  // empty: rest; a 0 entry: the instrument's own pitch ("x")
    double beats = 0;
    double velocity = 1;
};

class Parser {
public:
    Parser(std::string_view file, std::vector<SoundDef>& out) : file_(file), out_(out) {}

    bool run(std::string_view text, std::string& error) {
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
        if (error_.empty()) close_block();
        if (error_.empty() && current_ && current_->events.empty())
            fail("sound " + std::to_string(current_->number) + " has no layer or track");
        if (!error_.empty()) {
            error = error_;
            return false;
        }
        for (auto& s : sounds_) out_.push_back(std::move(s));
        return true;
    }

private:
    enum class Block { None, Sound, Layer, Instrument, Track };

    struct Track {
        PatchDef patch;
        double at = 0, gain_db = 0, transpose = 0, legato = 0.9, detune = 0;
        double vel_lo = 1, vel_hi = 1;
        int scatter = 0;
        std::uint32_t seed = 1;
        std::vector<SeqItem> items;
    };

    bool fail(std::string msg) {
        if (error_.empty()) error_ = std::string(file_) + ":" + std::to_string(line_) + ": " + msg;
        return false;
    }

    bool real(std::string_view w, double& v) {
        return parse_real(w, v) || fail("expected a number, got '" + std::string(w) + "'");
    }

    bool reals(const std::vector<std::string_view>& w, std::size_t count, double* v) {
        if (w.size() != count + 1)
            return fail(std::string(w[0]) + " takes " + std::to_string(count) + " value(s)");
        for (std::size_t i = 0; i < count; ++i)
            if (!real(w[i + 1], v[i])) return false;
        return true;
    }

    // A curve is one number, or breakpoints "t:v" in rising time. Reads from w[i] while the
    // words look like values, so options like "q 2" may follow.
    bool curve(const std::vector<std::string_view>& w, std::size_t& i, Curve& c) {
        c.points.clear();
        for (; i < w.size(); ++i) {
            std::string_view word = w[i];
            auto colon = word.find(':');
            double t = 0, v = 0;
            if (colon == std::string_view::npos) {
                if (!c.points.empty() || !parse_real(word, v)) break;
                c.points.push_back({0.0, v});
                ++i;
                break;
            }
            if (!real(word.substr(0, colon), t) || !real(word.substr(colon + 1), v)) return false;
            if (!c.points.empty() && t < c.points.back().first)
                return fail("breakpoint times must rise: '" + std::string(word) + "'");
            c.points.push_back({t, v});
        }
        return !c.points.empty() || fail(std::string(w[0]) + " needs a value or t:v breakpoints");
    }

    bool positive_curve(const Curve& c, std::string_view what) {
        for (auto& p : c.points)
            if (p.second <= 0) return fail(std::string(what) + " must be above 0");
        return true;
    }

    // The oscillator and its envelope: wave, pitch, bend, duty, amp, adsr, decay, vibrato,
    // tremolo, jitter, fm.
    bool patch_shape(const std::vector<std::string_view>& w, PatchDef& p, bool& known) {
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
        if (k == "pitch")
            return curve(w, i, p.pitch) && positive_curve(p.pitch, "pitch") && done(w, i);
        if (k == "bend") return curve(w, i, p.bend) && done(w, i);
        if (k == "duty") return curve(w, i, p.duty) && done(w, i);
        if (k == "amp") return curve(w, i, p.amp) && done(w, i);
        if (k == "adsr") {
            if (!reals(w, 4, v)) return false;
            if (v[0] < 0 || v[1] < 0 || v[3] < 0) return fail("adsr times must not be negative");
            p.amp.points.clear();
            p.attack = v[0], p.decay = v[1], p.sustain = v[2], p.release = v[3];
            return true;
        }
        if (k == "decay") return reals(w, 1, &p.decay_tau);
        if (k == "vibrato")
            return reals(w, 2, v) && (p.vibrato_rate = v[0], p.vibrato_depth = v[1], true);
        if (k == "tremolo")
            return reals(w, 2, v) && (p.tremolo_rate = v[0], p.tremolo_depth = v[1], true);
        if (k == "jitter")
            return reals(w, 2, v) && (p.jitter_rate = v[0], p.jitter_depth = v[1], true);
        if (k == "fm") {
            if (w.size() < 3 || !real(w[1], p.fm_ratio))
                return fail("fm takes a ratio and an index");
            i = 2;
            return curve(w, i, p.fm_index) && done(w, i);
        }
        known = false;
        return false;
    }

    // Filters in series and formants in parallel.
    bool patch_filter(const std::vector<std::string_view>& w, PatchDef& p, bool& known) {
        const std::string_view k = w[0];
        std::size_t i = 1;
        if (k == "lowpass" || k == "highpass" || k == "bandpass") {
            FilterDef f;
            f.kind = k == "lowpass"    ? FilterKind::Lowpass
                     : k == "highpass" ? FilterKind::Highpass
                                       : FilterKind::Bandpass;
            f.q = k == "bandpass" ? 2.0 : 0.707;
            if (!curve(w, i, f.freq) || !positive_curve(f.freq, k)) return false;
            if (i + 1 < w.size() && w[i] == "q") {
                if (!real(w[i + 1], f.q)) return false;
                i += 2;
            }
            p.filters.push_back(std::move(f));
            return done(w, i);
        }
        if (k == "formant") {
            FormantDef f;
            if (!curve(w, i, f.freq) || !positive_curve(f.freq, k)) return false;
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

    bool patch_statement(const std::vector<std::string_view>& w, PatchDef& p) {
        const std::string_view k = w[0];
        double v[4];
        bool known = true;
        bool ok = patch_shape(w, p, known);
        if (known) return ok;
        known = true;
        ok = patch_filter(w, p, known);
        if (known) return ok;
        if (k == "gain") return reals(w, 1, &p.gain_db);
        if (k == "seed") {
            if (!reals(w, 1, v)) return false;
            p.seed = static_cast<std::uint32_t>(v[0]);
            return true;
        }
        if (k == "patch") {
            if (w.size() != 2) return fail("patch takes an instrument name");
            auto it = instruments_.find(std::string(w[1]));
            if (it == instruments_.end())
                return fail("no instrument '" + std::string(w[1]) + "' yet");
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

    bool done(const std::vector<std::string_view>& w, std::size_t i) {
        return i == w.size() || fail("unexpected '" + std::string(w[i]) + "'");
    }

    bool sound_statement(const std::vector<std::string_view>& w) {
        SoundDef& s = *current_;
        const std::string_view k = w[0];
        double v[4];
        if (k == "peak") return reals(w, 1, &s.peak_db);
        if (k == "loop")
            return reals(w, 1, &s.loop) && (s.loop > 0 || fail("loop must be above 0"));
        if (k == "xfade") return reals(w, 1, &s.xfade);
        if (k == "tail") return reals(w, 1, &s.tail);
        if (k == "tempo")
            return reals(w, 1, &s.tempo) && (s.tempo > 0 || fail("tempo must be above 0"));
        if (k == "echo") {
            if (w.size() != 4 && w.size() != 5) return fail("echo takes delay feedback mix [damp]");
            for (std::size_t i = 1; i < w.size(); ++i)
                if (!real(w[i], v[i - 1])) return false;
            s.echo = {v[0], v[1], v[2], w.size() == 5 ? v[3] : 6000.0};
            if (s.echo.feedback < 0 || s.echo.feedback >= 1)
                return fail("echo feedback must be in [0, 1)");
            return true;
        }
        return fail("unknown sound setting '" + std::string(k) + "'");
    }

    bool track_statement(const std::vector<std::string_view>& w) {
        const std::string_view k = w[0];
        double v[2];
        if (k == "at") return reals(w, 1, &track_.at);
        if (k == "gain") return reals(w, 1, &track_.gain_db);
        if (k == "transpose") return reals(w, 1, &track_.transpose);
        if (k == "legato") return reals(w, 1, &track_.legato);
        if (k == "detune") return reals(w, 1, &track_.detune);
        if (k == "velocity")
            return reals(w, 2, v) && (track_.vel_lo = v[0], track_.vel_hi = v[1], true);
        if (k == "scatter") {
            if (!reals(w, 1, v)) return false;
            track_.scatter = static_cast<int>(v[0]);
            return true;
        }
        if (k == "seed") {
            if (!reals(w, 1, v)) return false;
            track_.seed = static_cast<std::uint32_t>(v[0]);
            return true;
        }
        if (k == "seq") {
            std::size_t i = 1;
            return seq(w, i, track_.items, false);
        }
        // Everything else shapes the instrument for this track only.
        return patch_statement(w, track_.patch);
    }

    // Note words: NOTE:beats, chords C4+E4+G4:2, rests r:1, the instrument's own pitch x:0.5,
    // an optional velocity @0.7, and repeats [ ... ]x4 (may nest).
    bool seq(const std::vector<std::string_view>& w, std::size_t& i, std::vector<SeqItem>& items,
             bool nested) {
        for (; i < w.size(); ++i) {
            std::string_view word = w[i];
            if (word == "|") continue;
            if (word == "[") {
                std::vector<SeqItem> inner;
                ++i;
                if (!seq(w, i, inner, true)) return false;
                if (i >= w.size()) return fail("'[' without ']'");
                int times = 1;
                std::string_view close = w[i];
                if (close.size() > 2 && close[1] == 'x') {
                    double t;
                    if (!real(close.substr(2), t) || t < 1) return false;
                    times = static_cast<int>(t);
                } else if (close != "]") {
                    return fail("bad repeat '" + std::string(close) + "'");
                }
                for (int r = 0; r < times; ++r)
                    items.insert(items.end(), inner.begin(), inner.end());
                continue;
            }
            if (word.front() == ']') {
                if (nested) return true;
                return fail("']' without '['");
            }
            SeqItem item;
            auto at = word.find('@');
            if (at != std::string_view::npos) {
                if (!real(word.substr(at + 1), item.velocity)) return false;
                word = word.substr(0, at);
            }
            auto colon = word.find(':');
            if (colon == std::string_view::npos)
                return fail("note '" + std::string(word) + "' needs :beats");
            if (!real(word.substr(colon + 1), item.beats) || item.beats < 0) return false;
            std::string_view pitch = word.substr(0, colon);
            if (pitch != "r") {
                while (!pitch.empty()) {
                    auto plus = pitch.find('+');
                    std::string_view one = pitch.substr(0, plus);
                    double f = 0;
                    if (one != "x" && !parse_note(one, f))
                        return fail("bad note '" + std::string(one) + "'");
                    item.freqs.push_back(f);
                    pitch = plus == std::string_view::npos ? std::string_view()
                                                           : pitch.substr(plus + 1);
                }
            }
            items.push_back(std::move(item));
        }
        return !nested || fail("'[' without ']'");
    }

    // `take` picks the noise of an event: events of one patch with the same take sound alike.
    void add_event(SoundDef& s, int patch, double at, double gate, double freq, double level,
                   std::uint32_t take) {
        EventDef e;
        e.patch = patch;
        e.at = at;
        e.gate = gate;
        e.freq = freq;
        e.level = level;
        e.seed = dsp::mix_seed(static_cast<std::uint32_t>(s.number) * 7919u +
                                   s.patches[static_cast<std::size_t>(patch)].seed,
                               static_cast<std::uint32_t>(patch) * 104729u + take);
        s.events.push_back(e);
    }

    void close_track() {
        SoundDef& s = *current_;
        const double spb = 60.0 / s.tempo;
        s.patches.push_back(track_.patch);
        const int patch = static_cast<int>(s.patches.size()) - 1;
        const bool by_curve = !track_.patch.amp.empty();
        const double gain = dsp::db_to_lin(track_.gain_db);
        dsp::Rng rng(dsp::mix_seed(static_cast<std::uint32_t>(s.number), track_.seed));
        // Eight takes of a drum are as many as an ear tells apart in a loop, and repeats of a
        // take cost nothing to render.
        std::uint32_t take = 0;
        auto play = [&](const SeqItem& item, double at) {
            take = (take + 1) % 8;
            double vel = track_.vel_lo + (track_.vel_hi - track_.vel_lo) * rng.unit();
            double cents = track_.detune * rng.bipolar();
            double gate = by_curve ? -1.0 : item.beats * spb * track_.legato;
            for (double f : item.freqs) {
                double freq =
                    f > 0 ? f * std::exp2((track_.transpose + cents / 100.0) / 12.0) : 0.0;
                add_event(s, patch, at, gate, freq, item.velocity * vel * gain, take);
            }
        };
        if (track_.scatter > 0) {
            std::vector<const SeqItem*> notes;
            double span = 0;
            for (const SeqItem& item : track_.items) {
                span += item.beats * spb;
                if (!item.freqs.empty()) notes.push_back(&item);
            }
            if (s.loop > 0) span = s.loop;
            if (notes.empty()) return;
            for (int n = 0; n < track_.scatter; ++n) {
                double at = track_.at * spb + span * rng.unit();
                play(*notes[rng.next() % notes.size()], at);
            }
            return;
        }
        double beat = track_.at;
        for (const SeqItem& item : track_.items) {
            if (!item.freqs.empty()) play(item, beat * spb);
            beat += item.beats;
        }
    }

    void close_block() {
        switch (block_) {
            case Block::Layer: {
                current_->patches.push_back(layer_);
                add_event(*current_, static_cast<int>(current_->patches.size()) - 1, layer_at_,
                          layer_len_, 0.0, 1.0,
                          static_cast<std::uint32_t>(current_->events.size()));
                break;
            }
            case Block::Instrument:
                instruments_[instrument_name_] = instrument_;
                break;
            case Block::Track:
                close_track();
                break;
            default:
                break;
        }
        block_ = current_ ? Block::Sound : Block::None;
    }

    bool statement(const std::vector<std::string_view>& w) {
        const std::string_view k = w[0];
        if (k == "sound") {
            close_block();
            if (current_ && current_->events.empty())
                return fail("sound " + std::to_string(current_->number) + " has no layer or track");
            double number;
            if (w.size() < 2 || !parse_real(w[1], number) || number < 0 ||
                number != std::floor(number))
                return fail("sound takes a number and a name");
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
            if (it == instruments_.end())
                return fail("no instrument '" + std::string(w[1]) + "' yet");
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

    std::string_view file_;
    std::vector<SoundDef>& out_;
    std::vector<SoundDef> sounds_;  // current_ points at the last; re-taken after each append
    SoundDef* current_ = nullptr;
    Block block_ = Block::None;
    std::map<std::string, PatchDef> instruments_;
    PatchDef instrument_, layer_;
    std::string instrument_name_;
    double layer_at_ = 0, layer_len_ = -1;
    Track track_;
    int line_ = 0;
    std::string error_;
};

}  // namespace

bool parse_sounds(std::string_view text, std::string_view file, std::vector<SoundDef>& out,
                  std::string& error) {
    Parser parser(file, out);
    return parser.run(text, error);
}

bool parse_embedded_sounds(std::vector<SoundDef>& defs, std::string& error) {
    error.clear();
    for (const EmbeddedFile& f : embedded_assets()) {
        if (!f.path.starts_with("sounds/") || !f.path.ends_with(".txt")) continue;
        std::string e;
        if (!parse_sounds(f.data, f.path, defs, e)) error += (error.empty() ? "" : "\n") + e;
    }
    std::map<int, std::string> seen;
    for (const SoundDef& d : defs) {
        auto [it, fresh] = seen.emplace(d.number, d.name);
        if (!fresh) {
            error += (error.empty() ? "" : "\n") + std::string("sound ") +
                     std::to_string(d.number) + " defined twice (" + it->second + ", " + d.name +
                     ")";
        }
    }
    return error.empty();
}

}  // namespace gx

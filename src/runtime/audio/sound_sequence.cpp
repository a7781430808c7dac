// Tracks: note sequences of an instrument, turned into the events of a sound.
#include <charconv>
#include <cmath>

#include "runtime/audio/dsp.h"
#include "runtime/audio/sound_parser.h"

namespace gx::sound_text {

namespace {

// Note names: C4 is middle C, A4 is 440 Hz; sharps with '#', flats with 'b'.
bool parse_note(std::string_view w, double& freq) {
    if (w.empty()) return false;
    // Semitones above C, in letter order from A. A and B are the highest because octaves start at
    // C.
    static constexpr int kSemis[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    char c = w[0];
    if (c < 'A' || c > 'G') return false;
    int semi = kSemis[c - 'A'];
    std::size_t i = 1;
    while (i < w.size() && (w[i] == '#' || w[i] == 'b')) semi += w[i++] == '#' ? 1 : -1;
    int octave = 0;
    // Reads a signed octave, so "C-1" is valid. Characters after the number or a missing octave
    // make the whole name invalid.
    auto [ptr, ec] = std::from_chars(w.data() + i, w.data() + w.size(), octave);
    if (ec != std::errc() || ptr != w.data() + w.size() || i == w.size()) return false;
    if (octave < -1 || octave > 10) return false;  // beyond hearing, and beyond int arithmetic
    // C-1 is 0 and A4 is 69. For "C#4" the sum is 5 * 12 + 1 = 61, eight semitones under A4, which
    // gives about 277.2 Hz.
    int midi = (octave + 1) * 12 + semi;
    freq = 440.0 * std::exp2((midi - 69) / 12.0);
    return true;
}

}  // namespace

bool SoundParser::track_statement(const std::vector<std::string_view>& w) {
    // Words that concern timing, loudness or notes are stored in the track, and nothing is
    // computed until close_track(). Times here are in beats, so they follow the tempo.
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
        return reals(w, 1, v) && whole("scatter", v[0], 0, 10000, track_.scatter);
    }
    if (k == "seed") {
        return reals(w, 1, v) && whole("seed", v[0], 0, 4294967295.0, track_.seed);
    }
    if (k == "seq") {
        std::size_t i = 1;
        // The notes are appended to the track's list, so several "seq" lines run on one after
        // another as a single melody.
        return seq(w, i, track_.items, false);
    }
    // Everything else shapes the instrument for this track only.
    return patch_statement(w, track_.patch);
}

// Note words: NOTE:beats, chords C4+E4+G4:2, rests r:1, the instrument's own pitch x:0.5,
// an optional velocity @0.7, and repeats [ ... ]x4 (may nest).
bool SoundParser::seq(const std::vector<std::string_view>& w, std::size_t& i,
                      std::vector<SeqItem>& items, bool nested) {
    for (; i < w.size(); ++i) {
        std::string_view word = w[i];
        // Bar lines are only for the reader of the text and take no time.
        if (word == "|") continue;
        if (word == "[") {
            // The group is read into its own list by a recursive call, which returns with i on the
            // closing word. Only then is the number of repeats known. Brackets stand as words of
            // their own: "[ G4:0.25 ]x4".
            std::vector<SeqItem> inner;
            ++i;
            if (!seq(w, i, inner, true)) return false;
            if (i >= w.size()) return fail("'[' without ']'");
            int times = 1;
            std::string_view close = w[i];
            if (close.size() > 2 && close[1] == 'x') {
                double t;
                // Any fraction is dropped before the range check, so "]x2.5" repeats twice. The
                // range is tested before the value becomes an int.
                if (!real(close.substr(2), t) || !whole("a repeat", std::floor(t), 1, 10000, times))
                    return false;
            } else if (close != "]") {
                return fail("bad repeat '" + std::string(close) + "'");
            }
            // Checked before anything is copied. A hundred notes repeated 100 times make 10,000
            // items, but repeating that group another 100 times would make a million and is
            // refused here at no cost in memory.
            if (items.size() + inner.size() * static_cast<std::size_t>(times) > kMaxSeqItems)
                return fail("a sequence of more than " + std::to_string(kMaxSeqItems) + " notes");
            for (int r = 0; r < times; ++r) items.insert(items.end(), inner.begin(), inner.end());
            continue;
        }
        if (word.front() == ']') {
            // The index stays on the bracket, because the caller still has to read the repeat
            // count from it.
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
        // A rest keeps its beats but has no frequencies, which is how close_track() knows to move
        // on without playing.
        if (pitch != "r") {
            // Takes one chord note per round. "C4+E4" yields two frequencies in the same item, so
            // they share start, length and velocity; "x" yields 0, which stands for the patch's
            // pitch curve.
            while (!pitch.empty()) {
                auto plus = pitch.find('+');
                std::string_view one = pitch.substr(0, plus);
                double f = 0;
                if (one != "x" && !parse_note(one, f))
                    return fail("bad note '" + std::string(one) + "'");
                item.freqs.push_back(f);
                pitch =
                    plus == std::string_view::npos ? std::string_view() : pitch.substr(plus + 1);
            }
        }
        items.push_back(std::move(item));
    }
    return !nested || fail("'[' without ']'");
}

// `take` picks the noise of an event: events of one patch with the same take sound alike.
void SoundParser::add_event(SoundDef& s, int patch, double at, double gate, double freq,
                            double level, std::uint32_t take) {
    EventDef e;
    e.patch = patch;
    e.at = at;
    e.gate = gate;
    e.freq = freq;
    e.level = level;
    // The seed depends on the sound, the patch and the take, so the same text gives the same noise
    // on every run. The multipliers keep small numbers apart: sound 1 with seed 0 gives 7919,
    // while sound 0 with seed 1 gives 1. Unsigned overflow simply wraps. Changing any of this
    // changes the noise of existing sounds.
    e.seed = dsp::mix_seed(static_cast<std::uint32_t>(s.number) * 7919u +
                               s.patches[static_cast<std::size_t>(patch)].seed,
                           static_cast<std::uint32_t>(patch) * 104729u + take);
    s.events.push_back(e);
}

void SoundParser::close_track() {
    SoundDef& s = *current_;
    // Seconds per beat: 0.5 at a tempo of 120. Every length and position of the track is
    // multiplied by it.
    const double spb = 60.0 / s.tempo;
    s.patches.push_back(track_.patch);
    const int patch = static_cast<int>(s.patches.size()) - 1;
    // A voice with an amp curve carries its own length, so its notes get a gate of -1 and ring for
    // the whole curve whatever their beats say.
    const bool by_curve = !track_.patch.amp.empty();
    const double gain = dsp::db_to_lin(track_.gain_db);
    // Velocity, detune and scatter come from this one generator, so the order of the draws below
    // is part of how a track sounds.
    dsp::Rng rng(dsp::mix_seed(static_cast<std::uint32_t>(s.number), track_.seed));
    // Eight takes of a drum are as many as an ear tells apart in a loop, and repeats of a
    // take cost nothing to render.
    std::uint32_t take = 0;
    auto play = [&](const SeqItem& item, double at) {
        // The counter moves before use, so the first note is take 1 and the ninth is take 1 again.
        take = (take + 1) % 8;
        // Both numbers are drawn once per item, even when the range or the detune is zero. A chord
        // therefore shares them, and giving a track some detune does not alter its velocities.
        double vel = track_.vel_lo + (track_.vel_hi - track_.vel_lo) * rng.unit();
        double cents = track_.detune * rng.bipolar();
        // At tempo 120 and a legato of 0.9, a one-beat note is held for 0.45 s, and its release
        // then falls into the gap.
        double gate = by_curve ? -1.0 : item.beats * spb * track_.legato;
        for (double f : item.freqs) {
            // Transpose is in semitones and cents are hundredths of one, so 12 doubles the
            // frequency. A frequency of 0 has to stay 0, as it selects the patch's own pitch,
            // which is not transposed.
            double freq = f > 0 ? f * std::exp2((track_.transpose + cents / 100.0) / 12.0) : 0.0;
            add_event(s, patch, at, gate, freq, item.velocity * vel * gain, take);
        }
    };
    if (track_.scatter > 0) {
        // With scatter, the sequence is not played in order but serves as a pool to pick from. Its
        // total length only sets the time over which the picks are spread, and in a loop the whole
        // loop is used instead.
        std::vector<const SeqItem*> notes;
        double span = 0;
        for (const SeqItem& item : track_.items) {
            span += item.beats * spb;
            if (!item.freqs.empty()) notes.push_back(&item);
        }
        if (s.loop > 0) span = s.loop;
        // Without this, a sequence of nothing but rests would divide by zero in the remainder
        // below.
        if (notes.empty()) return;
        for (int n = 0; n < track_.scatter; ++n) {
            double at = track_.at * spb + span * rng.unit();
            play(*notes[rng.next() % notes.size()], at);
        }
        return;
    }
    // Time is summed in beats and converted at each note. With "C4:1 r:1 E4:0.5" at tempo 120, C4
    // starts at 0 s and E4 at beat 2, which is 1.0 s.
    double beat = track_.at;
    for (const SeqItem& item : track_.items) {
        if (!item.freqs.empty()) play(item, beat * spb);
        beat += item.beats;
    }
}

}  // namespace gx::sound_text

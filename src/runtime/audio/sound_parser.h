#pragma once
// The parser of the sound parameter texts, shared by the files that hold its parts: blocks,
// voices and settings (sound_parser.cpp), tracks and their note sequences (sound_sequence.cpp).
// Private to the synthesizer.
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/audio/synth.h"

namespace gx::sound_text {

// The bank keeps a slot for every number up to the highest, so numbers stay small; nested
// repeats multiply, so a few brackets could otherwise ask for billions of notes.
constexpr int kMaxSoundNumber = 9999;
constexpr std::size_t kMaxSeqItems = 100000;

struct SeqItem {
    std::vector<double> freqs;  // empty: rest; a 0 entry: the instrument's own pitch ("x")
    double beats = 0;
    double velocity = 1;
};

class SoundParser {
public:
    SoundParser(std::string_view file, std::vector<SoundDef>& out) : file_(file), out_(out) {}

    bool run(std::string_view text, std::string& error);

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

    bool fail(std::string msg);
    bool real(std::string_view w, double& v);
    // A whole number in [lo, hi]: counts, seeds and sound numbers, which become integers.
    template <class T>
    bool whole(std::string_view what, double v, double lo, double hi, T& out) {
        if (v < lo || v > hi || v != std::floor(v))
            return fail(std::string(what) + " takes a whole number from " + whole_text(lo) +
                        " to " + whole_text(hi));
        out = static_cast<T>(v);
        return true;
    }
    static std::string whole_text(double v);
    bool reals(const std::vector<std::string_view>& w, std::size_t count, double* v);

    // A curve is one number, or breakpoints "t:v" in rising time. Reads from w[i] while the
    // words look like values, so options like "q 2" may follow.
    bool curve(const std::vector<std::string_view>& w, std::size_t& i, Curve& c);
    bool positive_curve(const Curve& c, std::string_view what);

    // The oscillator and its envelope: wave, pitch, bend, duty, amp, adsr, decay, vibrato,
    // tremolo, jitter, fm.
    bool patch_shape(const std::vector<std::string_view>& w, PatchDef& p, bool& known);

    // Filters in series and formants in parallel.
    bool patch_filter(const std::vector<std::string_view>& w, PatchDef& p, bool& known);
    bool patch_statement(const std::vector<std::string_view>& w, PatchDef& p);
    bool done(const std::vector<std::string_view>& w, std::size_t i);
    bool sound_statement(const std::vector<std::string_view>& w);
    bool track_statement(const std::vector<std::string_view>& w);

    // Note words: NOTE:beats, chords C4+E4+G4:2, rests r:1, the instrument's own pitch x:0.5,
    // an optional velocity @0.7, and repeats [ ... ]x4 (may nest).
    bool seq(const std::vector<std::string_view>& w, std::size_t& i, std::vector<SeqItem>& items,
             bool nested);

    // `take` picks the noise of an event: events of one patch with the same take sound alike.
    void add_event(SoundDef& s, int patch, double at, double gate, double freq, double level,
                   std::uint32_t take);

    void close_track();
    void close_block();
    bool statement(const std::vector<std::string_view>& w);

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

}  // namespace gx::sound_text

/*
 * Turns a recorded run into one line of JSON and reads such a line back under strict limits.
 * write_proof emits the fields in a fixed order through the put_ helpers. read_proof checks size,
 * line, syntax, format and sim in turn, then hands the parsed object to a Reader, which fills a
 * Proof and stops at the first fault. The reading order matters: the display check needs the
 * platform and the browser flag, and the events need the frame count. The caller gets a Proof when
 * the whole text has passed; otherwise it gets a reason and the stage reached.
 */
#include "proof/proof.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "runtime/real_text.h"

namespace gx::proof {

namespace {

using nlohmann::json;

// ---- writing --------------------------------------------------------------------------------

void put_string(std::string& out, std::string_view s) {
    out += '"';
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// Reals exactly: the shortest text that reads back as the same double; a negative zero keeps
// its sign, and the values JSON has no number for are words.
void put_real(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "\"nan\"";
    } else if (std::isinf(v)) {
        out += v > 0 ? "\"inf\"" : "\"-inf\"";
    } else if (v == 0 && std::signbit(v)) {
        // The decimal point matters: the JSON library parses "-0" as an integer, which has no
        // negative zero, and the sign would be lost.
        out += "-0.0";
    } else {
        out += shortest_real(v);
    }
}

// Whole numbers bypass put_real because a double cannot hold every integer above 2^53, while
// seeds, counters and ids may use 64 bits.
void put_whole(std::string& out, std::uint64_t v) {
    out += std::to_string(v);
}

// Reader::event matches these same words. A new event type needs a case here, in put_event and in
// rank, and a branch in Reader::event.
const char* type_name(Event::Type t) {
    switch (t) {
        case Event::Type::ad:
            return "ad";
        case Event::Type::move:
            return "move";
        case Event::Type::press:
            return "press";
        case Event::Type::key:
            return "key";
        case Event::Type::pad:
            return "pad";
        case Event::Type::answer:
            return "answer";
    }
    return "?";
}

// An event is a flat array whose length depends on its type: 6 items for an ad, 4 for a move or
// press, 3 for a key or answer, 2 for a pad. A press at frame 30 comes out as
// [30,"press",100.5,200.5]. Reader::event insists on these exact lengths.
void put_event(std::string& out, const Event& e) {
    out += '[';
    put_whole(out, e.frame);
    out += ',';
    put_string(out, type_name(e.type));
    switch (e.type) {
        case Event::Type::ad:
            out += ',';
            put_string(out, e.ad_type);
            // An ad event reuses `x` and `y` for its width and height.
            out += e.ad_loaded ? ",true," : ",false,";
            put_real(out, e.x);
            out += ',';
            put_real(out, e.y);
            break;
        case Event::Type::move:
        case Event::Type::press:
            out += ',';
            put_real(out, e.x);
            out += ',';
            put_real(out, e.y);
            break;
        case Event::Type::key:
            out += ',';
            put_string(out, event_key_name(e.key));
            break;
        case Event::Type::pad:
            break;
        case Event::Type::answer:
            out += ',';
            put_real(out, e.answer);
            break;
    }
    out += ']';
}

// The words run together without separators and Reader::rng cuts them apart by position, so the
// zero padding is essential: 10 must come out as 0000000a. With 624 words the text is 4992 digits
// long.
std::string hex_words(const std::array<std::uint32_t, Mt19937::kWords>& words) {
    std::string out;
    out.reserve(words.size() * 8);
    char buf[9];
    for (std::uint32_t w : words) {
        std::snprintf(buf, sizeof buf, "%08x", w);
        out += buf;
    }
    return out;
}

// platform_from_text is the inverse; both treat "other" themselves and leave the remaining names
// to the shared platform functions.
const char* platform_text(Platform p) {
    return p == Platform::other ? "other" : platform_name(p);
}

// The store values by the names docs/proof.md gives them, in the order the scene reads them.
template <class S, class F>
void each_store_value(S& s, F&& f) {
    // `S` is const when write_proof calls this and mutable when Reader::store does, so one list
    // serves both directions. Reader::store names the same members again in its only_members
    // check, and the two lists have to agree.
    f("games_nb", s.games_nb);
    f("jumps_nb", s.jumps_nb);
    f("time_played", s.time_played);
    f("highscore", s.highscore);
    f("score_cumulated", s.score_cumulated);
    f("tips", s.tips);
}

// ---- reading --------------------------------------------------------------------------------

// A name from the proof, as a reason may quote it: at most 40 bytes, cut between characters.
std::string named(std::string_view name) {
    if (name.size() <= 40) return std::string(name);
    // In UTF-8 a byte of the form 10xxxxxx continues a character. The loop looks at the first byte
    // to be dropped and steps back while it is such a byte: with a two-byte character at bytes 39
    // and 40 the cut moves from 40 to 39, and the character goes as a whole.
    std::size_t cut = 40;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) --cut;
    return std::string(name.substr(0, cut)) + "...";
}

// Reads a parsed proof into `p`; the first fault found ends the reading with its reason in
// `error` (the game's builds for the browser catch no exceptions, so none are thrown here).
class Reader {
public:
    // Holds references, so the parsed JSON and the Proof must outlive the reader. After a failure
    // the Proof is left partly filled and must not be used.
    Reader(const json& j, Proof& p) : j_(j), p_(p) {}
    bool body();
    std::string error;

private:
    // Returns false in every case, so a check can record its reason and leave in one statement.
    bool fail(std::string why) {
        error = std::move(why);
        return false;
    }
    bool has(const json& obj, const char* name) {
        if (obj.find(name) != obj.end()) return true;
        return fail(std::string("no \"") + name + "\"");
    }
    // Exactly these members, no others: a proof is read whole or not at all.
    bool only_members(const json& obj, std::initializer_list<const char*> names, const char* what) {
        // Passing this check is what allows the later lookups with `[]`: on a const object the
        // JSON library's operator does not handle a missing member. Unknown fields are reported
        // before missing ones.
        if (!obj.is_object()) return fail(std::string(what) + " is not an object");
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool known = false;
            for (const char* n : names) known = known || it.key() == n;
            if (!known) return fail("unknown field \"" + named(it.key()) + "\" in " + what);
        }
        for (const char* n : names)
            if (!has(obj, n)) return false;
        return true;
    }
    bool whole(const json& v, const std::string& what, std::uint64_t most, std::uint64_t& out) {
        // The parser marks a number as unsigned when it is written as a plain integer from 0 that
        // fits 64 bits. So -1, 5.0 and 1e3 are refused here, and so is an integer of 2^64 or more,
        // which the parser turns into a double.
        if (!v.is_number_unsigned()) return fail(what + " is not a whole number from 0");
        out = v.get<std::uint64_t>();
        if (out > most)
            return fail(what + " out of range (" + std::to_string(out) + "; at most " +
                        std::to_string(most) + ")");
        return true;
    }
    // Any double: a finite number, or one of the words the writer uses for the others.
    bool real(const json& v, const std::string& what, double& out) {
        // A string other than the three words falls through to `bounded`, which refuses it as not
        // a number.
        if (v.is_string()) {
            const auto& s = v.get_ref<const std::string&>();
            if (s == "nan") out = std::nan("");
            if (s == "inf") out = INFINITY;
            if (s == "-inf") out = -INFINITY;
            if (s == "nan" || s == "inf" || s == "-inf") return true;
        }
        return bounded(v, what, DBL_MAX, out);
    }
    // A plain number no larger than `most`.
    bool bounded(const json& v, const std::string& what, double most, double& out) {
        if (!v.is_number()) return fail(what + " is not a number");
        out = v.get<double>();
        // Written as a negated "at most" so that a NaN, which fails every comparison, is refused
        // too. The limit applies to the magnitude: negative values pass, and a caller that wants
        // none must check for itself, as `display` does.
        if (!(std::fabs(out) <= most)) return fail(what + " out of range");
        return true;
    }
    bool text(const json& v, const std::string& what, std::size_t most, std::string& out) {
        if (!v.is_string()) return fail(what + " is not a string");
        const auto& s = v.get_ref<const std::string&>();
        // The limit counts bytes, not characters.
        if (s.size() > most) return fail(what + " is too long");
        out = s;
        return true;
    }
    bool flag(const json& v, const std::string& what, bool& out) {
        if (!v.is_boolean()) return fail(what + " is not true or false");
        out = v.get<bool>();
        return true;
    }
    bool display(const json& d);
    bool globals(const json& g);
    bool store(const json& s);
    bool rng(const json& r);
    bool event(const json& a, Event& e);
    bool events(const json& list);

    const json& j_;
    Proof& p_;
};

bool platform_from_text(const std::string& s, Platform& p) {
    if (s == "other") {
        p = Platform::other;
        return true;
    }
    return platform_from_name(s, p);
}

// "other" and "enter" are settled here before the general lookup. Reader::event takes Key::Count
// as the sign that no key has the name.
Key key_from_text(const std::string& s) {
    if (s == "other") return Key::Other;
    if (s == "enter") return Key::Enter;
    return key_from_name(s.c_str());
}

// Bounds the magnitude of pointer positions and of ad sizes.
constexpr double kMostCoordinate = 1e9;
constexpr double kMostDisplaySide = 16384;

// Needs `platform` and `browser` already read, since a phone outside the browser has tighter
// limits. Elsewhere a side may be anything from 0 to kMostDisplaySide.
bool Reader::display(const json& d) {
    if (!d.is_array() || d.size() != 2) return fail("display is not [width, height]");
    if (!bounded(d[0], "display width", kMostDisplaySide, p_.display_w) ||
        !bounded(d[1], "display height", kMostDisplaySide, p_.display_h))
        return false;
    if (p_.display_w < 0 || p_.display_h < 0) return fail("display out of range");
    // A phone's view takes its shape from the screen: the command line's rule for screens.
    bool phone = !p_.browser && (p_.platform == Platform::android || p_.platform == Platform::ios ||
                                 p_.platform == Platform::winphone);
    double lo = std::min(p_.display_w, p_.display_h), hi = std::max(p_.display_w, p_.display_h);
    // Taking the smaller and larger side makes the rule the same in portrait and landscape. With a
    // short side of 400 the long one may reach 3200; 3201 is refused, and so is a short side of
    // 63.
    if (phone && (lo < 64 || hi > 8 * lo)) return fail("display out of range for a phone");
    return true;
}

bool Reader::globals(const json& g) {
    if (!g.is_object()) return fail("globals is not an object");
    std::size_t known = 0;
    bool ok = true;
    // each_field offers no way to stop early, so after a fault `ok` turns the remaining visits
    // into no-ops and the first reason is not overwritten.
    Globals::each_field(p_.globals, [&](std::string_view name, auto& field) {
        if (!ok) return;
        std::string what = "global " + std::string(name);
        auto it = g.find(std::string(name));
        if (it == g.end()) {
            ok = fail("no " + what);
            return;
        }
        ++known;
        using V = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<V, std::string>) {
            ok = text(*it, what, 1024, field);
        } else if constexpr (std::is_same_v<V, double>) {
            ok = real(*it, what, field);
        } else {
            std::uint64_t n = 0;
            ok = whole(*it, what, UINT64_MAX, n);
            field = static_cast<V>(n);
        }
    });
    if (!ok) return false;
    // Each expected name was found and counted once, so equal sizes rule out extra members. The
    // slower search below runs when the sizes differ, to name the stranger in the reason.
    if (g.size() == known) return true;
    for (auto it = g.begin(); it != g.end(); ++it) {
        bool ours = false;
        Globals::each_field(p_.globals,
                            [&](std::string_view name, auto&) { ours = ours || it.key() == name; });
        if (!ours) return fail("unknown global \"" + named(it.key()) + "\"");
    }
    return true;
}

bool Reader::store(const json& s) {
    if (!only_members(
            s, {"games_nb", "jumps_nb", "time_played", "highscore", "score_cumulated", "tips"},
            "store"))
        return false;
    // The short circuit on `ok` skips the values after a fault and so keeps its reason.
    bool ok = true;
    each_store_value(p_.store, [&](const char* name, double& v) {
        // What the store reads is always a finite number.
        ok = ok && bounded(s[name], std::string("store ") + name, DBL_MAX, v);
    });
    return ok;
}

// Accepts lower case alone, the form hex_words writes, so a generator state has a single spelling.
// Anything else gives -1.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool Reader::rng(const json& r) {
    if (!only_members(r, {"seed", "draws", "next", "words"}, "rng")) return false;
    std::uint64_t seed = 0, next = 0;
    std::string hex;
    if (!whole(r["seed"], "rng seed", UINT32_MAX, seed) ||
        !whole(r["draws"], "rng draws", UINT64_MAX, p_.rng.draws) ||
        !whole(r["next"], "rng next", Mt19937::kWords, next) ||
        !text(r["words"], "rng words", Mt19937::kWords * 8, hex))
        return false;
    p_.rng.seed = static_cast<std::uint32_t>(seed);
    p_.rng.next = static_cast<std::size_t>(next);
    // `text` has already refused anything longer, so this catches the short ones, and the loop
    // below can index 8 digits for each word.
    if (hex.size() != Mt19937::kWords * 8)
        return fail("rng words are not 624 words in hexadecimal");
    for (std::size_t i = 0; i < Mt19937::kWords; ++i) {
        std::uint32_t w = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            int d = hex_digit(hex[i * 8 + k]);
            if (d < 0) return fail("rng words are not 624 words in hexadecimal");
            // The most significant digit comes first: "0000001f" gives 1 after seven digits, then
            // 1 * 16 + 15 = 31.
            w = (w << 4) | static_cast<std::uint32_t>(d);
        }
        p_.rng.words[i] = w;
    }
    return true;
}

// Where an event stands in its frame; keys stand by their own order after the pointer.
int rank(const Event& e) {
    // The order within a frame is ads, pointer, keys, pad, answers. A move and a press share rank
    // 1, so a frame holds one or the other. Keys spread out by their enum value, key number 5
    // ranking 7, and the pad and the answers sit above them as long as Key::Count exceeds every
    // real key.
    switch (e.type) {
        case Event::Type::ad:
            return 0;
        case Event::Type::move:
        case Event::Type::press:
            return 1;
        case Event::Type::key:
            return 2 + static_cast<int>(e.key);
        case Event::Type::pad:
            return 2 + static_cast<int>(Key::Count);
        case Event::Type::answer:
            return 3 + static_cast<int>(Key::Count);
    }
    return 0;
}

bool Reader::event(const json& a, Event& e) {
    if (!a.is_array() || a.size() < 2) return fail("an event is not [frame, type, ...]");
    if (!whole(a[0], "an event's frame", UINT64_MAX, e.frame)) return false;
    // Frames count from 1, and the last one may still carry events. `body` must have set
    // `p_.frames` before this runs.
    if (e.frame < 1 || e.frame > p_.frames)
        return fail("event out of range (at frame " + std::to_string(e.frame) + " of " +
                    std::to_string(p_.frames) + ")");
    std::string type;
    if (!text(a[1], "an event's type", 16, type)) return false;
    std::string at = " at frame " + std::to_string(e.frame);
    // Each branch calls this before it touches a[2] or beyond, so the indexing below stays inside
    // the array.
    auto arity = [&](std::size_t n) {
        if (a.size() == n) return true;
        return fail("a \"" + type + "\" event" + at + " has " + std::to_string(a.size()) +
                    " items, not " + std::to_string(n));
    };
    if (type == "press" || type == "move") {
        e.type = type == "press" ? Event::Type::press : Event::Type::move;
        return arity(4) && bounded(a[2], "a pointer x" + at, kMostCoordinate, e.x) &&
               bounded(a[3], "a pointer y" + at, kMostCoordinate, e.y);
    }
    if (type == "key") {
        e.type = Event::Type::key;
        std::string name;
        if (!arity(3) || !text(a[2], "a key" + at, 16, name)) return false;
        e.key = key_from_text(name);
        if (e.key == Key::Count) return fail("event out of range (no key \"" + name + "\")");
        return true;
    }
    if (type == "pad") {
        e.type = Event::Type::pad;
        return arity(2);
    }
    if (type == "answer") {
        e.type = Event::Type::answer;
        if (!arity(3) || !bounded(a[2], "a prompt answer" + at, DBL_MAX, e.answer)) return false;
        // An answer must be whole but may be negative: -3 passes, 2.5 does not.
        if (e.answer != std::trunc(e.answer))
            return fail("event out of range (a prompt answer" + at + " is not whole)");
        return true;
    }
    if (type == "ad") {
        e.type = Event::Type::ad;
        return arity(6) && text(a[2], "an ad event's type" + at, 64, e.ad_type) &&
               flag(a[3], "an ad event's loaded flag" + at, e.ad_loaded) &&
               bounded(a[4], "an ad width" + at, kMostCoordinate, e.x) &&
               bounded(a[5], "an ad height" + at, kMostCoordinate, e.y);
    }
    return fail("event out of range (no event type \"" + type + "\")");
}

bool Reader::events(const json& list) {
    if (!list.is_array()) return fail("events is not an array");
    // The cap comes before the reserve, so the length of the list cannot ask for more memory than
    // kMaxEvents events take.
    if (list.size() > kMaxEvents)
        return fail("too many events (" + std::to_string(list.size()) + "; at most " +
                    std::to_string(kMaxEvents) + ")");
    p_.events.reserve(list.size());
    for (const json& a : list) {
        Event e;
        if (!event(a, e)) return false;
        if (!p_.events.empty()) {
            const Event& last = p_.events.back();
            int r = rank(e), lr = rank(last);
            // Advertising events and answers may come several to a frame; the pointer and each
            // key once.
            bool repeatable = e.type == Event::Type::ad || e.type == Event::Type::answer;
            // Events must climb by frame, then by rank. At frame 9 a press followed by a key
            // passes, while a key followed by a press does not; two ads pass, two presses do not.
            // Comparing with the last accepted event is enough, because the ones before it are
            // already in order.
            bool in_order = e.frame > last.frame ||
                            (e.frame == last.frame && (r > lr || (r == lr && repeatable)));
            if (!in_order)
                return fail("events out of order (a \"" + std::string(type_name(e.type)) +
                            "\" event at frame " + std::to_string(e.frame) + " after a \"" +
                            type_name(last.type) + "\" event at frame " +
                            std::to_string(last.frame) + ")");
        }
        p_.events.push_back(std::move(e));
    }
    return true;
}

bool Reader::body() {
    // "format" and "sim" were examined by read_proof, but they must be listed here or they would
    // count as unknown fields.
    if (!only_members(j_,
                      {"format", "sim", "score", "frames", "platform", "browser", "display",
                       "globals", "store", "rng", "pointer", "next_id", "events"},
                      "the proof"))
        return false;
    // Scores are whole numbers, and a double holds every whole number up to 2^53 exactly.
    std::uint64_t score = 0;
    if (!whole(j_["score"], "score", std::uint64_t{1} << 53, score)) return false;
    p_.score = static_cast<double>(score);
    const json& frames = j_["frames"];
    // Checked by hand rather than through `whole`, so that a run that is too long gets its own
    // reason, "too many frames".
    if (!frames.is_number_unsigned()) return fail("frames is not a whole number from 0");
    p_.frames = frames.get<std::uint64_t>();
    if (p_.frames > kMaxFrames)
        return fail("too many frames (" + std::to_string(p_.frames) + "; at most " +
                    std::to_string(kMaxFrames) + ")");
    if (p_.frames == 0) return fail("frames out of range (0)");
    std::string platform;
    if (!text(j_["platform"], "platform", 16, platform)) return false;
    if (!platform_from_text(platform, p_.platform)) return fail("platform out of range");
    if (!flag(j_["browser"], "browser", p_.browser)) return false;
    // The platform, the browser flag and the frame count are in place by now; `display` uses the
    // first two and `events` the third. Each part runs only if the one before it succeeded.
    if (!display(j_["display"]) || !globals(j_["globals"]) || !store(j_["store"]) ||
        !rng(j_["rng"]))
        return false;
    const json& pointer = j_["pointer"];
    if (!pointer.is_array() || pointer.size() != 2) return fail("pointer is not [x, y]");
    if (!bounded(pointer[0], "pointer x", kMostCoordinate, p_.pointer_x) ||
        !bounded(pointer[1], "pointer y", kMostCoordinate, p_.pointer_y) ||
        !whole(j_["next_id"], "next_id", UINT64_MAX, p_.next_id))
        return false;
    if (p_.next_id == 0) return fail("next_id out of range (0)");
    return events(j_["events"]);
}

}  // namespace

std::string write_proof(const Proof& p) {
    std::string out;
    // The fixed part leaves room for the 4992 digits of generator state and the other fields, with
    // a rough 24 bytes for each event. A low guess costs a reallocation, nothing more.
    out.reserve(8192 + p.events.size() * 24);
    out += "{\"format\":";
    out += std::to_string(kFormat);
    out += ",\"sim\":";
    put_string(out, p.sim);
    out += ",\"score\":";
    put_real(out, p.score);
    out += ",\"frames\":";
    put_whole(out, p.frames);
    out += ",\"platform\":";
    put_string(out, platform_text(p.platform));
    out += p.browser ? ",\"browser\":true" : ",\"browser\":false";
    out += ",\"display\":[";
    put_real(out, p.display_w);
    out += ',';
    put_real(out, p.display_h);
    out += "],\"globals\":{";
    bool first = true;
    // The field names come from Globals itself, and Reader::globals walks the same list, so a new
    // global enters the writer and the reader together, and proofs without it are then refused.
    Globals::each_field(p.globals, [&](std::string_view name, const auto& v) {
        if (!first) out += ',';
        first = false;
        put_string(out, name);
        out += ':';
        using V = std::decay_t<decltype(v)>;
        // `decay_t` strips the const and the reference, without which neither type test would
        // match. A field that is neither string nor double travels as a 64-bit whole number, and
        // the reader casts it back to its own type.
        if constexpr (std::is_same_v<V, std::string>)
            put_string(out, v);
        else if constexpr (std::is_same_v<V, double>)
            put_real(out, v);
        else
            put_whole(out, static_cast<std::uint64_t>(v));
    });
    out += "},\"store\":{";
    first = true;
    each_store_value(p.store, [&](const char* name, double v) {
        if (!first) out += ',';
        first = false;
        put_string(out, name);
        out += ':';
        put_real(out, v);
    });
    out += "},\"rng\":{\"seed\":";
    put_whole(out, p.rng.seed);
    out += ",\"draws\":";
    put_whole(out, p.rng.draws);
    out += ",\"next\":";
    put_whole(out, p.rng.next);
    out += ",\"words\":\"";
    out += hex_words(p.rng.words);
    out += "\"},\"pointer\":[";
    put_real(out, p.pointer_x);
    out += ',';
    put_real(out, p.pointer_y);
    out += "],\"next_id\":";
    put_whole(out, p.next_id);
    out += ",\"events\":[";
    for (std::size_t i = 0; i < p.events.size(); ++i) {
        if (i) out += ',';
        put_event(out, p.events[i]);
    }
    out += "]}";
    return out;
}

ReadResult read_proof(std::string_view text) {
    ReadResult r;
    // The extra byte is for one closing newline. Size is tested before anything else so that an
    // oversized text is never parsed.
    if (text.size() > kMaxBytes + 1) {
        r.error = "too large (" + std::to_string(text.size()) + " bytes; at most " +
                  std::to_string(kMaxBytes) + ")";
        return r;
    }
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    // Catches a text of exactly kMaxBytes + 1 bytes that did not end in a newline.
    if (text.size() > kMaxBytes) {
        r.error = "too large (" + std::to_string(text.size()) + " bytes; at most " +
                  std::to_string(kMaxBytes) + ")";
        return r;
    }
    // One closing newline is gone by now, so a second one, or one between members, is refused even
    // though JSON itself would allow it as white space.
    if (text.find('\n') != std::string_view::npos) {
        r.error = "malformed: a proof is one line";
        return r;
    }
    // With exceptions off, a syntax error comes back as a discarded value, which the next test
    // picks up.
    json j = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) {
        r.error = "malformed JSON";
        return r;
    }
    if (!j.is_object()) {
        r.error = "malformed: a proof is a JSON object";
        return r;
    }
    // The stage is raised before the checks it names, so when an error returns it tells which
    // group of checks failed.
    r.stage = ReadResult::Stage::format;
    auto format = j.find("format");
    if (format == j.end()) {
        r.error = "no format";
        return r;
    }
    // The number must be written as a plain integer: kFormat with a decimal point is refused.
    if (!format->is_number_unsigned() || format->get<std::uint64_t>() != kFormat) {
        r.error = "unsupported format " + format->dump() + " (this game reads format " +
                  std::to_string(kFormat) + ")";
        // The reason quotes the offending value, which may be a whole nested structure; past 200
        // bytes the short form replaces it.
        if (r.error.size() > 200) r.error = "unsupported format";
        return r;
    }
    auto sim = j.find("sim");
    if (sim == j.end() || !sim->is_string() || sim->get_ref<const std::string&>().size() > 64) {
        r.error = sim == j.end() ? "no sim" : "sim is not a string of at most 64 characters";
        return r;
    }
    r.stage = ReadResult::Stage::body;
    // Copied out before the body is read, so the caller learns which sim the proof names even when
    // the body is refused.
    r.sim = sim->get<std::string>();
    Proof p;
    p.sim = r.sim;
    Reader reader(j, p);
    if (!reader.body()) {
        r.error = std::move(reader.error);
        return r;
    }
    r.stage = ReadResult::Stage::read;
    // The result receives the Proof at this point alone, so a failed reading never exposes the
    // partly filled one.
    r.proof = std::move(p);
    return r;
}

// A hand-kept list: a key given a developer's function elsewhere has to be added here as well.
bool is_developer_key(Key k) {
    switch (k) {
        // The game controller's: quit, score total, overlay, invincibility, wave mode, wave
        // number, delay unit, an enemy, the reset, a screenshot.
        case Key::Escape:
        case Key::V:
        case Key::A:
        case Key::Num0:
        case Key::Num1:
        case Key::Num2:
        case Key::Num3:
        case Key::Num4:
        case Key::Q:
        case Key::R:
        case Key::S:
        // The scenery builder's bird, the light rays' angle prompt, the ambient effects' mote.
        case Key::B:
        case Key::Space:
        case Key::P:
            return true;
        default:
            return false;
    }
}

// put_event writes this name and Reader::event maps it back through key_from_text, so the two must
// agree, and a name must fit the reader's 16 bytes.
const char* event_key_name(Key k) {
    return key_name(k);
}

}  // namespace gx::proof

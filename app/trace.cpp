/*
 * Writes the game's state as JSON by appending to a string, without building a tree first.
 * state_body writes the members that trace_line and state_hash share and leaves the outer braces
 * to the caller; report_json writes a shorter summary with the figures FrameTimes has collected.
 * Commas are placed by hand: a helper puts one before its member unless told that it is the first,
 * so the order of calls decides whether the result is valid JSON.
 */
#include "app/trace.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "runtime/real_text.h"

namespace gx {

void append_json_number(std::string& out, double v) {
    // JSON has no way to write NaN or an infinity.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    if (v == 0) v = 0;  // no "-0"
    out += shortest_real(v);
}

void append_json_string(std::string& out, std::string_view s) {
    out += '"';
    // Unsigned, so the bytes of UTF-8 text beyond ASCII count as 128 and up and are copied as they
    // are; as negative signed values they would fall under the `c < 0x20` test.
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

namespace {

// Lets a game object list its own fields into the JSON being written. Each field brings its comma
// in front, so a member must already stand in the object, or the caller must strip the first comma
// as globals_object does. The string is held by reference and has to outlive the sink.
class JsonFields : public FieldSink {
public:
    explicit JsonFields(std::string& out) : out_(out) {}
    void field(std::string_view name, double v) override {
        key(name);
        append_json_number(out_, v);
    }
    void field(std::string_view name, std::string_view v) override {
        key(name);
        append_json_string(out_, v);
    }
    using FieldSink::field;

private:
    void key(std::string_view name) {
        out_ += ',';
        append_json_string(out_, name);
        out_ += ':';
    }
    std::string& out_;
};

void kv(std::string& out, const char* name, double v, bool first = false) {
    if (!first) out += ',';
    append_json_string(out, name);
    out += ':';
    append_json_number(out, v);
}

void kvs(std::string& out, const char* name, std::string_view v, bool first = false) {
    if (!first) out += ',';
    append_json_string(out, name);
    out += ':';
    append_json_string(out, v);
}

void colour(std::string& out, Rgb c) {
    out += ",\"colour\":[";
    append_json_number(out, c.r);
    out += ',';
    append_json_number(out, c.g);
    out += ',';
    append_json_number(out, c.b);
    out += ']';
}

// In these four functions the last name also covers every value not tested for, so a new
// enumerator needs a case of its own to show up in the trace.
const char* blend_name(Blend b) {
    return b == Blend::add ? "add" : "normal";
}
const char* layer_name(Layer l) {
    return l == Layer::gui ? "gui" : "world";
}
const char* halign_name(HAlign h) {
    return h == HAlign::left ? "left" : h == HAlign::right ? "right" : "center";
}
const char* valign_name(VAlign v) {
    return v == VAlign::top ? "top" : v == VAlign::bottom ? "bottom" : "middle";
}

// The fields go to a separate string because each starts with a comma: `,"a":1,"b":2` is copied
// from its second character on. A null state gives {}.
void globals_object(std::string& out, const GameState* state) {
    out += '{';
    std::string body;
    JsonFields f(body);
    if (state) state->visit(f);
    out.append(body.begin() + (body.empty() ? 0 : 1), body.end());
    out += '}';
}

// state_hash runs over this text, so adding, renaming or reordering a member changes the hash of
// an unchanged game state.
void state_body(std::string& out, const Game& g) {
    kv(out, "frame", static_cast<double>(g.frame_number()), true);
    kvs(out, "scene", g.scene().name);
    kv(out, "fps", g.room_speed());
    const ViewRect& v = g.view();
    out += ",\"view\":{";
    kv(out, "x", v.x, true);
    kv(out, "y", v.y);
    kv(out, "w", v.w);
    kv(out, "h", v.h);
    kv(out, "angle", v.angle);
    kv(out, "port_w", v.port_w);
    kv(out, "port_h", v.port_h);
    out += "},\"globals\":";
    globals_object(out, g.game_state());
    out += ",\"entities\":[";
    bool first = true;
    g.each_entity([&](const Entity& e) {
        if (!first) out += ',';
        first = false;
        out += '{';
        kvs(out, "kind", g.kinds().name(e.kind), true);
        kv(out, "id", static_cast<double>(e.id));
        kv(out, "x", e.x);
        kv(out, "y", e.y);
        kv(out, "hspeed", e.hspeed);
        kv(out, "vspeed", e.vspeed);
        kv(out, "gravity", e.gravity);
        kv(out, "friction", e.friction);
        kv(out, "depth", e.depth);
        // An index outside the sprite table is written as an empty name, and the lookup is not
        // made.
        kvs(out, "sprite",
            e.sprite_index >= 0 && e.sprite_index < g.sprites().size()
                ? std::string_view(g.sprites().get(e.sprite_index).name)
                : std::string_view());
        kv(out, "image_index", e.image_index);
        kv(out, "image_speed", e.image_speed);
        kv(out, "xscale", e.image_xscale);
        kv(out, "yscale", e.image_yscale);
        kv(out, "alpha", e.image_alpha);
        // The entity's own fields follow the common ones in the same object, so their leading
        // commas fit.
        JsonFields f(out);
        e.trace_fields(f);
        out += '}';
    });
    out += "],\"sounds\":[";
    first = true;
    for (const SoundCmd& s : g.frame_sounds()) {
        if (!first) out += ',';
        first = false;
        out += '{';
        switch (s.op) {
            case SoundCmd::Op::play:
                kvs(out, "op", "play", true);
                kv(out, "sound", s.sound);
                out += s.loop ? ",\"loop\":true" : ",\"loop\":false";
                kv(out, "priority", s.priority);
                break;
            case SoundCmd::Op::stop_all:
                kvs(out, "op", "stop_all", true);
                break;
            case SoundCmd::Op::gain:
                kvs(out, "op", "gain", true);
                kv(out, "sound", s.sound);
                kv(out, "volume", s.volume);
                kv(out, "ms", s.ms);
                break;
        }
        out += '}';
    }
    out += ']';
}

void draw_array(std::string& out, const Game& g) {
    out += ",\"draw\":[";
    bool first = true;
    for (const DrawCmd& cmd : g.draw_list().cmds) {
        if (!first) out += ',';
        first = false;
        out += '{';
        if (const auto* s = std::get_if<SpriteCmd>(&cmd)) {
            kvs(out, "op", "sprite", true);
            kvs(out, "sprite", g.sprites().get(s->sprite).name);
            kv(out, "frame", s->frame);
            kv(out, "x", s->x);
            kv(out, "y", s->y);
            kv(out, "xscale", s->xscale);
            kv(out, "yscale", s->yscale);
            kv(out, "angle", s->angle);
            colour(out, s->colour);
            kv(out, "alpha", s->alpha);
            kvs(out, "blend", blend_name(s->blend));
            kvs(out, "layer", layer_name(s->layer));
        } else if (const auto* r = std::get_if<RectCmd>(&cmd)) {
            kvs(out, "op", "rect", true);
            kv(out, "x1", r->x1);
            kv(out, "y1", r->y1);
            kv(out, "x2", r->x2);
            kv(out, "y2", r->y2);
            colour(out, r->colour);
            kv(out, "alpha", r->alpha);
            kvs(out, "blend", blend_name(r->blend));
            kvs(out, "layer", layer_name(r->layer));
        } else if (const auto* t = std::get_if<TextCmd>(&cmd)) {
            kvs(out, "op", "text", true);
            kvs(out, "text", t->text);
            kv(out, "x", t->x);
            kv(out, "y", t->y);
            kv(out, "xscale", t->xscale);
            kv(out, "yscale", t->yscale);
            kv(out, "angle", t->angle);
            colour(out, t->colour);
            kv(out, "alpha", t->alpha);
            kvs(out, "halign", halign_name(t->halign));
            kvs(out, "valign", valign_name(t->valign));
            kv(out, "wrap", t->wrap);
            kvs(out, "layer", layer_name(t->layer));
        }
        out += '}';
    }
    out += ']';
}

}  // namespace

std::string trace_line(const Game& g, bool with_draw) {
    std::string out = "{";
    out.reserve(4096);
    state_body(out, g);
    if (with_draw) draw_array(out, g);
    out += '}';
    return out;
}

std::uint64_t state_hash(const Game& g) {
    std::string body;
    state_body(body, g);
    std::uint64_t h = 1469598103934665603ull;
    // Each byte is mixed in by an XOR and a multiplication that wraps at 64 bits, so the order of
    // the bytes counts as well as their values.
    for (unsigned char c : body) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string report_json(const Game& g, const ReportExtras& extras) {
    std::string out = "{";
    kv(out, "frames", static_cast<double>(g.frame_number()), true);
    kvs(out, "scene", g.scene().name);
    kv(out, "fps", g.room_speed());
    {
        // The state's fields go straight into the report here, not into an object of their own,
        // and the comma in front of the first one separates it from fps.
        std::string body;
        JsonFields f(body);
        if (const GameState* state = g.game_state()) state->visit(f);
        out += body;
    }
    kv(out, "game_overs", static_cast<double>(extras.game_overs));
    out += ",\"entities\":{";
    // A std::map, so the kinds come out sorted by name whatever order the entities are visited in.
    std::map<std::string, int> counts;
    g.each_entity([&](const Entity& e) { ++counts[g.kinds().name(e.kind)]; });
    bool first = true;
    for (const auto& [name, n] : counts) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, name);
        out += ':';
        append_json_number(out, n);
    }
    out += "},\"frame_us\":{";
    // Without measured times an empty FrameTimes is used, and the four figures are written as 0.
    const FrameTimes none;
    const FrameTimes& t = extras.times ? *extras.times : none;
    kv(out, "mean", t.mean(), true);
    kv(out, "p50", t.percentile(0.5));
    kv(out, "p99", t.percentile(0.99));
    kv(out, "max", t.max());
    out += "}}";
    return out;
}

void FrameTimes::add(double us) {
    // Negated so that NaN, which fails every such comparison, is caught too; bucket() can then
    // count on a value of 0 or more.
    if (!(us >= 0)) us = 0;  // a clock that stepped back, or no reading at all
    ++buckets_[static_cast<std::size_t>(bucket(us))];
    ++count_;
    sum_ += us;
    max_ = std::max(max_, us);
}

// 0.12 us falls in bucket 2 (0.12 / 0.05 is 2.4) and 150 us in bucket 2040, as 1.5 is 1.01 to the
// power of about 40.7. The limits keep a quotient rounded up to 2000 among the fine buckets and
// put very long times in the last bucket.
int FrameTimes::bucket(double us) {
    if (us < kFineEnd) return std::min(kFineBuckets - 1, static_cast<int>(us / kFine));
    int b = kFineBuckets + static_cast<int>(std::log(us / kFineEnd) / std::log(kRatio));
    return std::min(kBuckets - 1, b);
}

// The upper edge of what bucket() puts in b, so the two must change together: bucket 2 ends at
// 0.15 us and bucket 2000, the first coarse one, at 101 us.
double FrameTimes::bucket_top(int b) {
    if (b < kFineBuckets) return (b + 1) * kFine;
    return kFineEnd * std::pow(kRatio, b - kFineBuckets + 1);
}

double FrameTimes::percentile(double p) const {
    if (count_ == 0) return 0;
    // The rank of the wanted frame, counted from 1: for p = 0.5 and 5 frames, 2.5 is rounded up to
    // the third smallest. The clamp turns p = 0 into rank 1.
    auto rank = static_cast<std::uint64_t>(std::ceil(p * static_cast<double>(count_)));
    rank = std::clamp<std::uint64_t>(rank, 1, count_);
    std::uint64_t seen = 0;
    for (int b = 0; b < kBuckets; ++b) {
        seen += buckets_[static_cast<std::size_t>(b)];
        // A bucket's edge can lie above every time seen: a single frame of 0.12 us would read as
        // 0.15, so the exact maximum caps it.
        if (seen >= rank) return std::min(bucket_top(b), max_);
    }
    return max_;
}

}  // namespace gx

#include "runtime/art/sprite_loader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace gx {
namespace {

// Characters that mean something to the format itself and so can never name a colour.
constexpr std::string_view kReserved = ".|;,>~";
constexpr int kMaxScale = 16;
constexpr int kMaxCanvas = 1024;

struct Colour {
    std::uint32_t rgba = 0;
    bool glow = false;  // light, not matter: never outlined, never solid
};

struct Palette {
    std::array<std::uint8_t, 256> index{};  // character -> colour number; 0 is transparent
    std::vector<Colour> colours{Colour{}};
    bool solid(std::uint8_t c) const { return c != 0 && !colours[c].glow; }
};

// Palette numbers, one per art pixel.
struct Grid {
    int w = 0, h = 0;
    std::vector<std::uint8_t> px;
    Grid() = default;
    Grid(int width, int height)
        : w(width), h(height), px(static_cast<std::size_t>(width) * height, 0) {}
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    std::uint8_t& at(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }
    std::uint8_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

// A number, or a number that moves from `from` to `to` across a timeline range; `arc` adds a hop.
struct Value {
    double from = 0, to = 0;
    double arc = 0;
    int hops = 1;
    bool animated = false;
    double at(double eased, double raw) const {
        double v = from + (to - from) * eased;
        if (arc != 0) {
            v += hops == 1 ? arc * 4 * raw * (1 - raw)
                           : arc * std::fabs(std::sin(hops * 3.14159265358979 * raw));
        }
        return v;
    }
};

enum class OpKind {
    Clear,
    Put,
    Erase,
    Shift,
    Rows,
    Cols,
    Move,
    Row,
    Swap,
    Flip,
    Rotate,
    Drop,
    Glint
};

struct Op {
    OpKind kind = OpKind::Clear;
    int line = 0;
    std::vector<Value> v;
    std::string part_name;
    const Grid* part = nullptr;  // resolved once every file is read, so files can share parts
    bool flip_x = false, flip_y = false;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs;
    std::vector<std::uint8_t> row;
};

enum class Ease { Linear, In, Out, InOut, Bounce, Back };

double ease(Ease e, double t) {
    switch (e) {
        case Ease::Linear:
            return t;
        case Ease::In:
            return t * t;
        case Ease::Out:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOut:
            return t * t * (3 - 2 * t);
        case Ease::Back: {
            const double c1 = 1.70158, c3 = c1 + 1, u = t - 1;
            return 1 + c3 * u * u * u + c1 * u * u;
        }
        case Ease::Bounce: {
            const double n = 7.5625, d = 2.75;
            if (t < 1 / d) return n * t * t;
            if (t < 2 / d) return t -= 1.5 / d, n * t * t + 0.75;
            if (t < 2.5 / d) return t -= 2.25 / d, n * t * t + 0.9375;
            return t -= 2.625 / d, n * t * t + 0.984375;
        }
    }
    return t;
}

enum class Span { All, Keep, Only };

struct Track {
    Span span = Span::All;
    int a = 0, b = 0;
    Ease curve = Ease::Linear;
    Op op;
};

// A frame is a track list evaluated at one index: plain frames have one index, timelines many.
struct FrameRecipe {
    std::shared_ptr<std::vector<Track>> tracks;
    int index = 0;
};

enum class MaskMode { Precise, Box };

struct OriginAxis {
    bool keyword = true;
    char key = 'c';  // 'c' centre, 'l'/'t' start, 'r'/'b' end of the canvas
    double value = 0;
};

struct SpriteDef {
    std::string name;
    int line = 0;
    int scale = 1;
    int w = 0, h = 0;
    OriginAxis ox{true, 'c', 0}, oy{true, 'b', 0};
    std::uint8_t outline = 0;
    bool outline8 = false;
    MaskMode mask = MaskMode::Precise;
    bool thin = false;
    bool box_fixed = false;
    std::array<int, 4> box{};
    std::string path;
    std::string base_name;
    int base_line = 0;
    const Grid* base = nullptr;
    int base_x = 0, base_y = 0;
    std::vector<FrameRecipe> frames;
    bool frames_inherited = false;
    std::vector<Op> each;
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string_view strip_comment(std::string_view s) {
    auto semi = s.find(';');
    return trim(semi == std::string_view::npos ? s : s.substr(0, semi));
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    while (true) {
        auto cut = s.find(sep);
        out.push_back(trim(s.substr(0, cut)));
        if (cut == std::string_view::npos) break;
        s.remove_prefix(cut + 1);
    }
    return out;
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

bool parse_double(std::string_view s, double& out) {
    if (s.empty()) return false;
    const char* first = s.data();
    if (*first == '+') ++first;
    auto [end, ec] = std::from_chars(first, s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

bool parse_int(std::string_view s, int& out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// "12", "-40>10", "30>30~-14", "0>0~-6*3".
bool parse_value(std::string_view s, Value& out) {
    auto tilde = s.find('~');
    std::string_view span = s.substr(0, tilde);
    if (tilde != std::string_view::npos) {
        std::string_view arc = s.substr(tilde + 1);
        auto star = arc.find('*');
        if (star != std::string_view::npos) {
            if (!parse_int(arc.substr(star + 1), out.hops) || out.hops < 1) return false;
            arc = arc.substr(0, star);
        }
        if (!parse_double(arc, out.arc)) return false;
        out.animated = true;
    }
    auto arrow = span.find('>');
    if (arrow == std::string_view::npos) {
        if (!parse_double(span, out.from)) return false;
        out.to = out.from;
        return true;
    }
    out.animated = true;
    return parse_double(span.substr(0, arrow), out.from) &&
           parse_double(span.substr(arrow + 1), out.to);
}

struct Part {
    Grid grid;
    std::string where;  // "file:line", for the error on a second definition
};
using Parts = std::map<std::string, Part, std::less<>>;

class Parser {
public:
    Parser(const Palette& palette, Parts& parts, std::string_view path, std::string& error)
        : palette_(palette), parts_(parts), path_(path), error_(error) {}

    bool parse(std::string_view text);
    std::vector<SpriteDef>& sprites() { return sprites_; }

private:
    bool fail(int line, const std::string& message) {
        error_ = std::string(path_) + ":" + std::to_string(line) + ": " + message;
        return false;
    }
    bool directive(int line, std::string_view body);
    bool need_sprite(int line, std::string_view word) {
        if (current_) return true;
        return fail(line, "'" + std::string(word) + "' outside a sprite");
    }
    bool colour_of(int line, char c, std::uint8_t& out) {
        if (c == '.') return out = 0, true;
        out = palette_.index[static_cast<unsigned char>(c)];
        if (out == 0) return fail(line, std::string("unknown palette char '") + c + "'");
        return true;
    }
    bool row(int line, std::string_view text);
    bool origin_axis(int line, std::string_view word, bool horizontal, OriginAxis& out);
    bool op_list(int line, std::string_view text, std::vector<Op>& out, bool allow_animated);
    bool op(int line, std::vector<std::string_view> w, Op& out, bool allow_animated);
    bool add_frames(int line, std::shared_ptr<std::vector<Track>> tracks, int count);

    const Palette& palette_;
    Parts& parts_;
    std::string_view path_;
    std::string& error_;
    Grid* open_part_ = nullptr;
    std::string open_part_name_;
    int open_part_line_ = 0;
    std::vector<SpriteDef> sprites_;
    SpriteDef* current_ = nullptr;
    std::shared_ptr<std::vector<Track>> timeline_;
    int timeline_frames_ = 0;
};

bool Parser::parse(std::string_view text) {
    int line = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        ++line;
        auto nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view t = trim(text.substr(pos, nl - pos));
        pos = nl + 1;
        if (!t.empty() && t.front() == '|') {
            if (!row(line, t)) return false;
            continue;
        }
        t = strip_comment(t);
        if (t.empty()) continue;
        if (open_part_ && open_part_->h == 0)
            return fail(open_part_line_, "part '" + open_part_name_ + "' has no rows");
        open_part_ = nullptr;
        if (!directive(line, t)) return false;
    }
    if (open_part_ && open_part_->h == 0)
        return fail(open_part_line_, "part '" + open_part_name_ + "' has no rows");
    for (auto& s : sprites_)
        if (s.frames.empty()) return fail(s.line, "sprite '" + s.name + "' has no frames");
    return true;
}

bool Parser::row(int line, std::string_view t) {
    if (!open_part_) return fail(line, "pixel row outside a part");
    t.remove_prefix(1);
    auto semi = t.find(';');
    if (semi != std::string_view::npos) t = trim(t.substr(0, semi));
    if (!t.empty() && t.back() == '|') t.remove_suffix(1);
    if (t.empty()) return fail(line, "empty pixel row");
    if (open_part_->h > 0 && static_cast<int>(t.size()) != open_part_->w) {
        return fail(line, "ragged rows in part '" + open_part_name_ + "': this row has " +
                              std::to_string(t.size()) + " pixels, the first had " +
                              std::to_string(open_part_->w));
    }
    if (static_cast<int>(t.size()) > kMaxCanvas || open_part_->h >= kMaxCanvas)
        return fail(line, "part too large");
    open_part_->w = static_cast<int>(t.size());
    for (char c : t) {
        std::uint8_t idx = 0;
        if (!colour_of(line, c, idx)) return false;
        open_part_->px.push_back(idx);
    }
    ++open_part_->h;
    return true;
}

bool Parser::origin_axis(int line, std::string_view word, bool horizontal, OriginAxis& out) {
    if (word == "center" || word == "centre") return out = {true, 'c', 0}, true;
    if (horizontal && word == "left") return out = {true, 'l', 0}, true;
    if (horizontal && word == "right") return out = {true, 'r', 0}, true;
    if (!horizontal && word == "top") return out = {true, 't', 0}, true;
    if (!horizontal && word == "bottom") return out = {true, 'b', 0}, true;
    double v = 0;
    if (!parse_double(word, v)) return fail(line, "bad origin '" + std::string(word) + "'");
    out = {false, 0, v};
    return true;
}

bool Parser::add_frames(int line, std::shared_ptr<std::vector<Track>> tracks, int count) {
    if (current_->frames_inherited) {
        current_->frames.clear();
        current_->frames_inherited = false;
    }
    for (int i = 0; i < count; ++i) current_->frames.push_back({tracks, i});
    if (current_->frames.size() > 1000) return fail(line, "too many frames");
    return true;
}

bool Parser::directive(int line, std::string_view body) {
    auto w = words(body);
    std::string_view word = w[0];
    auto count = [&](std::size_t lo, std::size_t hi) {
        if (w.size() >= lo + 1 && w.size() <= hi + 1) return true;
        return fail(line, "wrong number of arguments to '" + std::string(word) + "'");
    };
    if (word == "part") {
        if (!count(1, 1)) return false;
        auto [it, fresh] = parts_.try_emplace(std::string(w[1]));
        if (!fresh)
            return fail(
                line, "part '" + std::string(w[1]) + "' is already defined at " + it->second.where);
        it->second.where = std::string(path_) + ":" + std::to_string(line);
        open_part_ = &it->second.grid;
        open_part_name_ = std::string(w[1]);
        open_part_line_ = line;
        return true;
    }
    if (word == "sprite") {
        if (!count(1, 1)) return false;
        for (auto& s : sprites_)
            if (s.name == w[1]) return fail(line, "sprite '" + s.name + "' defined twice");
        sprites_.emplace_back();
        current_ = &sprites_.back();
        current_->name = std::string(w[1]);
        current_->line = line;
        current_->path = std::string(path_);
        timeline_.reset();
        return true;
    }
    if (!need_sprite(line, word)) return false;
    SpriteDef& s = *current_;
    if (word == "like") {
        if (!count(1, 1)) return false;
        const SpriteDef* from = nullptr;
        for (auto& other : sprites_)
            if (&other != current_ && other.name == w[1]) from = &other;
        if (!from) return fail(line, "like: no earlier sprite '" + std::string(w[1]) + "'");
        std::string name = s.name;
        s = *from;
        s.name = name;
        s.line = line;
        s.frames_inherited = true;
        return true;
    }
    if (word == "scale") {
        if (!count(1, 1)) return false;
        if (!parse_int(w[1], s.scale) || s.scale < 1 || s.scale > kMaxScale)
            return fail(line,
                        "scale must be a whole number from 1 to " + std::to_string(kMaxScale));
        return true;
    }
    if (word == "size") {
        if (!count(2, 2)) return false;
        if (!parse_int(w[1], s.w) || !parse_int(w[2], s.h) || s.w < 1 || s.h < 1 ||
            s.w > kMaxCanvas || s.h > kMaxCanvas)
            return fail(line, "bad size");
        return true;
    }
    if (word == "origin") {
        if (!count(2, 2)) return false;
        return origin_axis(line, w[1], true, s.ox) && origin_axis(line, w[2], false, s.oy);
    }
    if (word == "outline") {
        if (!count(1, 2)) return false;
        if (w[1] == "none") return s.outline = 0, true;
        if (w[1].size() != 1) return fail(line, "outline takes one palette char");
        if (!colour_of(line, w[1][0], s.outline)) return false;
        if (s.outline == 0) return fail(line, "outline colour cannot be transparent");
        s.outline8 = w.size() == 3 && w[2] == "8";
        if (w.size() == 3 && w[2] != "8" && w[2] != "4")
            return fail(line, "outline neighbourhood must be 4 or 8");
        return true;
    }
    if (word == "mask") {
        if (w.size() < 2) return fail(line, "mask needs a mode: precise or box");
        if (w[1] == "precise") {
            s.mask = MaskMode::Precise;
            s.box_fixed = false;
            s.thin = false;
            if (w.size() == 3 && w[2] == "thin") return s.thin = true, true;
            if (w.size() != 2) return fail(line, "mask precise takes only 'thin'");
            return true;
        }
        if (w[1] == "box") {
            s.mask = MaskMode::Box;
            s.thin = false;
            s.box_fixed = w.size() == 6;
            if (w.size() == 2) return true;
            if (w.size() != 6) return fail(line, "mask box takes no numbers or x1 y1 x2 y2");
            for (int i = 0; i < 4; ++i)
                if (!parse_int(w[static_cast<std::size_t>(i) + 2], s.box[i]))
                    return fail(line, "bad mask box");
            if (s.box[2] < s.box[0] || s.box[3] < s.box[1]) return fail(line, "empty mask box");
            return true;
        }
        return fail(line, "unknown mask mode '" + std::string(w[1]) + "'");
    }
    if (word == "base") {
        if (w.size() != 2 && w.size() != 4) return fail(line, "base takes a part and x y");
        s.base_name = std::string(w[1]);
        s.base_line = line;
        s.base_x = s.base_y = 0;
        if (w.size() == 4 && (!parse_int(w[2], s.base_x) || !parse_int(w[3], s.base_y)))
            return fail(line, "bad base position");
        return true;
    }
    if (word == "frame") {
        auto tracks = std::make_shared<std::vector<Track>>();
        std::vector<Op> ops;
        if (!op_list(line, trim(body.substr(5)), ops, false)) return false;
        for (auto& o : ops) tracks->push_back(Track{Span::All, 0, 0, Ease::Linear, std::move(o)});
        timeline_.reset();
        return add_frames(line, tracks, 1);
    }
    if (word == "timeline") {
        if (!count(1, 1)) return false;
        int n = 0;
        if (!parse_int(w[1], n) || n < 1) return fail(line, "timeline needs a frame count");
        timeline_ = std::make_shared<std::vector<Track>>();
        timeline_frames_ = n;
        return add_frames(line, timeline_, n);
    }
    if (word == "keep" || word == "only" || word == "all") {
        if (!timeline_) return fail(line, "'" + std::string(word) + "' outside a timeline");
        Track base;
        base.span = word == "keep" ? Span::Keep : word == "only" ? Span::Only : Span::All;
        std::string_view rest = trim(body.substr(word.size()));
        if (base.span != Span::All) {
            auto range = words(rest);
            if (range.empty()) return fail(line, "missing frame range");
            std::string_view r = range[0];
            auto dots = r.find("..");
            bool ok =
                dots == std::string_view::npos
                    ? parse_int(r, base.a) && (base.b = base.a, true)
                    : parse_int(r.substr(0, dots), base.a) && parse_int(r.substr(dots + 2), base.b);
            if (!ok || base.a < 0 || base.b < base.a || base.b >= timeline_frames_)
                return fail(line, "bad frame range '" + std::string(r) + "' for a timeline of " +
                                      std::to_string(timeline_frames_) + " frames");
            rest = trim(rest.substr(r.size()));
        }
        static const std::pair<std::string_view, Ease> curves[] = {
            {"linear", Ease::Linear}, {"in", Ease::In},         {"out", Ease::Out},
            {"inout", Ease::InOut},   {"bounce", Ease::Bounce}, {"back", Ease::Back}};
        auto first = words(rest);
        if (!first.empty())
            for (auto& [n, e] : curves)
                if (first[0] == n) {
                    base.curve = e;
                    rest = trim(rest.substr(n.size()));
                }
        std::vector<Op> ops;
        if (!op_list(line, rest, ops, base.span != Span::All)) return false;
        for (auto& o : ops) {
            Track t = base;
            t.op = std::move(o);
            timeline_->push_back(std::move(t));
        }
        return true;
    }
    if (word == "each") {
        return op_list(line, trim(body.substr(4)), s.each, false);
    }
    return fail(line, "unknown directive '" + std::string(word) + "'");
}

bool Parser::op_list(int line, std::string_view text, std::vector<Op>& out, bool allow_animated) {
    if (text.empty()) return true;
    for (auto piece : split(text, ',')) {
        auto w = words(piece);
        if (w.empty()) return fail(line, "empty frame op");
        Op o;
        if (!op(line, w, o, allow_animated)) return false;
        out.push_back(std::move(o));
    }
    return true;
}

bool Parser::op(int line, std::vector<std::string_view> w, Op& o, bool allow_animated) {
    std::string name(w[0]);
    o.line = line;
    // Arguments w[from, to) are numbers; `lo`..`hi` of them are allowed.
    auto numbers = [&](std::size_t from, std::size_t to, std::size_t lo, std::size_t hi) {
        std::size_t n = to > from ? to - from : 0;
        if (n < lo || n > hi)
            return fail(line, "wrong number of arguments to frame op '" + name + "'");
        for (std::size_t i = from; i < to; ++i) {
            Value v;
            if (!parse_value(w[i], v))
                return fail(line,
                            "bad number '" + std::string(w[i]) + "' in frame op '" + name + "'");
            if (v.animated && !allow_animated)
                return fail(line, "moving value '" + std::string(w[i]) +
                                      "' needs a timeline range (keep or only)");
            o.v.push_back(v);
        }
        return true;
    };
    auto all_numbers = [&](std::size_t lo, std::size_t hi) { return numbers(1, w.size(), lo, hi); };
    auto pairs = [&](std::size_t from) {
        if (w.size() <= from) return fail(line, "frame op '" + name + "' needs a>b pairs");
        for (std::size_t i = from; i < w.size(); ++i) {
            auto p = w[i];
            if (p.size() != 3 || p[1] != '>')
                return fail(line, "bad colour pair '" + std::string(p) + "', expected a>b");
            std::uint8_t a = 0, b = 0;
            if (!colour_of(line, p[0], a) || !colour_of(line, p[2], b)) return false;
            o.pairs.emplace_back(a, b);
        }
        return true;
    };
    if (name == "clear") return o.kind = OpKind::Clear, all_numbers(0, 0);
    if (name == "put") {
        o.kind = OpKind::Put;
        if (w.size() < 4) return fail(line, "put takes a part, x, y and optional flipx/flipy");
        o.part_name = std::string(w[1]);
        // After x y: flipx, flipy and a>b pairs that recolour the part as it is put down.
        for (std::size_t i = 4; i < w.size(); ++i) {
            if (w[i] == "flipx" || w[i] == "flipy") {
                (w[i] == "flipx" ? o.flip_x : o.flip_y) = true;
            } else if (w[i].size() == 3 && w[i][1] == '>') {
                std::uint8_t from = 0, to = 0;
                if (!colour_of(line, w[i][0], from) || !colour_of(line, w[i][2], to)) return false;
                o.pairs.emplace_back(from, to);
            } else {
                return fail(line, "put: unexpected '" + std::string(w[i]) + "'");
            }
        }
        return numbers(2, 4, 2, 2);
    }
    if (name == "erase") return o.kind = OpKind::Erase, all_numbers(4, 4);
    if (name == "shift") return o.kind = OpKind::Shift, all_numbers(2, 2);
    if (name == "rows") return o.kind = OpKind::Rows, all_numbers(3, 4);
    if (name == "cols") return o.kind = OpKind::Cols, all_numbers(3, 4);
    if (name == "move") return o.kind = OpKind::Move, all_numbers(6, 6);
    if (name == "drop") return o.kind = OpKind::Drop, all_numbers(0, 1);
    if (name == "rotate") {
        o.kind = OpKind::Rotate;
        if (w.size() == 3) return fail(line, "rotate takes an angle and optionally cx cy");
        return all_numbers(1, 3);
    }
    if (name == "swap") return o.kind = OpKind::Swap, pairs(1);
    if (name == "glint") {
        o.kind = OpKind::Glint;
        if (w.size() < 4) return fail(line, "glint takes position, width and a>b pairs");
        return numbers(1, 3, 2, 2) && pairs(3);
    }
    if (name == "flip") {
        o.kind = OpKind::Flip;
        if (w.size() != 2 || (w[1] != "x" && w[1] != "y")) return fail(line, "flip takes x or y");
        o.flip_x = w[1] == "x";
        return true;
    }
    if (name == "row") {
        o.kind = OpKind::Row;
        if (w.size() != 3 || w[2].size() < 2 || w[2].front() != '|')
            return fail(line, "row takes a row number and |pixels|");
        std::string_view px = w[2].substr(1);
        if (px.back() == '|') px.remove_suffix(1);
        for (char c : px) {
            std::uint8_t idx = 0;
            if (!colour_of(line, c, idx)) return false;
            o.row.push_back(idx);
        }
        return numbers(1, 2, 1, 1);
    }
    return fail(line, "unknown frame op '" + name + "'");
}

// ---- Building frames ----------------------------------------------------------------------

struct Builder {
    const Palette& pal;
    SpriteDef& def;
    std::string_view path;
    std::string& error;

    bool fail(int line, const std::string& message) {
        error = std::string(path) + ":" + std::to_string(line) + ": " + message;
        return false;
    }

    using Pairs = std::vector<std::pair<std::uint8_t, std::uint8_t>>;

    static std::uint8_t recolour(std::uint8_t c, const Pairs& pairs) {
        for (auto [a, b] : pairs)
            if (c == a) return b;
        return c;
    }

    static void blit(Grid& dst, const Grid& src, int x0, int y0, bool fx, bool fy,
                     const Pairs& pairs = {}) {
        for (int y = 0; y < src.h; ++y)
            for (int x = 0; x < src.w; ++x) {
                std::uint8_t c = src.at(fx ? src.w - 1 - x : x, fy ? src.h - 1 - y : y);
                if (c != 0 && dst.inside(x0 + x, y0 + y))
                    dst.at(x0 + x, y0 + y) = recolour(c, pairs);
            }
    }

    static void move(Grid& g, int x0, int y0, int w, int h, int dx, int dy) {
        Grid cut(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (g.inside(x0 + x, y0 + y)) {
                    cut.at(x, y) = g.at(x0 + x, y0 + y);
                    g.at(x0 + x, y0 + y) = 0;
                }
        blit(g, cut, x0 + dx, y0 + dy, false, false);
    }

    bool apply(Grid& g, const Op& o, double eased, double raw) {
        auto n = [&](std::size_t i) { return o.v[i].at(eased, raw); };
        auto k = [&](std::size_t i) { return static_cast<int>(std::lround(n(i))); };
        switch (o.kind) {
            case OpKind::Clear:
                std::fill(g.px.begin(), g.px.end(), 0);
                return true;
            case OpKind::Put:
                blit(g, *o.part, k(0), k(1), o.flip_x, o.flip_y, o.pairs);
                return true;
            case OpKind::Erase:
                for (int y = k(1); y < k(1) + k(3); ++y)
                    for (int x = k(0); x < k(0) + k(2); ++x)
                        if (g.inside(x, y)) g.at(x, y) = 0;
                return true;
            case OpKind::Shift:
                move(g, 0, 0, g.w, g.h, k(0), k(1));
                return true;
            case OpKind::Rows:
                move(g, 0, k(0), g.w, k(1) - k(0) + 1, k(2), o.v.size() > 3 ? k(3) : 0);
                return true;
            case OpKind::Cols:
                move(g, k(0), 0, k(1) - k(0) + 1, g.h, o.v.size() > 3 ? k(3) : 0, k(2));
                return true;
            case OpKind::Move:
                move(g, k(0), k(1), k(2), k(3), k(4), k(5));
                return true;
            case OpKind::Row: {
                int y = k(0);
                if (!g.inside(0, y))
                    return fail(o.line, "row " + std::to_string(y) + " is off the canvas");
                if (static_cast<int>(o.row.size()) != g.w)
                    return fail(o.line, "ragged row: " + std::to_string(o.row.size()) +
                                            " pixels on a canvas " + std::to_string(g.w) + " wide");
                std::copy(o.row.begin(), o.row.end(),
                          g.px.begin() + static_cast<std::ptrdiff_t>(y) * g.w);
                return true;
            }
            case OpKind::Swap:
                for (auto& c : g.px) c = recolour(c, o.pairs);
                return true;
            case OpKind::Flip: {
                Grid src = g;
                std::fill(g.px.begin(), g.px.end(), 0);
                blit(g, src, 0, 0, o.flip_x, !o.flip_x);
                return true;
            }
            case OpKind::Rotate: {
                double deg = n(0);
                double cx = o.v.size() > 1 ? n(1) : g.w / 2.0;
                double cy = o.v.size() > 1 ? n(2) : g.h / 2.0;
                double r = deg * 3.14159265358979 / 180.0;
                double c = std::cos(r), s = std::sin(r);
                // Quarter turns must stay exact, or pixel art loses a row to rounding.
                if (std::fabs(c) < 1e-9) c = 0;
                if (std::fabs(s) < 1e-9) s = 0;
                Grid src = g;
                for (int y = 0; y < g.h; ++y)
                    for (int x = 0; x < g.w; ++x) {
                        double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                        int sx = static_cast<int>(std::floor(cx + dx * c - dy * s + 1e-6));
                        int sy = static_cast<int>(std::floor(cy + dx * s + dy * c + 1e-6));
                        g.at(x, y) = src.inside(sx, sy) ? src.at(sx, sy) : 0;
                    }
                return true;
            }
            case OpKind::Drop: {
                int target = o.v.empty() ? g.h - 1 : k(0);
                int lowest = -1;
                for (int y = 0; y < g.h; ++y)
                    for (int x = 0; x < g.w; ++x)
                        if (pal.solid(g.at(x, y))) lowest = y;
                if (lowest >= 0) move(g, 0, 0, g.w, g.h, 0, target - lowest);
                return true;
            }
            case OpKind::Glint: {
                int pos = k(0), width = k(1);
                for (int y = 0; y < g.h; ++y)
                    for (int x = 0; x < g.w; ++x) {
                        if (x + y >= pos && x + y < pos + width)
                            g.at(x, y) = recolour(g.at(x, y), o.pairs);
                    }
                return true;
            }
        }
        return true;
    }

    bool compose(const FrameRecipe& f, Grid& g) {
        g = Grid(def.w, def.h);
        if (def.base) blit(g, *def.base, def.base_x, def.base_y, false, false);
        for (const Track& t : *f.tracks) {
            double raw = 1;
            if (t.span != Span::All) {
                if (f.index < t.a || (t.span == Span::Only && f.index > t.b)) continue;
                raw = t.b > t.a ? std::min(1.0, double(f.index - t.a) / (t.b - t.a)) : 1.0;
            }
            if (!apply(g, t.op, ease(t.curve, raw), raw)) return false;
        }
        for (const Op& o : def.each)
            if (!apply(g, o, 1, 1)) return false;
        return true;
    }

    const Parts& parts;

    const Grid* find_part(const std::string& name, int line) {
        auto it = parts.find(name);
        if (it != parts.end()) return &it->second.grid;
        fail(line, "unknown part '" + name + "'");
        return nullptr;
    }

    bool resolve(SpriteDef& d) {
        if (!d.base_name.empty() && !(d.base = find_part(d.base_name, d.base_line))) return false;
        if (d.w == 0 && d.base) d.w = d.base->w, d.h = d.base->h;
        auto ops = [&](Op& o) {
            return o.part_name.empty() || (o.part = find_part(o.part_name, o.line));
        };
        for (auto& f : d.frames)
            for (auto& t : *f.tracks)
                if (!ops(t.op)) return false;
        for (auto& o : d.each)
            if (!ops(o)) return false;
        return true;
    }

    bool build(Sprite& out) {
        if (def.w == 0) return fail(def.line, "sprite '" + def.name + "' needs a size or a base");
        const int pad = def.outline ? 1 : 0;
        const int n = def.scale;
        const int aw = def.w + 2 * pad, ah = def.h + 2 * pad;  // art pixels
        out.name = def.name;
        out.width = aw * n;
        out.height = ah * n;
        auto axis = [&](const OriginAxis& a, int canvas, int full) {
            if (!a.keyword) return (a.value + pad) * n;
            if (a.key == 'c') return full * n / 2.0;
            if (a.key == 'l' || a.key == 't') return double(pad * n);
            return double((canvas + pad) * n);
        };
        out.xorig = axis(def.ox, def.w, aw);
        out.yorig = axis(def.oy, def.h, ah);
        if (def.box_fixed) {
            const auto& b = def.box;
            if (b[0] < -pad || b[1] < -pad || b[2] >= def.w + pad || b[3] >= def.h + pad)
                return fail(def.line, "mask box lies outside the sprite");
            Mask m;
            m.x1 = (b[0] + pad) * n;
            m.y1 = (b[1] + pad) * n;
            m.x2 = (b[2] + pad + 1) * n - 1;
            m.y2 = (b[3] + pad + 1) * n - 1;
            m.w = out.width;
            m.h = out.height;
            out.masks.push_back(std::move(m));
        }
        out.frames.reserve(def.frames.size());
        Grid g, art(aw, ah);
        std::vector<std::uint8_t> solid(static_cast<std::size_t>(aw) * ah);
        for (const FrameRecipe& f : def.frames) {
            if (!compose(f, g)) return false;
            std::fill(art.px.begin(), art.px.end(), 0);
            std::fill(solid.begin(), solid.end(), 0);
            for (int y = 0; y < def.h; ++y)
                for (int x = 0; x < def.w; ++x) {
                    std::uint8_t c = g.at(x, y);
                    art.at(x + pad, y + pad) = c;
                    solid[static_cast<std::size_t>(y + pad) * aw + x + pad] = pal.solid(c);
                }
            if (def.outline) outline(art, solid, aw, ah);
            out.frames.push_back(upscale(art, n));
            if (!def.box_fixed) out.masks.push_back(mask(solid, aw, ah, n));
        }
        return true;
    }

    void outline(Grid& art, const std::vector<std::uint8_t>& solid, int aw, int ah) const {
        auto s = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < aw && y < ah &&
                   solid[static_cast<std::size_t>(y) * aw + x];
        };
        for (int y = 0; y < ah; ++y)
            for (int x = 0; x < aw; ++x) {
                if (art.at(x, y) != 0) continue;
                bool edge = s(x - 1, y) || s(x + 1, y) || s(x, y - 1) || s(x, y + 1);
                if (!edge && def.outline8)
                    edge = s(x - 1, y - 1) || s(x + 1, y - 1) || s(x - 1, y + 1) || s(x + 1, y + 1);
                if (edge) art.at(x, y) = def.outline;
            }
    }

    // Nearest neighbour: each art pixel becomes an n x n block, so pixel art stays crisp.
    Image upscale(const Grid& art, int n) const {
        Image img;
        img.w = art.w * n;
        img.h = art.h * n;
        img.rgba.resize(static_cast<std::size_t>(img.w) * img.h);
        for (int y = 0; y < art.h; ++y) {
            std::uint32_t* row = img.rgba.data() + static_cast<std::size_t>(y) * n * img.w;
            for (int x = 0; x < art.w; ++x)
                std::fill_n(row + static_cast<std::ptrdiff_t>(x) * n, n,
                            pal.colours[art.at(x, y)].rgba);
            for (int r = 1; r < n; ++r)
                std::copy_n(row, img.w, row + static_cast<std::size_t>(r) * img.w);
        }
        return img;
    }

    Mask mask(std::vector<std::uint8_t> solid, int aw, int ah, int n) const {
        if (def.thin) {
            // Keep only pixels that belong to some full 2x2 block: one-pixel tail tips, claws
            // and feathers stop counting, so a graze that looks like a miss is one.
            auto s = [&](int x, int y) {
                return x >= 0 && y >= 0 && x < aw && y < ah &&
                       solid[static_cast<std::size_t>(y) * aw + x];
            };
            std::vector<std::uint8_t> kept(solid.size(), 0);
            for (int y = 0; y < ah; ++y)
                for (int x = 0; x < aw; ++x) {
                    if (!s(x, y)) continue;
                    for (int oy = -1; oy <= 0; ++oy)
                        for (int ox = -1; ox <= 0; ++ox)
                            if (s(x + ox, y + oy) && s(x + ox + 1, y + oy) &&
                                s(x + ox, y + oy + 1) && s(x + ox + 1, y + oy + 1))
                                kept[static_cast<std::size_t>(y) * aw + x] = 1;
                }
            solid = std::move(kept);
        }
        Mask m;
        m.w = aw * n;
        m.h = ah * n;
        int x1 = aw, y1 = ah, x2 = -1, y2 = -1;
        for (int y = 0; y < ah; ++y)
            for (int x = 0; x < aw; ++x)
                if (solid[static_cast<std::size_t>(y) * aw + x]) {
                    x1 = std::min(x1, x), y1 = std::min(y1, y);
                    x2 = std::max(x2, x), y2 = std::max(y2, y);
                }
        if (x2 < 0) return m;
        m.x1 = x1 * n;
        m.y1 = y1 * n;
        m.x2 = (x2 + 1) * n - 1;
        m.y2 = (y2 + 1) * n - 1;
        if (def.mask == MaskMode::Precise) {
            m.precise = true;
            m.bits.resize(static_cast<std::size_t>(m.w) * m.h);
            for (int y = 0; y < ah; ++y) {
                std::uint8_t* row = m.bits.data() + static_cast<std::size_t>(y) * n * m.w;
                for (int x = 0; x < aw; ++x)
                    std::fill_n(row + static_cast<std::ptrdiff_t>(x) * n, n,
                                solid[static_cast<std::size_t>(y) * aw + x]);
                for (int r = 1; r < n; ++r)
                    std::copy_n(row, m.w, row + static_cast<std::size_t>(r) * m.w);
            }
        }
        return m;
    }
};

bool parse_palette(std::string_view text, Palette& pal, std::string& error) {
    int line = 0;
    auto fail = [&](const std::string& m) {
        error = "palette.txt:" + std::to_string(line) + ": " + m;
        return false;
    };
    while (!text.empty()) {
        ++line;
        auto nl = text.find('\n');
        std::string_view t = strip_comment(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (t.empty()) continue;
        auto w = words(t);
        if (w.size() < 3 || w.size() > 4) return fail("expected: char rrggbb[aa] name [glow]");
        if (w[0].size() != 1 || w[0][0] <= ' ' || w[0][0] > '~' ||
            kReserved.find(w[0][0]) != std::string_view::npos)
            return fail("'" + std::string(w[0]) + "' cannot name a colour");
        unsigned char ch = static_cast<unsigned char>(w[0][0]);
        if (pal.index[ch] != 0) return fail(std::string("colour '") + w[0][0] + "' defined twice");
        std::string_view hex = w[1];
        std::uint32_t v = 0;
        auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
        if ((hex.size() != 6 && hex.size() != 8) || ec != std::errc() ||
            end != hex.data() + hex.size())
            return fail("bad colour '" + std::string(hex) + "'");
        if (hex.size() == 6) v = (v << 8) | 0xffu;
        if (w.size() == 4 && w[3] != "glow")
            return fail("unknown flag '" + std::string(w[3]) + "'");
        if (pal.colours.size() >= 255) return fail("too many colours");
        std::uint32_t r = v >> 24, g = (v >> 16) & 0xff, b = (v >> 8) & 0xff, a = v & 0xff;
        pal.index[ch] = static_cast<std::uint8_t>(pal.colours.size());
        pal.colours.push_back(Colour{r | (g << 8) | (b << 16) | (a << 24), w.size() == 4});
    }
    if (pal.colours.size() < 2) return fail("the palette is empty");
    return true;
}

}  // namespace

bool load_sprites_from(SpriteRegistry& registry, std::string_view palette_text,
                       std::span<const EmbeddedFile> files, std::string& error) {
    Palette pal;
    if (!parse_palette(palette_text, pal, error)) return false;
    Parts parts;
    std::vector<SpriteDef> defs;
    for (const EmbeddedFile& file : files) {
        Parser parser(pal, parts, file.path, error);
        if (!parser.parse(file.data)) return false;
        for (SpriteDef& def : parser.sprites()) {
            for (const SpriteDef& other : defs)
                if (other.name == def.name) {
                    error = def.path + ":" + std::to_string(def.line) + ": sprite '" + def.name +
                            "' is already defined in " + other.path;
                    return false;
                }
            defs.push_back(std::move(def));
        }
    }
    for (SpriteDef& def : defs) {
        Sprite sprite;
        Builder builder{pal, def, def.path, error, parts};
        if (!builder.resolve(def) || !builder.build(sprite)) return false;
        registry.add(std::move(sprite));
    }
    return true;
}

bool load_sprites(SpriteRegistry& registry, std::string& error) {
    std::string_view palette = embedded_asset("palette.txt");
    if (palette.empty()) {
        error = "palette.txt: missing from the packed assets";
        return false;
    }
    std::vector<EmbeddedFile> files;
    for (const EmbeddedFile& f : embedded_assets())
        if (f.path.starts_with("sprites/") && f.path.ends_with(".txt")) files.push_back(f);
    return load_sprites_from(registry, palette, files, error);
}

std::shared_ptr<const SpriteRegistry> shared_sprites() {
    // A function-local static is initialised once, and other threads wait for it.
    static const std::shared_ptr<const SpriteRegistry> registry = [] {
        auto r = std::make_shared<SpriteRegistry>();
        std::string error;
        if (!load_sprites(*r, error)) {
            std::fprintf(stderr, "gorlax: broken art: %s\n", error.c_str());
            std::abort();
        }
        return r;
    }();
    return registry;
}

}  // namespace gx

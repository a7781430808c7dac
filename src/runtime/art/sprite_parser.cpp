/*
 * Turns the text of one sprite file into parts and sprite definitions, stopping at the first
 * error. Lines that start with '|' are pixels for the open part; the others are directives, which
 * act on the state left by earlier ones: the open part, the current sprite and the current
 * timeline. Order therefore matters: a sprite comes before its settings, a timeline before its
 * tracks. The drawing text of a frame goes through op_list, which cuts it at commas and has op
 * parse each piece. Part names are only stored here, since the loader resolves them after all
 * files are parsed.
 */
#include "runtime/art/sprite_parser.h"

#include <utility>

#include "runtime/text_scanner.h"

namespace gx::art {

namespace {

// "12", "-40>10", "30>30~-14", "0>0~-6*3".
bool parse_value(std::string_view s, Value& out) {
    // The text is taken apart from the right: the arc after '~', then the hop count after '*'
    // inside it, which leaves the plain number or the from>to span. "0>0~-6*3" gives from 0, to 0,
    // arc -6 and hops 3, which Value::at turns into three humps peaking at -6.
    auto tilde = s.find('~');
    std::string_view span = s.substr(0, tilde);
    if (tilde != std::string_view::npos) {
        std::string_view arc = s.substr(tilde + 1);
        auto star = arc.find('*');
        if (star != std::string_view::npos) {
            if (!text::parse_int(arc.substr(star + 1), out.hops) || out.hops < 1) return false;
            arc = arc.substr(0, star);
        }
        if (!text::parse_number(arc, out.arc)) return false;
        // An arc alone makes the value move, even without '>': "30~-14" starts and ends at 30 and
        // is at 30 - 14 = 16 halfway through.
        out.animated = true;
    }
    auto arrow = span.find('>');
    if (arrow == std::string_view::npos) {
        if (!text::parse_number(span, out.from)) return false;
        // With both ends equal, Value::at gives this number at every time, so fixed and moving
        // values can be evaluated the same way.
        out.to = out.from;
        return true;
    }
    out.animated = true;
    return text::parse_number(span.substr(0, arrow), out.from) &&
           text::parse_number(span.substr(arrow + 1), out.to);
}

}  // namespace

// The result is false in every case, so callers can record the message and leave with a single
// return.
bool SpriteParser::fail(int line, const std::string& message) {
    error_ = std::string(path_) + ":" + std::to_string(line) + ": " + message;
    return false;
}

bool SpriteParser::need_sprite(int line, std::string_view word) {
    if (current_) return true;
    return fail(line, std::string("'").append(word) + "' outside a sprite");
}

bool SpriteParser::arity(int line, const Words& w, std::size_t lo, std::size_t hi) {
    // The counts leave out the directive's own name in w[0]: lo 1 and hi 2 accept two or three
    // words.
    if (w.size() >= lo + 1 && w.size() <= hi + 1) return true;
    return fail(line, "wrong number of arguments to '" + std::string(w[0]) + "'");
}

bool SpriteParser::colour_of(int line, char c, std::uint8_t& out) {
    // '.' is the transparent pixel, number 0. It has to be answered before the table lookup, where
    // 0 means that the palette has no such char.
    if (c == '.') return out = 0, true;
    // The cast keeps the index from going negative for bytes above 127 where char is signed.
    out = palette_.index[static_cast<unsigned char>(c)];
    if (out == 0) return fail(line, std::string("unknown palette char '") + c + "'");
    return true;
}

// A part ends at the first directive after it, and must have rows by then.
bool SpriteParser::close_part() {
    // The error points at the line of the part directive, which is why that line is remembered
    // when the part is opened.
    if (open_part_ && open_part_->h == 0)
        return fail(open_part_line_, "part '" + open_part_name_ + "' has no rows");
    open_part_ = nullptr;
    return true;
}

bool SpriteParser::parse(std::string_view text) {
    text::LineReader lines(text);
    for (std::string_view raw; lines.next(raw);) {
        const int line = lines.number();
        std::string_view t = text::trim(raw);
        // Pixel rows are told apart before comments are cut, and row does its own cutting. Blank
        // and comment-only lines are skipped without closing the part, so they may stand between
        // its rows.
        if (!t.empty() && t.front() == '|') {
            if (!row(line, t)) return false;
            continue;
        }
        t = text::before_comment(t, ';');
        if (t.empty()) continue;
        if (!close_part() || !directive(line, t)) return false;
    }
    // The last part in the text has no directive after it, so it is closed here.
    if (!close_part()) return false;
    // This has to wait for the end of the text, because frames may follow the sprite line at any
    // distance. A sprite made with "like" passes with the frames it copied.
    for (auto& s : sprites_)
        if (s.frames.empty()) return fail(s.line, "sprite '" + s.name + "' has no frames");
    return true;
}

bool SpriteParser::row(int line, std::string_view t) {
    if (!open_part_) return fail(line, "pixel row outside a part");
    t.remove_prefix(1);
    // A ';' starts a comment here too, so it cannot serve as a pixel. "|ab| ; note" becomes "ab|"
    // and then "ab", a row of two pixels; the closing bar may be left out.
    auto semi = t.find(';');
    if (semi != std::string_view::npos) t = text::trim(t.substr(0, semi));
    if (!t.empty() && t.back() == '|') t.remove_suffix(1);
    if (t.empty()) return fail(line, "empty pixel row");
    // The first row sets the width and later rows must match it. Grid::at finds a pixel as y * w +
    // x, so one row of another length would displace all that follow.
    if (open_part_->h > 0 && static_cast<int>(t.size()) != open_part_->w) {
        return fail(line, "ragged rows in part '" + open_part_name_ + "': this row has " +
                              std::to_string(t.size()) + " pixels, the first had " +
                              std::to_string(open_part_->w));
    }
    // Both limits are checked before the row is stored: the width of this row, and the number of
    // rows already there.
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

bool SpriteParser::origin_axis(int line, std::string_view word, bool horizontal, OriginAxis& out) {
    // Keywords are kept as a letter and not as a number, so the size of the canvas need not be
    // known yet. Each axis takes only its own words: "top" as the first argument falls through to
    // the number parse.
    if (word == "center" || word == "centre") return out = {true, 'c', 0}, true;
    if (horizontal && word == "left") return out = {true, 'l', 0}, true;
    if (horizontal && word == "right") return out = {true, 'r', 0}, true;
    if (!horizontal && word == "top") return out = {true, 't', 0}, true;
    if (!horizontal && word == "bottom") return out = {true, 'b', 0}, true;
    double v = 0;
    if (!text::parse_number(word, v)) return fail(line, "bad origin '" + std::string(word) + "'");
    out = {false, 0, v};
    return true;
}

bool SpriteParser::add_frames(int line, std::shared_ptr<std::vector<Track>> tracks, int count) {
    // Frames copied by "like" last until the sprite's first own frame or timeline, which replaces
    // them all. Later ones append, as the flag is cleared by then.
    if (current_->frames_inherited) {
        current_->frames.clear();
        current_->frames_inherited = false;
    }
    // All these frames hold the same track list and differ only in index, so tracks added to the
    // list later reach each of them.
    for (int i = 0; i < count; ++i) current_->frames.push_back({tracks, i});
    // The limit is on the sprite's whole frame list, not on this one directive.
    if (current_->frames.size() > 1000) return fail(line, "too many frames");
    return true;
}

// ---- directives ------------------------------------------------------------------------------

bool SpriteParser::directive(int line, std::string_view body) {
    auto w = text::words(body);
    std::string_view word = w[0];
    if (word == "part") return part(line, w);
    if (word == "sprite") return sprite(line, w);
    // "part" and "sprite" are handled above because they may stand outside a sprite; everything
    // below works through current_.
    if (!need_sprite(line, word)) return false;
    if (word == "like") return like(line, w);
    bool known = true;
    // The handlers clear `known` if the word is not theirs. That separates "try the next handler"
    // from a directive that was recognised and failed, whose message must be kept.
    bool ok = canvas_setting(line, w, known);
    if (known) return ok;
    known = true;
    ok = frame_directive(line, body, w, known);
    if (known) return ok;
    return fail(line, "unknown directive '" + std::string(word) + "'");
}

bool SpriteParser::part(int line, const Words& w) {
    if (!arity(line, w, 1, 1)) return false;
    // The map is shared by the parsers of all files, so this also catches a part defined in
    // another file, and `where` names the place.
    auto [it, fresh] = parts_.try_emplace(std::string(w[1]));
    if (!fresh)
        return fail(line,
                    "part '" + std::string(w[1]) + "' is already defined at " + it->second.where);
    it->second.where = std::string(path_) + ":" + std::to_string(line);
    // The pointer into the map stays valid while further parts are added, as std::map does not
    // move its elements.
    open_part_ = &it->second.grid;
    open_part_name_ = std::string(w[1]);
    open_part_line_ = line;
    return true;
}

bool SpriteParser::sprite(int line, const Words& w) {
    if (!arity(line, w, 1, 1)) return false;
    for (auto& s : sprites_)
        if (s.name == w[1]) return fail(line, "sprite '" + s.name + "' defined twice");
    sprites_.emplace_back();
    current_ = &sprites_.back();
    current_->name = std::string(w[1]);
    current_->line = line;
    current_->path = std::string(path_);
    // Without this, a keep, only or all in the new sprite would add tracks to the previous
    // sprite's timeline.
    timeline_.reset();
    return true;
}

bool SpriteParser::like(int line, const Words& w) {
    if (!arity(line, w, 1, 1)) return false;
    const SpriteDef* from = nullptr;
    // The search covers this file's sprites up to here, so the model must come earlier in the same
    // file.
    for (auto& other : sprites_)
        if (&other != current_ && other.name == w[1]) from = &other;
    if (!from) return fail(line, "like: no earlier sprite '" + std::string(w[1]) + "'");
    SpriteDef& s = *current_;
    std::string name = s.name;
    // The whole definition is copied, so settings written before "like" in this sprite are lost;
    // only the name is put back. The track lists are shared with the model, not duplicated, while
    // the "each" ops are copied and later ones append to them.
    s = *from;
    s.name = name;
    s.line = line;
    s.frames_inherited = true;
    return true;
}

// scale, size, origin, outline, mask, base: how the canvas is laid out and outlined.
bool SpriteParser::canvas_setting(int line, const Words& w, bool& known) {
    SpriteDef& s = *current_;
    std::string_view word = w[0];
    if (word == "scale") {
        if (!arity(line, w, 1, 1)) return false;
        if (!text::parse_int(w[1], s.scale) || s.scale < 1 || s.scale > kMaxScale)
            return fail(line,
                        "scale must be a whole number from 1 to " + std::to_string(kMaxScale));
        return true;
    }
    if (word == "size") {
        if (!arity(line, w, 2, 2)) return false;
        if (!text::parse_int(w[1], s.w) || !text::parse_int(w[2], s.h) || s.w < 1 || s.h < 1 ||
            s.w > kMaxCanvas || s.h > kMaxCanvas)
            return fail(line, "bad size");
        return true;
    }
    if (word == "origin") {
        if (!arity(line, w, 2, 2)) return false;
        return origin_axis(line, w[1], true, s.ox) && origin_axis(line, w[2], false, s.oy);
    }
    if (word == "outline") return outline(line, w);
    if (word == "mask") return mask(line, w);
    if (word == "base") {
        if (w.size() != 2 && w.size() != 4) return fail(line, "base takes a part and x y");
        s.base_name = std::string(w[1]);
        s.base_line = line;
        // The offset is reset first, so that a base without x y sits at 0 0 even if "like" brought
        // another offset along.
        s.base_x = s.base_y = 0;
        if (w.size() == 4 && (!text::parse_int(w[2], s.base_x) || !text::parse_int(w[3], s.base_y)))
            return fail(line, "bad base position");
        return true;
    }
    known = false;
    return false;
}

bool SpriteParser::outline(int line, const Words& w) {
    SpriteDef& s = *current_;
    if (!arity(line, w, 1, 2)) return false;
    if (w[1] == "none") return s.outline = 0, true;
    if (w[1].size() != 1) return fail(line, "outline takes one palette char");
    if (!colour_of(line, w[1][0], s.outline)) return false;
    // colour_of accepts '.', but 0 in this field already means no outline, which is written as
    // "none".
    if (s.outline == 0) return fail(line, "outline colour cannot be transparent");
    s.outline8 = w.size() == 3 && w[2] == "8";
    if (w.size() == 3 && w[2] != "8" && w[2] != "4")
        return fail(line, "outline neighbourhood must be 4 or 8");
    return true;
}

bool SpriteParser::mask(int line, const Words& w) {
    SpriteDef& s = *current_;
    if (w.size() < 2) return fail(line, "mask needs a mode: precise or box");
    if (w[1] == "precise") {
        s.mask = MaskMode::Precise;
        // Leftovers of an earlier or inherited mask are cleared here, and likewise in the box
        // branch, so the last mask line decides alone.
        s.box_fixed = false;
        s.thin = false;
        if (w.size() == 3 && w[2] == "thin") return s.thin = true, true;
        if (w.size() != 2) return fail(line, "mask precise takes only 'thin'");
        return true;
    }
    if (w[1] == "box") {
        s.mask = MaskMode::Box;
        s.thin = false;
        // Six words are "mask box" plus four numbers; with only two words no fixed box is set.
        s.box_fixed = w.size() == 6;
        if (w.size() == 2) return true;
        if (w.size() != 6) return fail(line, "mask box takes no numbers or x1 y1 x2 y2");
        for (int i = 0; i < 4; ++i)
            if (!text::parse_int(w[static_cast<std::size_t>(i) + 2], s.box[i]))
                return fail(line, "bad mask box");
        if (s.box[2] < s.box[0] || s.box[3] < s.box[1]) return fail(line, "empty mask box");
        return true;
    }
    return fail(line, "unknown mask mode '" + std::string(w[1]) + "'");
}

// frame, timeline, keep / only / all, each: what the frames draw.
bool SpriteParser::frame_directive(int line, std::string_view body, const Words& w, bool& known) {
    std::string_view word = w[0];
    if (word == "frame") {
        auto tracks = std::make_shared<std::vector<Track>>();
        std::vector<Op> ops;
        // Plain frames and "each" have no range for a value to move over, so moving values are
        // refused. "frame" with nothing after it is valid and adds a frame with an empty track
        // list.
        if (!op_list(line, text::trim(body.substr(5)), ops, false)) return false;
        for (auto& o : ops) tracks->push_back(Track{Span::All, 0, 0, Ease::Linear, std::move(o)});
        // Ends any timeline, so a keep, only or all after a plain frame is an error.
        timeline_.reset();
        return add_frames(line, tracks, 1);
    }
    if (word == "timeline") {
        if (!arity(line, w, 1, 1)) return false;
        int n = 0;
        if (!text::parse_int(w[1], n) || n < 1) return fail(line, "timeline needs a frame count");
        timeline_ = std::make_shared<std::vector<Track>>();
        timeline_frames_ = n;
        // The frames are added while the track list is still empty; the keep, only and all lines
        // that follow fill it through the shared pointer.
        return add_frames(line, timeline_, n);
    }
    if (word == "keep" || word == "only" || word == "all") return timeline_track(line, word, body);
    if (word == "each") return op_list(line, text::trim(body.substr(4)), current_->each, false);
    known = false;
    return false;
}

bool SpriteParser::timeline_track(int line, std::string_view word, std::string_view body) {
    if (!timeline_) return fail(line, "'" + std::string(word) + "' outside a timeline");
    Track base;
    base.span = word == "keep" ? Span::Keep : word == "only" ? Span::Only : Span::All;
    std::string_view rest = text::trim(body.substr(word.size()));
    if (base.span != Span::All) {
        auto range = text::words(rest);
        if (range.empty()) return fail(line, "missing frame range");
        std::string_view r = range[0];
        auto dots = r.find("..");
        // A single number is a range of one frame: "only 3" gives a = b = 3, and "keep 2..5" gives
        // a = 2, b = 5.
        bool ok = dots == std::string_view::npos
                      ? text::parse_int(r, base.a) && (base.b = base.a, true)
                      : text::parse_int(r.substr(0, dots), base.a) &&
                            text::parse_int(r.substr(dots + 2), base.b);
        // Frames count from 0 within the newest timeline, and both ends belong to the range:
        // "timeline 8" accepts 0..7 and refuses 0..8.
        if (!ok || base.a < 0 || base.b < base.a || base.b >= timeline_frames_)
            return fail(line, "bad frame range '" + std::string(r) + "' for a timeline of " +
                                  std::to_string(timeline_frames_) + " frames");
        rest = text::trim(rest.substr(r.size()));
    }
    static const std::pair<std::string_view, Ease> curves[] = {
        {"linear", Ease::Linear}, {"in", Ease::In},         {"out", Ease::Out},
        {"inout", Ease::InOut},   {"bounce", Ease::Bounce}, {"back", Ease::Back}};
    // A curve name may come before the ops. No frame op shares a name with a curve, so the first
    // word settles which it is; without one the curve stays linear.
    auto first = text::words(rest);
    if (!first.empty())
        for (auto& [n, e] : curves)
            if (first[0] == n) {
                base.curve = e;
                rest = text::trim(rest.substr(n.size()));
            }
    std::vector<Op> ops;
    if (!op_list(line, rest, ops, base.span != Span::All)) return false;
    // Each op becomes a track of its own with the same span, range and curve, in the order
    // written.
    for (auto& o : ops) {
        Track t = base;
        t.op = std::move(o);
        timeline_->push_back(std::move(t));
    }
    return true;
}

// ---- frame ops -------------------------------------------------------------------------------

bool SpriteParser::op_list(int line, std::string_view text, std::vector<Op>& out,
                           bool allow_animated) {
    if (text.empty()) return true;
    for (auto piece : text::split(text, ',')) {
        auto w = text::words(piece);
        // An empty list is fine, but a piece without words inside a list is an error, so a stray
        // comma does not go unnoticed.
        if (w.empty()) return fail(line, "empty frame op");
        Op o;
        if (!op(line, w, o, allow_animated)) return false;
        out.push_back(std::move(o));
    }
    return true;
}

// Arguments w[from, to) are numbers; `lo`..`hi` of them are allowed.
bool SpriteParser::numbers(int line, const Words& w, std::size_t from, std::size_t to,
                           std::size_t lo, std::size_t hi, Op& o, bool allow_animated) {
    const std::string name(w[0]);
    // The range is half open, and the test keeps the unsigned subtraction from wrapping. For
    // "clear", from and to are both 1, which gives 0 arguments.
    std::size_t n = to > from ? to - from : 0;
    if (n < lo || n > hi) return fail(line, "wrong number of arguments to frame op '" + name + "'");
    for (std::size_t i = from; i < to; ++i) {
        Value v;
        if (!parse_value(w[i], v))
            return fail(line, "bad number '" + std::string(w[i]) + "' in frame op '" + name + "'");
        if (v.animated && !allow_animated)
            return fail(line, "moving value '" + std::string(w[i]) +
                                  "' needs a timeline range (keep or only)");
        o.v.push_back(v);
    }
    return true;
}

bool SpriteParser::pairs(int line, const Words& w, std::size_t from, Op& o) {
    if (w.size() <= from) return fail(line, "frame op '" + std::string(w[0]) + "' needs a>b pairs");
    for (std::size_t i = from; i < w.size(); ++i) {
        auto p = w[i];
        // A pair is exactly three chars, such as "a>b" with no spaces. Either side may be '.', so
        // a swap can also make a colour transparent.
        if (p.size() != 3 || p[1] != '>')
            return fail(line, "bad colour pair '" + std::string(p) + "', expected a>b");
        std::uint8_t a = 0, b = 0;
        if (!colour_of(line, p[0], a) || !colour_of(line, p[2], b)) return false;
        o.pairs.emplace_back(a, b);
    }
    return true;
}

bool SpriteParser::put_op(int line, const Words& w, Op& o, bool allow_animated) {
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
    // Only x and y are numbers, so o.v holds exactly these two, in that order.
    return numbers(line, w, 2, 4, 2, 2, o, allow_animated);
}

bool SpriteParser::row_op(int line, const Words& w, Op& o, bool allow_animated) {
    o.kind = OpKind::Row;
    // The text was already split at commas and into words, so neither a comma nor a space can be a
    // pixel here. "row 3 |ab|" stores two pixels, and the closing bar is optional.
    if (w.size() != 3 || w[2].size() < 2 || w[2].front() != '|')
        return fail(line, "row takes a row number and |pixels|");
    std::string_view px = w[2].substr(1);
    if (px.back() == '|') px.remove_suffix(1);
    for (char c : px) {
        std::uint8_t idx = 0;
        if (!colour_of(line, c, idx)) return false;
        o.row.push_back(idx);
    }
    return numbers(line, w, 1, 2, 1, 1, o, allow_animated);
}

bool SpriteParser::op(int line, const Words& w, Op& o, bool allow_animated) {
    const std::string_view name = w[0];
    o.line = line;
    // For ops whose arguments are all numbers; lo and hi bound how many there may be, as in "rows"
    // with three or four.
    auto all_numbers = [&](std::size_t lo, std::size_t hi) {
        return numbers(line, w, 1, w.size(), lo, hi, o, allow_animated);
    };
    if (name == "clear") return o.kind = OpKind::Clear, all_numbers(0, 0);
    if (name == "put") return put_op(line, w, o, allow_animated);
    if (name == "erase") return o.kind = OpKind::Erase, all_numbers(4, 4);
    if (name == "shift") return o.kind = OpKind::Shift, all_numbers(2, 2);
    if (name == "rows") return o.kind = OpKind::Rows, all_numbers(3, 4);
    if (name == "cols") return o.kind = OpKind::Cols, all_numbers(3, 4);
    if (name == "move") return o.kind = OpKind::Move, all_numbers(6, 6);
    if (name == "drop") return o.kind = OpKind::Drop, all_numbers(0, 1);
    if (name == "rotate") {
        o.kind = OpKind::Rotate;
        // Three words would be an angle with cx but no cy. The 1 to 3 range below would let that
        // through, so it is refused first.
        if (w.size() == 3) return fail(line, "rotate takes an angle and optionally cx cy");
        return all_numbers(1, 3);
    }
    if (name == "swap") return o.kind = OpKind::Swap, pairs(line, w, 1, o);
    if (name == "glint") {
        o.kind = OpKind::Glint;
        if (w.size() < 4) return fail(line, "glint takes position, width and a>b pairs");
        // Position and width are words 1 and 2, and everything from word 3 on must be a colour
        // pair.
        return numbers(line, w, 1, 3, 2, 2, o, allow_animated) && pairs(line, w, 3, o);
    }
    if (name == "flip") {
        o.kind = OpKind::Flip;
        if (w.size() != 2 || (w[1] != "x" && w[1] != "y")) return fail(line, "flip takes x or y");
        // Only flip_x is set, so for this op false means a flip along y.
        o.flip_x = w[1] == "x";
        return true;
    }
    if (name == "row") return row_op(line, w, o, allow_animated);
    return fail(line, "unknown frame op '" + std::string(name) + "'");
}

}  // namespace gx::art

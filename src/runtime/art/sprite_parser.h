#pragma once
// The sprite language (docs/art.md): parts drawn as pixel rows, and sprites whose frames put,
// move, recolour and turn them. One parser reads one file.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/art/palette.h"
#include "runtime/art/sprite_def.h"

namespace gx::art {

class SpriteParser {
public:
    // Parts go into `parts`, shared by every file, so a file may put another file's parts.
    SpriteParser(const Palette& palette, Parts& parts, std::string_view path, std::string& error)
        : palette_(palette), parts_(parts), path_(path), error_(error) {}

    // False on the first error, with "path:line: message" in the error string.
    bool parse(std::string_view text);
    std::vector<SpriteDef>& sprites() { return sprites_; }

private:
    using Words = std::vector<std::string_view>;

    bool fail(int line, const std::string& message);
    bool need_sprite(int line, std::string_view word);
    // `w` holds the directive and from `lo` to `hi` arguments.
    bool arity(int line, const Words& w, std::size_t lo, std::size_t hi);
    bool colour_of(int line, char c, std::uint8_t& out);
    bool close_part();
    bool row(int line, std::string_view text);
    bool directive(int line, std::string_view body);
    bool part(int line, const Words& w);
    bool sprite(int line, const Words& w);
    bool like(int line, const Words& w);
    bool canvas_setting(int line, const Words& w, bool& known);
    bool outline(int line, const Words& w);
    bool mask(int line, const Words& w);
    bool frame_directive(int line, std::string_view body, const Words& w, bool& known);
    bool timeline_track(int line, std::string_view word, std::string_view body);
    bool origin_axis(int line, std::string_view word, bool horizontal, OriginAxis& out);
    bool op_list(int line, std::string_view text, std::vector<Op>& out, bool allow_animated);
    bool op(int line, const Words& w, Op& out, bool allow_animated);
    bool numbers(int line, const Words& w, std::size_t from, std::size_t to, std::size_t lo,
                 std::size_t hi, Op& o, bool allow_animated);
    bool pairs(int line, const Words& w, std::size_t from, Op& o);
    bool put_op(int line, const Words& w, Op& o, bool allow_animated);
    bool row_op(int line, const Words& w, Op& o, bool allow_animated);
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

}  // namespace gx::art

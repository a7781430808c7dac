/*
 * Cuts asset text into lines, words and pieces, and turns words into numbers. The pieces are views
 * into the caller's text, not copies, so that text must outlive them and the LineReader.
 */
#include "runtime/text_scanner.h"

#include <charconv>
#include <cmath>

#include "runtime/real_text.h"

namespace gx::text {

bool LineReader::next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    std::size_t nl = text_.find('\n', pos_);
    if (nl == std::string_view::npos) nl = text_.size();
    line = text_.substr(pos_, nl - pos_);
    // Without a final newline this lands one past the end, which the >= test above still takes as
    // finished.
    pos_ = nl + 1;
    ++number_;
    return true;
}

int LineReader::end_line() const {
    int lines = 1;
    for (char c : text_) lines += c == '\n';
    return lines;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view before_comment(std::string_view line, char mark) {
    auto at = line.find(mark);
    return trim(at == std::string_view::npos ? line : line.substr(0, at));
}

std::vector<std::string_view> words(std::string_view line, char comment) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i >= line.size() || (comment != '\0' && line[i] == comment)) break;
        std::size_t start = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        out.push_back(line.substr(start, i - start));
    }
    return out;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    while (true) {
        auto cut = s.find(sep);
        // On the last piece `cut` is npos and substr takes the rest; "a,,b" gives "a", "" and "b".
        out.push_back(trim(s.substr(0, cut)));
        if (cut == std::string_view::npos) break;
        s.remove_prefix(cut + 1);
    }
    return out;
}

bool parse_number(std::string_view s, double& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    return parse_real(s, out);
}

bool parse_int(std::string_view s, int& out) {
    if (s.empty()) return false;
    // from_chars takes no leading blank or '+', and reports overflow through ec. "12x" stores 12
    // in `out` yet returns false, since parsing stopped early.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace gx::text

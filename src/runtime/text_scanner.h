#pragma once
// The one text scanner of the engine's asset languages (sprites, palette, sounds): lines, blanks,
// comments, words and numbers, read the same way by every parser.
#include <cstddef>
#include <string_view>
#include <vector>

namespace gx::text {

// Hands out a text line by line, numbered from 1. A final newline ends the last line rather
// than starting an empty one.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}
    // False at the end of the text.
    bool next(std::string_view& line);
    // The number of the line last handed out; 0 before the first.
    int number() const { return number_; }
    // The line the text ends on, counting a line after a final newline, as an editor's cursor
    // at the end of the file would.
    int end_line() const;

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int number_ = 0;
};

// Blanks are spaces, tabs and carriage returns, so files with Windows line ends read alike.
bool is_blank(char c);
std::string_view trim(std::string_view s);
// The part of a line before `mark`, trimmed.
std::string_view before_comment(std::string_view line, char mark);
// Words between blanks. With a `comment` mark, a word that starts with it ends the line.
std::vector<std::string_view> words(std::string_view line, char comment = '\0');
// The pieces between separators, each trimmed; always at least one.
std::vector<std::string_view> split(std::string_view s, char sep);

// A finite decimal number, optionally signed with '+' or '-', and nothing else.
bool parse_number(std::string_view s, double& out);
// A whole number, optionally with '-', and nothing else.
bool parse_int(std::string_view s, int& out);

}  // namespace gx::text

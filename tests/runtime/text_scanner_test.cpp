// The one scanner the sprite, palette and sound parsers read their texts with: line numbers
// must match what an editor shows, or every error message points at the wrong line.
#include "runtime/text_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gx::text::LineReader;

struct LinesCase {
    std::string text;
    std::vector<std::string> lines;
    int end_line;
};

TEST(LineReader, NumbersLinesAsAnEditorDoes) {
    const LinesCase cases[] = {
        {"", {}, 1},
        {"a", {"a"}, 1},
        {"a\n", {"a"}, 2},
        {"a\nb", {"a", "b"}, 2},
        {"a\n\nb\n", {"a", "", "b"}, 4},
        {"a\r\nb\r\n", {"a\r", "b\r"}, 3},
    };
    for (const auto& c : cases) {
        LineReader reader(c.text);
        std::vector<std::string> got;
        for (std::string_view line; reader.next(line);) {
            got.emplace_back(line);
            // Numbers start at 1 and name the line just returned, blank ones included.
            EXPECT_EQ(reader.number(), static_cast<int>(got.size())) << c.text;
        }
        EXPECT_EQ(got, c.lines) << c.text;
        EXPECT_EQ(reader.end_line(), c.end_line) << c.text;
    }
}

TEST(TextScanner, WordsSplitAtBlanksAndStopAtACommentWord) {
    using W = std::vector<std::string_view>;
    EXPECT_EQ(gx::text::words("  put  head\t3 -4\r"), (W{"put", "head", "3", "-4"}));
    EXPECT_EQ(gx::text::words(""), W{});
    // A mark inside a word is part of it: C#4 is a note, "# ..." a comment.
    EXPECT_EQ(gx::text::words("seq C#4:1 # the hook", '#'), (W{"seq", "C#4:1"}));
    // With no mark given, # is an ordinary word and nothing is cut off.
    EXPECT_EQ(gx::text::words("seq C#4:1 # the hook"), (W{"seq", "C#4:1", "#", "the", "hook"}));
    EXPECT_EQ(gx::text::words("# all comment", '#'), W{});
}

TEST(TextScanner, CommentsTrimmingAndSplitting) {
    using W = std::vector<std::string_view>;
    EXPECT_EQ(gx::text::before_comment("  size 4 4 ; the canvas\r", ';'), "size 4 4");
    EXPECT_EQ(gx::text::before_comment("; only a comment", ';'), "");
    EXPECT_EQ(gx::text::trim("\t\r x y \r"), "x y");
    // Pieces come back trimmed, and a trailing separator yields a last empty piece.
    EXPECT_EQ(gx::text::split("put a 1 2 , swap a>b,", ','), (W{"put a 1 2", "swap a>b", ""}));
    // Unlike words(), which returns nothing for empty text, split() returns one empty piece.
    EXPECT_EQ(gx::text::split("", ','), W{""});
}

TEST(TextScanner, NumbersAreWholeFiniteAndNothingElse) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case numbers[] = {
        {"12", true, 12}, {"+1.5", true, 1.5}, {"-0.25", true, -0.25}, {"1e3", true, 1000},
        {"", false, 0},   {"+", false, 0},     {"++1", false, 0},      {"1.5x", false, 0},
        {" 1", false, 0}, {"inf", false, 0},   {"nan", false, 0},      {"1e999", false, 0},
    };
    for (const auto& c : numbers) {
        double v = 0;
        EXPECT_EQ(gx::text::parse_number(c.text, v), c.ok) << c.text;
        // The output is compared only after a success; these cases promise nothing about it on
        // failure.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    int n = 0;
    EXPECT_TRUE(gx::text::parse_int("-40", n));
    EXPECT_EQ(n, -40);
    // parse_number takes a single leading plus, parse_int does not.
    EXPECT_FALSE(gx::text::parse_int("+4", n));
    EXPECT_FALSE(gx::text::parse_int("4.0", n));
    EXPECT_FALSE(gx::text::parse_int("", n));
    // Too large for a 32-bit int, so it must be refused, not wrapped or clamped.
    EXPECT_FALSE(gx::text::parse_int("99999999999", n));
}

}  // namespace

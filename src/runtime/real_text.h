#pragma once
// Reals to text and back, the same on every build. The browser's C++ library has no
// floating-point std::from_chars or std::to_chars, and the game must read its text files and
// write its traces identically everywhere.
#include <string>
#include <string_view>

namespace gx {

// The whole of `text` as a decimal real: an optional '-', digits with an optional point and an
// optional exponent ("12", "-0.5", "1e-3", ".5"), rounded to the nearest double. False for
// anything else (spaces, a '+', hexadecimal, "inf", "nan") and for values out of range
// (too large to hold, or non-zero yet so small they would read as zero);
// `out` is then left alone.
bool parse_real(std::string_view text, double& out);

// The shortest text that reads back as exactly `v`, fixed or scientific, whichever is shorter
// (fixed on a tie): what std::to_chars(first, last, v) writes ("0.1", "1e+21", "123456").
std::string shortest_real(double v);

// shortest_real built from printf and strtod alone, for libraries without std::to_chars;
// shortest_real uses it there. Exposed so the tests can hold it against std::to_chars.
std::string shortest_real_portable(double v);

}  // namespace gx

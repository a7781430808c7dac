// Reals to text and back without the C++ library's floating-point charconv, which the browser
// build lacks: the same text as std::to_chars, the same values as std::from_chars.
#include "runtime/real_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string library_text(double v) {
    char buf[40];
    // to_chars writes no terminating zero, so the string's end comes from res.ptr. The longest
    // shortest text of a double has 24 characters, which fits in the 40.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

TEST(RealText, PortableTextIsTheLibrarysShortestText) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1,
                                  -1,
                                  0.1,
                                  0.05,
                                  1.0 / 3,
                                  2.0 / 3,
                                  100,
                                  1200,
                                  1e15,
                                  1e16,
                                  1e17,
                                  1e21,
                                  1e22,
                                  123456789012345678.0,
                                  1e-5,
                                  1e-4,
                                  5e-324,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min(),
                                  2160,
                                  518.4,
                                  921.6,
                                  -3.9549803530594736};
    // Just above a power of two the values that read back reach further up than down: the
    // nearest digits may not read back where the next ones up do.
    for (int e = -1074; e <= 1023; ++e) {
        // The exponents run over every power of two a double can hold, subnormals included. The
        // neighbour just below each one is added too; below 2^-1074 that is 0.
        values.push_back(std::ldexp(1.0, e));
        values.push_back(std::nextafter(std::ldexp(1.0, e), 0.0));
    }
    std::mt19937_64 bits(20261224);
    for (int i = 0; i < 50000; ++i) {
        // Random bits reach the whole exponent range, mostly very large or very small numbers, and
        // may spell an infinity or NaN, which is left out. The quotients below add everyday sizes:
        // -1000000 to 1000000 over 1 to 997.
        std::uint64_t b = bits();
        double v;
        std::memcpy(&v, &b, sizeof v);
        if (std::isfinite(v)) values.push_back(v);
        values.push_back(static_cast<double>(static_cast<std::int64_t>(b % 2000001) - 1000000) /
                         (1 + b % 997));
    }
    int wrong = 0;
    for (double v : values) {
        const std::string want = library_text(v), got = gx::shortest_real_portable(v);
        // The counter goes up for every mismatch but only the first five are printed. It is shared
        // with the read-back check, so one value can count twice.
        if (want != got && ++wrong <= 5) ADD_FAILURE() << want << " written as " << got;
        double back = 0;
        // The bytes are compared rather than the values, so a -0 that comes back as 0 is caught.
        if (!gx::parse_real(got, back) || std::memcmp(&back, &v, sizeof v) != 0) {
            if (++wrong <= 5) ADD_FAILURE() << got << " does not read back";
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(gx::shortest_real(0.1), "0.1");
}

TEST(RealText, ReadsWhatFromCharsReadsAndNothingElse) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Underflow is refused for 1e-999, but 0e-999 is a true zero and is accepted. A leading plus,
    // spaces on either side and the words inf and nan are refused.
    const Case cases[] = {
        {"12", true, 12},    {"-0.5", true, -0.5},  {".5", true, 0.5},     {"5.", true, 5},
        {"1e3", true, 1000}, {"1E-3", true, 0.001}, {"2.5e+2", true, 250}, {"0", true, 0},
        {"-0", true, -0.0},  {"", false, 0},        {"+1", false, 0},      {" 1", false, 0},
        {"1 ", false, 0},    {"0x10", false, 0},    {"inf", false, 0},     {"nan", false, 0},
        {"1e", false, 0},    {"e5", false, 0},      {".", false, 0},       {"-", false, 0},
        {"1e999", false, 0}, {"1e-999", false, 0},  {"0e-999", true, 0},   {"1,5", false, 0},
    };
    for (const Case& c : cases) {
        // No row has the value 42, so a refused text that wrote to the output shows up below.
        double out = 42;
        EXPECT_EQ(gx::parse_real(c.text, out), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(out, c.value) << c.text;
            double lib = 0;
            // The library is asked about accepted rows only: from_chars reads the 1 of "1,5" and
            // stops there without an error, while parse_real takes the whole text or nothing. The
            // sign of -0 passes unseen in these comparisons; the byte comparison in the test above
            // covers it.
            auto res = std::from_chars(c.text, c.text + std::strlen(c.text), lib);
            EXPECT_EQ(res.ec, std::errc()) << c.text;
            EXPECT_EQ(lib, out) << c.text;
        } else {
            EXPECT_EQ(out, 42) << "a refused text changed the value: " << c.text;
        }
    }
}

}  // namespace

#include "runtime/real_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gx {

bool parse_real(std::string_view text, double& out) {
    // The form is checked here, so that strtod (correctly rounded in every C library the game
    // builds with) never sees spaces, signs, hexadecimal or words it would also accept.
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    const bool nonzero = text.substr(0, i).find_first_of("123456789") != std::string_view::npos;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    if (i != text.size()) return false;
    const std::string copy(text);
    const double v = std::strtod(copy.c_str(), nullptr);
    // Too large to hold, or so small it reads as zero: out of range, as std::from_chars has it.
    if (!std::isfinite(v) || (v == 0 && nonzero)) return false;
    out = v;
    return true;
}

namespace {

// Adds one in the last place of a digit string; true when it carried into a new digit (the
// string keeps its length: "999" becomes "100").
bool increment(std::string& digits) {
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    digits.front() = '1';
    return true;
}

bool reads_back(const std::string& digits, int exponent, double v) {
    std::string text =
        digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(exponent);
    return std::strtod(text.c_str(), nullptr) == v;
}

}  // namespace

std::string shortest_real_portable(double v) {
    if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    if (v == 0) return std::signbit(v) ? "-0" : "0";
    const bool negative = std::signbit(v);
    const double a = std::fabs(v);
    std::string digits;
    int exponent = 0;
    if (a < 1e15 && a == std::floor(a)) {
        // Whole numbers (most of a trace) read back from their own digits.
        digits = std::to_string(static_cast<long long>(a));
        exponent = static_cast<int>(digits.size()) - 1;
    } else {
        // The fewest significant digits that read back exactly, found by halving the range: if
        // some count does, every larger count does too. printf rounds correctly, so at each
        // count it gives the digits nearest the value; just above a power of two the values
        // that read back reach further up than down, so the next digits up may read back when
        // the nearest do not.
        auto attempt = [&](int count, std::string& out, int& out_exponent) {
            char sci[40];
            std::snprintf(sci, sizeof sci, "%.*e", count - 1, a);
            std::string_view s(sci);
            const std::size_t e = s.find('e');
            out.clear();
            for (char ch : s.substr(0, e))
                if (ch != '.') out += ch;
            out_exponent = std::atoi(std::string(s.substr(e + 1)).c_str());
            if (reads_back(out, out_exponent, a)) return true;
            std::string up = out;
            int up_exponent = out_exponent;
            if (increment(up)) ++up_exponent;
            if (!reads_back(up, up_exponent, a)) return false;
            out = up;
            out_exponent = up_exponent;
            return true;
        };
        int lo = 1, hi = 17;  // 17 digits always read back
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            std::string d;
            int e = 0;
            if (attempt(mid, d, e))
                hi = mid;
            else
                lo = mid + 1;
        }
        attempt(lo, digits, exponent);
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int n = static_cast<int>(digits.size());

    std::string scientific = digits.substr(0, 1);
    if (n > 1) scientific.append(".").append(digits, 1);
    char exp_text[16];
    std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+',
                  exponent < 0 ? -exponent : exponent);
    scientific += exp_text;

    std::string fixed;
    if (exponent >= 0) {
        if (exponent + 1 >= n) {
            // A whole number in fixed form is written out exactly, as printf("%.0f") does, not
            // as its shortest digits padded with zeros.
            char whole[330];
            std::snprintf(whole, sizeof whole, "%.0f", std::fabs(v));
            fixed = whole;
        } else {
            fixed = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                    digits.substr(static_cast<std::size_t>(exponent + 1));
        }
    } else {
        fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    const std::string& shorter = fixed.size() <= scientific.size() ? fixed : scientific;
    return negative ? "-" + shorter : shorter;
}

std::string shortest_real(double v) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
#else
    return shortest_real_portable(v);
#endif
}

}  // namespace gx

#include "core/report.hpp"

#include <cmath>
#include <cstdio>

namespace vc {

namespace {

// The exact decimal expansion of |x|: integer digits (at least one) and
// enough fraction digits for every float.
struct Decimal {
    std::string integer;
    std::string fraction;
};

Decimal exact_decimal(float x) {
    constexpr int kFraction = 160;
    char buf[256];
    const int n = std::snprintf(buf, sizeof buf, "%.160Lf", static_cast<long double>(std::fabs(x)));
    // The decimal point is the locale's, and the terminal takes the user's
    // locale (a comma in much of Europe): the integer digits are the leading
    // digits, the fraction the last 160, whatever stands between them.
    const std::string s(buf, n);
    const std::size_t integer = s.find_first_not_of("0123456789");
    return {s.substr(0, integer), s.substr(s.size() - kFraction)};
}

// Adds one to the last digit of a digit string; returns true when the carry
// ran out of the front (and a leading 1 was added).
bool increment(std::string& digits) {
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            return false;
        }
    }
    digits.insert(digits.begin(), '1');
    return true;
}

// Significant-digit form for a number far too wide for its field:
// "% 1500.0E+07".
std::string exponent_form(float x, const Decimal& dec, int integer_positions, int decimals) {
    const int before = integer_positions - 1;
    const int n = before + decimals;  // significant digits written
    std::string all = dec.integer + dec.fraction;
    const std::size_t first = all.find_first_not_of('0');
    // Value = 0.d1d2... * 10^point, where point counts digits before the
    // decimal point from the first significant one.
    int point = static_cast<int>(dec.integer.size()) - static_cast<int>(first);
    std::string digits = all.substr(first, n);
    while (static_cast<int>(digits.size()) < n) digits += '0';
    const char next = first + n < all.size() ? all[first + n] : '0';
    if (next >= '5' && increment(digits)) {
        digits.pop_back();
        ++point;
    }
    const int exponent = point - before;
    std::string out = "%";
    out += x < 0 ? '-' : ' ';
    out += digits.substr(0, before);
    out += '.';
    out += digits.substr(before);
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    const int e = exponent < 0 ? -exponent : exponent;
    if (e < 10) out += '0';
    out += std::to_string(e);
    return out;
}

// |x| rounded to the decimals, halves away from zero, on the exact value, as
// its digits (the last `decimals` of them after the point).
std::string rounded_digits(float x, int decimals) {
    if (decimals >= 0 && decimals <= 11) {
        // A float's 24-bit significand times 10^11 needs at most 61 bits: the
        // product is exact in extended precision, and so is its rounding.
        static constexpr long double powers[12] = {1e0L, 1e1L, 1e2L, 1e3L, 1e4L,  1e5L,
                                                   1e6L, 1e7L, 1e8L, 1e9L, 1e10L, 1e11L};
        const long double scaled = roundl(fabsl(static_cast<long double>(x)) * powers[decimals]);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0Lf", scaled);
        std::string digits(buf);
        if (digits.size() <= static_cast<std::size_t>(decimals)) {
            digits.insert(0, decimals + 1 - digits.size(), '0');
        }
        return digits;
    }
    // Past the digits a float can have, the fraction is zeros.
    Decimal dec = exact_decimal(x);
    if (dec.fraction.size() <= static_cast<std::size_t>(decimals)) {
        dec.fraction.resize(decimals + 1, '0');
    }
    std::string digits = dec.integer + dec.fraction.substr(0, decimals);
    if (dec.fraction[decimals] >= '5') increment(digits);
    return digits;
}

}  // namespace

std::string format_field(float x, int integer_positions, int decimals, bool point) {
    std::string digits = rounded_digits(x, decimals);
    std::string integer = digits.substr(0, digits.size() - decimals);
    const std::string fraction = digits.substr(digits.size() - decimals);
    integer.erase(0, integer.find_first_not_of('0'));  // k digits; none below 1

    const int k = static_cast<int>(integer.size());
    const int s = x < 0 ? 1 : 0;
    const int excess = k + s - integer_positions;
    if (excess >= 5) return exponent_form(x, exact_decimal(x), integer_positions, decimals);

    std::string body;
    if (s) body += '-';
    if (k > 0) {
        body += integer;
    } else if (s < integer_positions) {
        body += '0';
    }
    if (point) body += '.';
    body += fraction;
    if (excess > 0) return "%" + body;
    const std::size_t width = integer_positions + (point ? 1 : 0) + decimals;
    return std::string(width > body.size() ? width - body.size() : 0, ' ') + body;
}

std::string format_picture(std::string_view picture, std::span<const float> numbers) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < picture.size();) {
        if (picture[i] != '#') {
            out += picture[i++];
            continue;
        }
        int integer_positions = 0, decimals = 0;
        bool point = false;
        while (i < picture.size() && picture[i] == '#') ++integer_positions, ++i;
        if (i + 1 < picture.size() && picture[i] == '.' && picture[i + 1] == '#') {
            point = true;
            ++i;
            while (i < picture.size() && picture[i] == '#') ++decimals, ++i;
        }
        if (next >= numbers.size()) break;
        out += format_field(numbers[next++], integer_positions, decimals, point);
    }
    return out;
}

void write_report(PrinterChannel& printer, std::string_view title, std::string_view unit,
                  const PickList& picks, const Profile& profile) {
    auto line = [&](std::string_view text, bool fit_check = true) {
        printer.send_text(text, fit_check);
        printer.end_line();
    };
    line("");
    line("");
    line("    " + std::string(title));
    line("");
    line("    DEPTH IN    CONTOUR");
    line("     " + std::string(unit) + "      VALUE");
    line("");
    for (int p = 1; p <= picks.count; ++p) {
        const float numbers[] = {picks.pick(p).depth, picks.pick(p).value};
        line(format_picture(kPickPicture, numbers), false);
    }
    line("");
    const float last[] = {profile.depth(profile.count)};
    line(format_picture(kLastDepthPicture, last), false);
}

}  // namespace vc

#include "core/report.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>

namespace vc {

namespace {

// |x| = m 2^e exactly, m below 2^24.
struct Binary {
    std::uint32_t m;
    int e;
};

Binary binary_of(float x) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x) & 0x7fffffffu;
    const std::uint32_t biased = bits >> 23, significand = bits & 0x7fffffu;
    if (biased == 0) return {significand, -149};  // zero and the subnormals
    return {significand | 0x800000u, static_cast<int>(biased) - 150};
}

// A natural number in base 10^9, least significant limb first; large enough
// for m 5^149, the longest fraction of a float, and for m 2^104, the largest
// integer.
class Natural {
  public:
    explicit Natural(std::uint32_t n)
        : limb_{static_cast<std::uint32_t>(n % kBase), static_cast<std::uint32_t>(n / kBase)} {
        size_ = limb_[1] != 0 ? 2 : 1;
    }

    // this * factor^times; factor below 2^32.
    void multiply(std::uint32_t factor, int times = 1) {
        for (; times > 0; --times) {
            std::uint64_t carry = 0;
            for (int i = 0; i < size_; ++i) {
                const std::uint64_t v = std::uint64_t{limb_[i]} * factor + carry;
                limb_[i] = static_cast<std::uint32_t>(v % kBase);
                carry = v / kBase;
            }
            for (; carry != 0; carry /= kBase)
                limb_[size_++] = static_cast<std::uint32_t>(carry % kBase);
        }
    }

    // The decimal digits, zeros in front to make at least `width` of them.
    std::string digits(std::size_t width) const {
        std::string out;
        for (int i = size_; i-- > 0;) {
            char nine[9];
            std::uint32_t v = limb_[i];
            for (int j = 9; j-- > 0; v /= 10) nine[j] = static_cast<char>('0' + v % 10);
            out.append(nine, 9);
        }
        out.erase(0, std::min(out.find_first_not_of('0'), out.size() - 1));
        if (out.size() < width) out.insert(0, width - out.size(), '0');
        return out;
    }

  private:
    static constexpr std::uint64_t kBase = 1'000'000'000;
    std::array<std::uint32_t, 14> limb_{};
    int size_ = 0;
};

// The exact decimal expansion of |x|: integer digits (at least one) and the
// fraction's digits (none for an integer).
struct Decimal {
    std::string integer;
    std::string fraction;
};

Decimal exact_decimal(float x) {
    const auto [m, e] = binary_of(x);
    if (e >= 0) {
        Natural n(m);
        n.multiply(std::uint32_t{1} << 29, e / 29);
        n.multiply(std::uint32_t{1} << (e % 29));
        return {n.digits(1), ""};
    }
    // m 2^-q = integer + f 2^-q, and f 2^-q = f 5^q 10^-q: q fraction digits.
    const int q = -e;
    const std::uint32_t integer = q < 32 ? m >> q : 0;
    Natural f(q < 32 ? m & ((std::uint32_t{1} << q) - 1) : m);
    f.multiply(1220703125, q / 13);  // 5^13
    std::uint32_t rest = 1;
    for (int i = 0; i < q % 13; ++i) rest *= 5;
    f.multiply(rest);
    return {Natural(integer).digits(1), f.digits(q)};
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
        // m 10^d < 2^24 10^11 < 2^61: exact in 64 bits, and so is its rounding
        // (a half goes up) unless the integer outgrows them.
        static constexpr std::uint64_t powers[12] = {
            1,       10,       100,       1000,       10000,       100000,
            1000000, 10000000, 100000000, 1000000000, 10000000000, 100000000000};
        const auto [m, e] = binary_of(x);
        std::uint64_t n = m * powers[decimals];
        bool fits = true;
        if (e < 0) {
            const int q = -e;
            n = q < 64 ? (n + (std::uint64_t{1} << (q - 1))) >> q : 0;
        } else if (e > 0) {
            fits = e < 64 && (n >> (64 - e)) == 0;
            n <<= fits ? e : 0;
        }
        if (fits) {
            char buf[24];
            const std::size_t size =
                static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, n).ptr - buf);
            std::string digits(buf, size);
            if (digits.size() <= static_cast<std::size_t>(decimals)) {
                digits.insert(0, decimals + 1 - digits.size(), '0');
            }
            return digits;
        }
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

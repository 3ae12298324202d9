#include "core/report.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vc::core {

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

// |x| 10^d rounded to an integer, halves away from zero, on the exact value,
// when d <= 11 and the result fits 64 bits; otherwise nothing.
std::optional<std::uint64_t> scaled(float x, int decimals) {
    if (decimals < 0 || decimals > 11) return std::nullopt;
    // m 10^d < 2^24 10^11 < 2^61: exact in 64 bits, and so is its rounding
    // (a half goes up).
    static constexpr std::uint64_t powers[12] = {1,         10,         100,         1000,
                                                 10000,     100000,     1000000,     10000000,
                                                 100000000, 1000000000, 10000000000, 100000000000};
    const auto [m, e] = binary_of(x);
    const std::uint64_t n = m * powers[decimals];
    if (e < 0) {
        const int q = -e;
        return q < 64 ? (n + (std::uint64_t{1} << (q - 1))) >> q : 0;
    }
    if (e > 0 && (e >= 64 || (n >> (64 - e)) != 0)) return std::nullopt;
    return n << e;
}

// |x| rounded to d decimals, halves away from zero, on the exact value, as
// its digits (at least d + 1; the last d after the point), for any d and any
// float.
std::string rounded_digits(float x, int decimals) {
    // Past the digits a float can have, the fraction is zeros.
    Decimal dec = exact_decimal(x);
    if (dec.fraction.size() <= static_cast<std::size_t>(decimals)) {
        dec.fraction.resize(decimals + 1, '0');
    }
    std::string digits = dec.integer + dec.fraction.substr(0, decimals);
    if (dec.fraction[decimals] >= '5') increment(digits);
    return digits;
}

// A numeric field of a picture.
struct Field {
    int integer_positions = 0;
    int decimals = 0;
    bool point = false;
    std::size_t width() const { return integer_positions + (point ? 1 : 0) + decimals; }
};

// Appends the field of x, rounded to digits (the last `decimals` after the
// point), to out: any field, by strings.
void append_field(std::string& out, float x, std::string_view digits, const Field& f) {
    std::string_view integer = digits.substr(0, digits.size() - f.decimals);
    const std::string_view fraction = digits.substr(digits.size() - f.decimals);
    integer.remove_prefix(std::min(integer.find_first_not_of('0'), integer.size()));  // k digits

    const int k = static_cast<int>(integer.size());
    const int s = x < 0 ? 1 : 0;
    const int excess = k + s - f.integer_positions;
    if (excess >= 5) {
        out += exponent_form(x, exact_decimal(x), f.integer_positions, f.decimals);
        return;
    }
    const bool zero = k == 0 && s < f.integer_positions;  // a single 0 before the point
    const std::size_t body = s + k + (zero ? 1 : 0) + (f.point ? 1 : 0) + fraction.size();
    const std::size_t lead = excess > 0 ? 1 : f.width() > body ? f.width() - body : 0;
    const std::size_t start = out.size();
    out.resize(start + lead + body);
    char* at = out.data() + start;
    if (excess > 0) {
        *at++ = '%';
    } else {
        at = std::fill_n(at, lead, ' ');
    }
    if (s) *at++ = '-';
    at = std::copy(integer.begin(), integer.end(), at);
    if (zero) *at++ = '0';
    if (f.point) *at++ = '.';
    std::copy(fraction.begin(), fraction.end(), at);
}

// Appends the field of x from n = |x| 10^d rounded, written from its last
// digit backwards; false (and nothing appended) where the exponent form is
// due.
template <class Text>
bool append_scaled_field(Text& out, float x, std::uint64_t n, const Field& f) {
    char buf[64];  // 11 decimals, the point, 20 digits, '0', '-', '%' or blanks
    char* const end = buf + sizeof buf;
    char* at = end;
    for (int j = 0; j < f.decimals; ++j, n /= 10) *--at = static_cast<char>('0' + n % 10);
    if (f.point) *--at = '.';
    int k = 0;
    for (; n != 0; n /= 10, ++k) *--at = static_cast<char>('0' + n % 10);
    const int s = x < 0 ? 1 : 0;
    const int excess = k + s - f.integer_positions;
    if (excess >= 5) return false;
    if (k == 0 && s < f.integer_positions) *--at = '0';
    if (s) *--at = '-';
    if (excess > 0) {
        *--at = '%';
    } else if (f.width() <= sizeof buf) {
        while (end - at < static_cast<std::ptrdiff_t>(f.width())) *--at = ' ';
    } else {
        out.append(f.width() - static_cast<std::size_t>(end - at), ' ');
    }
    out.append(at, static_cast<std::size_t>(end - at));
    return true;
}

template <class Text>
void append_field(Text& out, float x, const Field& f) {
    if (const std::optional<std::uint64_t> n = scaled(x, f.decimals)) {
        if (append_scaled_field(out, x, *n, f)) return;
    }
    std::string field;
    append_field(field, x, rounded_digits(x, f.decimals), f);
    out.append(field.data(), field.size());
}

// A picture cut after each field: the literal text before it and the field;
// the last part holds the text after the last field and no field.
struct PicturePart {
    std::string_view literal;
    std::optional<Field> field;
};

std::vector<PicturePart> parts_of(std::string_view picture) {
    std::vector<PicturePart> parts;
    std::size_t literal = 0;
    for (std::size_t i = 0; i < picture.size();) {
        if (picture[i] != '#') {
            ++i;
            continue;
        }
        Field f;
        const std::size_t start = i;
        while (i < picture.size() && picture[i] == '#') ++f.integer_positions, ++i;
        if (i + 1 < picture.size() && picture[i] == '.' && picture[i + 1] == '#') {
            f.point = true;
            ++i;
            while (i < picture.size() && picture[i] == '#') ++f.decimals, ++i;
        }
        parts.push_back({picture.substr(literal, start - literal), f});
        literal = i;
    }
    parts.push_back({picture.substr(literal), std::nullopt});
    return parts;
}

// Appends the picture with its fields filled to out; output stops at a field
// left without a number.
template <class Text>
void append_picture(Text& out, const std::vector<PicturePart>& parts,
                    std::span<const float> numbers) {
    std::size_t next = 0;
    for (const PicturePart& part : parts) {
        if (!part.literal.empty()) out.append(part.literal.data(), part.literal.size());
        if (!part.field || next >= numbers.size()) break;
        append_field(out, numbers[next++], *part.field);
    }
}

// A line of the report built in place, with room for any line of its two
// pictures (at most 16 characters of text and two fields of 13), checked all
// the same.
class LineText {
  public:
    void append(const char* s, std::size_t n) {
        if (n > sizeof text_ - size_) throw std::length_error("report line");
        std::memcpy(text_ + size_, s, n);
        size_ += n;
    }
    void append(std::size_t n, char c) {
        if (n > sizeof text_ - size_) throw std::length_error("report line");
        std::memset(text_ + size_, c, n);
        size_ += n;
    }
    void clear() { size_ = 0; }
    std::string_view view() const { return {text_, size_}; }

  private:
    char text_[128];
    std::size_t size_ = 0;
};

// The report's lines, each with its CR LF, gathered and sent through the
// channel a few thousand bytes at a time (the rest by flush). The channel
// treats them as it would each line sent on its own: every line starts at
// column 0, where the check whether a text fits the line has nothing to do.
class ReportText {
  public:
    explicit ReportText(PrinterChannel& printer) : printer_(printer) {}
    ReportText(const ReportText&) = delete;
    ReportText& operator=(const ReportText&) = delete;

    // The line made of the three parts.
    void line(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
        const std::size_t n = a.size() + b.size() + c.size() + 2;
        if (n > sizeof text_ - size_) flush();
        if (n > sizeof text_) {
            for (std::string_view part : {a, b, c}) printer_.send_text(part, false);
            printer_.end_line();
            return;
        }
        for (std::string_view part : {a, b, c}) {
            if (part.empty()) continue;
            std::memcpy(text_ + size_, part.data(), part.size());
            size_ += part.size();
        }
        text_[size_++] = '\r';
        text_[size_++] = '\n';
    }

    // The line of a pick whose two numbers are not negative and fit their
    // fields: kPickPicture filled as append_picture fills it. False (and
    // nothing written) for any other.
    bool plain_pick_line(float depth, float value) {
        static_assert(kPickPicture == "   #####.#     #####.#");
        static constexpr char kBlankLine[] = "       0.0         0.0\r\n";
        constexpr std::size_t kSize = sizeof kBlankLine - 1;
        const std::optional<std::uint64_t> d = scaled(depth, 1), v = scaled(value, 1);
        if (!d || !v || *d >= 1000000 || *v >= 1000000 || depth < 0 || value < 0) return false;
        if (kSize > sizeof text_ - size_) flush();
        char* at = text_ + size_;
        std::memcpy(at, kBlankLine, kSize);
        plain_field(at + 3, *d);
        plain_field(at + 15, *v);
        size_ += kSize;
        return true;
    }

    void flush() {
        if (size_ == 0) return;
        const std::size_t n = size_;
        size_ = 0;
        printer_.send_text({text_, n}, false);
    }

  private:
    // n, below 10^6, as "####0.0" over a field "    0.0": n / 10 two digits
    // at a time, its last digit after the point.
    static void plain_field(char* field, std::uint64_t n) {
        static constexpr auto kPairs = [] {
            std::array<char, 200> pairs{};
            for (int i = 0; i < 100; ++i) {
                pairs[2 * i] = static_cast<char>('0' + i / 10);
                pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
            }
            return pairs;
        }();
        auto q = static_cast<std::uint32_t>(n / 10);
        field[6] = static_cast<char>('0' + (n - q * 10u));
        char* at = field + 5;
        for (; q >= 100; q /= 100) {
            at -= 2;
            std::memcpy(at, &kPairs[2 * (q % 100)], 2);
        }
        if (q >= 10) {
            std::memcpy(at - 2, &kPairs[2 * q], 2);
        } else {
            at[-1] = static_cast<char>('0' + q);
        }
    }

    PrinterChannel& printer_;
    char text_[4096];
    std::size_t size_ = 0;
};

}  // namespace

std::string format_field(float x, int integer_positions, int decimals, bool point) {
    std::string out;
    append_field(out, x, Field{integer_positions, decimals, point});
    return out;
}

std::string format_picture(std::string_view picture, std::span<const float> numbers) {
    std::string out;
    append_picture(out, parts_of(picture), numbers);
    return out;
}

void write_report(PrinterChannel& printer, std::string_view title, std::string_view unit,
                  const PickList& picks, const Profile& profile) {
    ReportText text(printer);
    text.line("");
    text.line("");
    text.line("    ", title);
    text.line("");
    text.line("    DEPTH IN    CONTOUR");
    text.line("     ", unit, "      VALUE");
    text.line("");
    static const std::vector<PicturePart> pick_line = parts_of(kPickPicture);
    static const std::vector<PicturePart> last_line = parts_of(kLastDepthPicture);
    LineText line;
    for (int p = 1; p <= picks.count; ++p) {
        const Pick& pick = picks.pick(p);
        if (text.plain_pick_line(pick.depth, pick.value)) continue;
        const float numbers[] = {pick.depth, pick.value};
        line.clear();
        append_picture(line, pick_line, numbers);
        text.line(line.view());
    }
    text.line("");
    const float last[] = {profile.depth(profile.count)};
    line.clear();
    append_picture(line, last_line, last);
    text.line(line.view());
    text.flush();
}

}  // namespace vc::core

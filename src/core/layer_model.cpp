#include "core/layer_model.hpp"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "core/error.hpp"

namespace vc {

namespace {

constexpr int kEnd = -1;
constexpr int kTab = 9, kLineFeed = 10, kReturn = 13, kCtrlZ = 26, kBlank = 32, kQuote = 34,
              kComma = 44;

// The longest title or unit kept; a longer one is out of string space.
constexpr std::size_t kTextLimit = std::size_t{1} << 20;

// The file as the reader sees it during one read group: it ends at its
// physical end or at the first Ctrl-Z, and nothing after a Ctrl-Z is ever
// looked at. Bytes are taken from the source's window; the source learns how
// far the reader got before each new read and when the group ends (normally or
// by a failure), so that a repeated group resumes at the first byte not used.
class Input {
  public:
    explicit Input(ByteSource& src) : src_(src) {}
    ~Input() { commit(); }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    int peek() {
        if (p_ == end_ && !refill()) return kEnd;
        return *p_ == kCtrlZ ? kEnd : *p_;
    }
    // Moves past the byte that peek() returned.
    void advance() { ++p_; }
    void skip_blanks() {
        for (;;) {
            const std::uint8_t* p = p_;
            constexpr std::uint64_t kEightBlanks = 0x2020202020202020;
            for (std::uint64_t w; end_ - p >= 8 && (std::memcpy(&w, p, 8), w == kEightBlanks);)
                p += 8;
            while (p != end_ && *p == kBlank) ++p;
            p_ = p;
            if (p_ != end_ || !refill()) return;
        }
    }
    // At a carriage return: consumes it and the one line feed that may follow.
    void consume_line_end() {
        advance();
        if (peek() == kLineFeed) advance();
    }
    // A line feed that ends nothing: consumed, with a carriage return right
    // behind it.
    void pass_stray_line_feed() {
        advance();
        if (peek() == kReturn) advance();
    }
    // After a field that ended neither at a comma nor at a line end.
    void finish_field() {
        skip_blanks();
        int c = peek();
        if (c == kComma) {
            advance();
        } else if (c == kReturn) {
            consume_line_end();
        }
    }

  private:
    bool refill() {
        commit();
        const std::span<const std::uint8_t> w = src_.window();
        begin_ = p_ = w.data();
        end_ = p_ + w.size();
        return p_ != end_;
    }
    void commit() {
        src_.skip(static_cast<std::size_t>(p_ - begin_));
        begin_ = p_;
    }

    ByteSource& src_;
    const std::uint8_t* begin_ = nullptr;  // the first byte the source has not been told of
    const std::uint8_t* p_ = nullptr;
    const std::uint8_t* end_ = nullptr;
};

void begin_field(Input& in) {
    in.skip_blanks();
    if (in.peek() == kEnd) raise(err::input_past_end);
}

int digit_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

constexpr std::uint64_t kExactInDouble = std::uint64_t{1} << 53;
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr long double kPowersOfTenL[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                         1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                         1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L,
                                         1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// The value of a numeric field as its characters stream in (tabs and stray
// line feeds are not passed on). Only what the conversion uses is kept: the
// sign, at most 18 significant digits and a bounded power of ten, or the
// whole number of &H and &O; the rest of the field is ignored.
class NumberScan {
  public:
    void put(int c);
    // The value stored for a depth or resistivity; 6 beyond single precision.
    float single() const;
    // The layer count, rounded half to even; 6 outside 16 bits.
    std::int16_t count() const;

  private:
    enum class State : std::uint8_t {
        Start,
        Ampersand,
        Radix,
        Mantissa,
        ExpLetter,
        ExpSign,
        ExpDigits,
        Done
    };
    // Beyond these a value is infinite or zero anyway.
    static constexpr long kPlaceBound = 1000000000;
    static constexpr long kExponentBound = 1000000;

    void mantissa(int c);
    // The power of ten of the decimal value: mantissa * 10^power().
    long power() const { return places_ + (exp_negative_ ? -exponent_ : exponent_); }
    // The value as a text strtof and strtold convert exactly.
    std::to_chars_result canonical(char* first, char* last) const;
    // The stored float where plain arithmetic provably gives strtof's.
    std::optional<float> fast_single() const;

    State state_ = State::Start;
    bool negative_ = false;
    bool point_ = false;
    bool exp_negative_ = false;
    int kept_ = 0;  // significant digits in mantissa_
    std::uint64_t mantissa_ = 0;
    long places_ = 0;                   // value = mantissa * 10^(places +- exponent)
    long exponent_ = 0;                 // the digits after E or D
    int radix_ = 0;                     // 16 or 8 after &H or &O
    bool radix_overflow_ = false;       // the whole number passed 2^128
    std::uint64_t high_ = 0, low_ = 0;  // the whole number below 2^128
};

void NumberScan::put(int c) {
    switch (state_) {
        case State::Start:
            if (c == '&') {
                state_ = State::Ampersand;
                return;
            }
            state_ = State::Mantissa;
            if (c == '+' || c == '-') {
                negative_ = c == '-';
                return;
            }
            mantissa(c);
            return;
        case State::Ampersand:
            if (c == 'H' || c == 'h' || c == 'O' || c == 'o') {
                radix_ = c == 'H' || c == 'h' ? 16 : 8;
                state_ = State::Radix;
            } else {
                state_ = State::Done;  // & begins no decimal number
            }
            return;
        case State::Radix: {
            const int v = digit_value(c);
            if (v >= radix_) {
                state_ = State::Done;
                return;
            }
            const int bits = radix_ == 16 ? 4 : 3;
            if (high_ >> (64 - bits) != 0) {
                radix_overflow_ = true;
            } else {
                high_ = high_ << bits | low_ >> (64 - bits);
                low_ = low_ << bits | static_cast<unsigned>(v);
            }
            return;
        }
        case State::Mantissa:
            mantissa(c);
            return;
        case State::ExpLetter:
            if (c == '+' || c == '-') {
                exp_negative_ = c == '-';
                state_ = State::ExpSign;
                return;
            }
            [[fallthrough]];
        case State::ExpSign:
        case State::ExpDigits:
            if (c < '0' || c > '9') {
                state_ = State::Done;
                return;
            }
            state_ = State::ExpDigits;
            if (exponent_ < kExponentBound) exponent_ = exponent_ * 10 + (c - '0');
            return;
        case State::Done:
            return;
    }
}

void NumberScan::mantissa(int c) {
    if (c == '.' && !point_) {
        point_ = true;
        return;
    }
    if (c >= '0' && c <= '9') {
        if (c == '0' && kept_ == 0) {
            if (point_ && places_ > -kPlaceBound) --places_;
        } else if (kept_ < 18) {
            mantissa_ = mantissa_ * 10 + static_cast<unsigned>(c - '0');
            ++kept_;
            if (point_) --places_;
        } else if (!point_ && places_ < kPlaceBound) {
            ++places_;
        }
        return;
    }
    state_ = c == 'E' || c == 'e' || c == 'D' || c == 'd' ? State::ExpLetter : State::Done;
}

std::to_chars_result NumberScan::canonical(char* first, char* last) const {
    if (radix_ != 0) {
        // A hexadecimal text of the whole number.
        *first++ = '0';
        *first++ = 'x';
        if (high_ == 0) return std::to_chars(first, last, low_, 16);
        std::to_chars_result r = std::to_chars(first, last, high_, 16);
        for (int shift = 60; shift >= 0; shift -= 4)
            *r.ptr++ = "0123456789abcdef"[(low_ >> shift) & 15];
        return r;
    }
    if (kept_ == 0) {
        *first++ = '0';
        return {first, std::errc{}};
    }
    if (negative_) *first++ = '-';
    std::to_chars_result r = std::to_chars(first, last, mantissa_);
    *r.ptr++ = 'e';
    return std::to_chars(r.ptr, last, power());
}

// Whether d, in the range of normal floats, lies exactly halfway between two
// neighbouring floats: its 29 bits below a float's 24 are 1 and then zeros.
bool halfway_between_floats(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    constexpr std::uint64_t kBelowFloat = (std::uint64_t{1} << 29) - 1;
    return (bits & kBelowFloat) == std::uint64_t{1} << 28;
}

std::optional<float> NumberScan::fast_single() const {
    // The mantissa and the power of ten are exact in double, so the product or
    // quotient is the exact value rounded once. Rounding that to a float again
    // gives the float nearest the exact value unless the double landed on a
    // halfway point between two floats, where the tie might be false.
    if (radix_ != 0) {
        if (high_ != 0 || low_ > kExactInDouble) return std::nullopt;
        return static_cast<float>(static_cast<double>(low_));
    }
    if (kept_ == 0) return 0.0f;
    const long e = power();
    if (mantissa_ > kExactInDouble || e < -22 || e > 22) return std::nullopt;
    const double m = static_cast<double>(mantissa_);
    const double d = e >= 0 ? m * kPowersOfTen[e] : m / kPowersOfTen[-e];
    if (!(d >= FLT_MIN && d <= FLT_MAX) || halfway_between_floats(d)) return std::nullopt;
    const float f = static_cast<float>(d);
    return negative_ ? -f : f;
}

float NumberScan::single() const {
    if (radix_overflow_) raise(err::overflow);
    if (const std::optional<float> f = fast_single()) return *f;
    char text[64];
    *canonical(text, text + sizeof text - 1).ptr = '\0';
    // strtof rounds the decimal value correctly; beyond the range it gives
    // infinity.
    const float v = std::strtof(text, nullptr);
    if (!std::isfinite(v)) raise(err::overflow);
    return v;
}

std::int16_t NumberScan::count() const {
    if (radix_overflow_) raise(err::overflow);
    long double v;
    const long e = power();
    if (radix_ == 0 && e >= -27 && e <= 27) {
        // The mantissa and the power of ten are exact in long double: the
        // product or quotient is the exact value rounded once, as strtold gives.
        const long double m = static_cast<long double>(mantissa_);
        v = e >= 0 ? m * kPowersOfTenL[e] : m / kPowersOfTenL[-e];
        if (negative_) v = -v;
    } else {
        char text[64];
        *canonical(text, text + sizeof text - 1).ptr = '\0';
        v = std::strtold(text, nullptr);
    }
    v = std::rint(v);
    if (!(v >= -32768.0L && v <= 32767.0L)) raise(err::overflow);
    return static_cast<std::int16_t>(v);
}

NumberScan scan(std::string_view field) {
    NumberScan n;
    for (char c : field) n.put(static_cast<unsigned char>(c));
    return n;
}

// A text field's value as its characters stream in: leading blanks and tabs
// are dropped and trailing blanks are counted, not kept, so that only the
// value itself takes room, up to the limit.
class TextValue {
  public:
    explicit TextValue(std::string& out) : out_(out) { out_.clear(); }
    // Keeps every character (a quoted text).
    void keep(int c) {
        room(1);
        out_ += static_cast<char>(c);
    }
    void put(int c) {
        if (c == kBlank || (c == kTab && out_.empty())) {
            if (!out_.empty()) ++blanks_;
            return;
        }
        room(blanks_ + 1);
        out_.append(blanks_, ' ');
        blanks_ = 0;
        out_ += static_cast<char>(c);
    }

  private:
    void room(std::size_t n) {
        if (n > kTextLimit - out_.size()) raise(err::out_of_string_space);
    }

    std::string& out_;
    std::size_t blanks_ = 0;
};

void read_text_field(Input& in, std::string& out) {
    begin_field(in);
    TextValue text(out);
    if (in.peek() == kQuote) {
        in.advance();
        for (int c = in.peek(); c != kEnd && c != kQuote; c = in.peek()) {
            text.keep(c);
            in.advance();
        }
        if (in.peek() == kQuote) in.advance();
        in.finish_field();
        return;
    }
    for (;;) {
        const int c = in.peek();
        if (c == kEnd) break;
        if (c == kComma) {
            in.advance();
            break;
        }
        if (c == kReturn) {
            in.consume_line_end();
            break;
        }
        if (c == kLineFeed) {
            in.pass_stray_line_feed();
            continue;
        }
        text.put(c);
        in.advance();
    }
}

NumberScan read_numeric_field(Input& in) {
    begin_field(in);
    NumberScan number;
    for (;;) {
        const int c = in.peek();
        if (c == kEnd) break;
        if (c == kComma) {
            in.advance();
            break;
        }
        if (c == kReturn) {
            in.consume_line_end();
            break;
        }
        if (c == kBlank) {
            in.finish_field();
            break;
        }
        if (c == kLineFeed) {
            in.pass_stray_line_feed();
            continue;
        }
        if (c != kTab) number.put(c);
        in.advance();
    }
    return number;
}

// Runs one group, through the runner when there is one. Memory running out
// while a group reads is out of string space, that file's error like any other.
template <class Group>
void read_group(const GroupRunner& run, Group&& group) {
    auto guarded = [&] {
        try {
            group();
        } catch (const std::bad_alloc&) {
            raise(err::out_of_string_space);
        }
    };
    if (run) {
        run(std::ref(guarded));
    } else {
        guarded();
    }
}

ByteSource& open_file(OpenFiles& files, std::int16_t number) {
    ByteSource* src = files.file(number);
    if (!src) raise(err::bad_file_number);
    return *src;
}

}  // namespace

float field_to_single(std::string_view field) {
    return scan(field).single();
}

std::int16_t field_to_count(std::string_view field) {
    return scan(field).count();
}

void read_layer_model(OpenFiles& files, std::int16_t file_number, LayerModel& model,
                      const GroupRunner& run) {
    ModuleScope scope(Module::Main, "read_layer_model");
    read_group(run, [&] {
        Input in(open_file(files, file_number));
        read_text_field(in, model.title);
    });
    read_group(run, [&] {
        Input in(open_file(files, file_number));
        read_text_field(in, model.unit);
    });
    read_group(run, [&] {
        Input in(open_file(files, file_number));
        model.layer_count = read_numeric_field(in).count();
    });
    const int n = model.layer_count;
    for (int i = 1; i <= n; ++i) {
        read_group(run, [&] {
            Input in(open_file(files, file_number));
            model.set_bottom_depth(i, read_numeric_field(in).single());
            model.set_resistivity(i, read_numeric_field(in).single());
        });
    }
    files.close(file_number);
}

}  // namespace vc

#include "core/layer_model.hpp"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>

#include "core/error.hpp"
#include "core/number_text.hpp"

namespace vc::core {

namespace {

constexpr int kEnd = -1;
constexpr int kTab = 9, kLineFeed = 10, kReturn = 13, kCtrlZ = 26, kBlank = 32, kQuote = 34,
              kComma = 44;

// The longest title or unit kept; a longer one is out of string space.
constexpr std::size_t kTextLimit = std::size_t{1} << 20;

// Lines are counted up to here (a file of more is read on all the same).
constexpr int kLastLine = INT_MAX;

// How the file's lines end, as its first line ends: with CR LF or CR (a DOS
// file, read by the rules) or with a line feed alone (a Unix text file, whose
// every line feed reads as CR LF). Unknown until the first line end is seen.
enum class LineEnds : std::uint8_t { Unknown, Dos, Unix };

// What one reading of a file carries from group to group: how its lines end,
// and when it takes notes, the line breaks passed so far (CR LF, CR alone and
// LF alone each end a line, as the writer's editor counts them).
// Notes that can come once per field are listed a few times each, so that a
// file of thousands of layers gets a readable list (and a small one).
enum class NoteKind { Once, Empty, NoNumber, Joined, LeftOver, Depth, NotPositive, Kinds };

struct Reading {
    static constexpr int kListed = 10;

    ReadNotes* notes = nullptr;
    LineEnds line_ends = LineEnds::Unknown;
    int breaks = 0;
    bool after_return = false;
    bool stray_line_feed_noted = false;
    bool start_seen = false;  // whether the first byte was looked at for a byte-order mark
    int listed[static_cast<int>(NoteKind::Kinds)] = {};

    // While taking notes: the shape of the line of layer fields being read,
    // to tell a decimal comma ("2,5 120") from a comma between two numbers.
    struct LineShape {
        int line = 0;
        int fields = 0;
        bool digit_comma = false;   // a comma right between two digits
        bool blanks = false;        // a field ended by blanks alone
        std::string before, after;  // the fields around the first such comma
    };
    LineShape shape;
    std::optional<LineShape> decimal_comma;  // the first line that looks like one

    void note(int line, std::string text, NoteKind kind = NoteKind::Once) {
        if (kind != NoteKind::Once) {
            int& n = listed[static_cast<int>(kind)];
            if (n > kListed) return;
            if (++n > kListed) text += " (from here on this is not noted again)";
        }
        notes->push_back({line, std::move(text)});
    }

    // The shape of the line ended: a comma between digits beside fields
    // parted by blanks, and more than two numbers, look like decimal commas.
    void end_line_shape() {
        if (!decimal_comma && shape.digit_comma && shape.blanks && shape.fields > 2) {
            decimal_comma = shape;
        }
        shape = {};
    }
    // After a reading that did not fit the count (text left over, or the
    // file's end reached): the decimal comma that shifted the numbers, in its
    // line's place among the notes. False when no line looked like one.
    bool note_decimal_comma() {
        end_line_shape();
        if (!decimal_comma) return false;
        const LineShape& d = *decimal_comma;
        ReadNote n{d.line, "\"" + d.before + "," + d.after + "\" is read as two numbers, " +
                               d.before + " and " + d.after +
                               ": a comma parts two numbers here, it is no decimal comma; write "
                               "the decimal point, " +
                               d.before + "." + d.after};
        notes->insert(
            std::upper_bound(notes->begin(), notes->end(), n,
                             [](const ReadNote& a, const ReadNote& b) { return a.line < b.line; }),
            std::move(n));
        decimal_comma.reset();
        return true;
    }
};

// The file as the reader sees it during one read group: it ends at its
// physical end or at the first Ctrl-Z, and nothing after a Ctrl-Z is ever
// looked at. Bytes are taken from the source's window; the source learns how
// far the reader got before each new read and when the group ends (normally or
// by a failure), so that a repeated group resumes at the first byte not used.
// In a Unix text file each line feed is seen as a carriage return and then a
// line feed, both at the same byte; the reader never stops between the two.
class Input {
  public:
    Input(ByteSource& src, Reading& reading) : src_(src), reading_(reading) {}
    ~Input() { commit(); }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    int peek() {
        if (p_ == end_ && !refill()) return kEnd;
        const int c = *p_;
        return c > kCtrlZ ? c : control(c);
    }
    // Moves past the byte that peek() returned (in a Unix file, past the
    // return that a line feed is seen as first, then past the line feed).
    void advance() {
        if (half_ == Half::None) {
            ++p_;
        } else if (half_ == Half::Return) {
            half_ = Half::LineFeed;
        } else {
            half_ = Half::None;
            ++p_;
        }
    }
    // The bytes of the window from the current one on, as they stand (a
    // Ctrl-Z among them included), and a move past n of them.
    std::span<const std::uint8_t> ahead() const {
        return {p_, static_cast<std::size_t>(end_ - p_)};
    }
    void advance(std::size_t n) { p_ += n; }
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
        if (reading_.notes && !reading_.stray_line_feed_noted) {
            reading_.stray_line_feed_noted = true;
            reading_.note(line(),
                          "a line feed alone ends no line in a file whose first line "
                          "ends with a carriage return; end every line alike");
        }
        advance();
        if (peek() == kReturn) advance();
    }
    // After a field that ended neither at a comma nor at a line end; true
    // when blanks alone ended it.
    bool finish_field() {
        skip_blanks();
        int c = peek();
        if (c == kComma) {
            advance();
        } else if (c == kReturn) {
            consume_line_end();
        } else {
            return true;
        }
        return false;
    }
    // The byte after the current one when the window holds it, or kEnd (so
    // that a look ahead never reads).
    int next_in_window() const { return end_ - p_ > 1 ? p_[1] : kEnd; }

    bool taking_notes() const { return reading_.notes != nullptr; }
    Reading& reading() { return reading_; }
    // The line of the current byte, counting from 1 (only while taking notes).
    int line() {
        for (; counted_ != p_; ++counted_) {
            const bool ends_line =
                *counted_ == kReturn || (*counted_ == kLineFeed && !reading_.after_return);
            if (ends_line && reading_.breaks < kLastLine - 1) ++reading_.breaks;
            reading_.after_return = *counted_ == kReturn;
        }
        return reading_.breaks + 1;
    }

  private:
    // Where peek() is in a line feed of a Unix file: at the return it is seen
    // as first, or past it at the line feed itself.
    enum class Half : std::uint8_t { None, Return, LineFeed };

    // peek() of a control character; the first line end decides how the
    // file's lines end.
    int control(int c) {
        if (c == kCtrlZ) return kEnd;
        if (c != kLineFeed && c != kReturn) return c;
        LineEnds& ends = reading_.line_ends;
        if (ends == LineEnds::Unknown) ends = c == kReturn ? LineEnds::Dos : LineEnds::Unix;
        if (c == kReturn || ends == LineEnds::Dos) return c;
        if (half_ == Half::LineFeed) return kLineFeed;
        half_ = Half::Return;
        return kReturn;
    }

    bool refill() {
        commit();
        const std::span<const std::uint8_t> w = src_.window();
        begin_ = counted_ = p_ = w.data();
        end_ = p_ + w.size();
        return p_ != end_;
    }
    void commit() {
        if (taking_notes()) line();
        src_.skip(static_cast<std::size_t>(p_ - begin_));
        begin_ = p_;
    }

    ByteSource& src_;
    Reading& reading_;
    const std::uint8_t* counted_ = nullptr;  // line breaks before it are counted
    const std::uint8_t* begin_ = nullptr;    // the first byte the source has not been told of
    const std::uint8_t* p_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    Half half_ = Half::None;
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
    // The value in extended precision, as the layer count is read before it
    // is rounded.
    long double extended() const;
    // The layer count, rounded half to even; 6 outside 16 bits.
    std::int16_t count() const;
    // Whether the field held a digit of the number (a field without one reads
    // as 0), and whether the conversion has stopped at a character that does
    // not fit the number.
    bool has_digits() const { return digits_; }
    bool stopped() const { return state_ == State::Done; }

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
    bool digits_ = false;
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
    if (state_ == State::Mantissa && c >= '0' && c <= '9' && (c != '0' || kept_ != 0) &&
        kept_ < 18) {
        // A significant digit that is kept, the most common character, as
        // mantissa() takes it.
        digits_ = true;
        mantissa_ = mantissa_ * 10 + static_cast<unsigned>(c - '0');
        ++kept_;
        if (point_) --places_;
        return;
    }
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
            digits_ = true;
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
        digits_ = true;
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

long double NumberScan::extended() const {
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
    return v;
}

std::int16_t NumberScan::count() const {
    const long double v = std::rint(extended());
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
        if (blanks_ != 0) out_.append(blanks_, ' ');
        blanks_ = 0;
        out_ += static_cast<char>(c);
    }
    // How many more characters (no blank or tab among them) fit, and then
    // n of those, as put or keep would take them one by one.
    std::size_t room_left() const {
        const std::size_t left = kTextLimit - out_.size();
        return blanks_ < left ? left - blanks_ : 0;
    }
    void put_run(const std::uint8_t* run, std::size_t n) {
        if (blanks_ != 0) out_.append(blanks_, ' ');
        blanks_ = 0;
        out_.append(reinterpret_cast<const char*>(run), n);
    }

  private:
    void room(std::size_t n) {
        if (n > kTextLimit - out_.size()) raise(err::out_of_string_space);
    }

    std::string& out_;
    std::size_t blanks_ = 0;
};

// How many of the bytes ahead are characters that a text takes as they
// come, up to the first that is special to it.
template <class Special>
std::size_t plain_run(Input& in, Special special) {
    const std::span<const std::uint8_t> ahead = in.ahead();
    std::size_t n = 0;
    while (n < ahead.size() && !special(ahead[n])) ++n;
    return n;
}

// Takes the plain characters ahead into the text at once, as many as fit
// (the one after them is then taken on its own, and is out of string space).
template <class Special>
void take_plain_run(Input& in, TextValue& text, Special special) {
    const std::size_t n = std::min(plain_run(in, special), text.room_left());
    if (n != 0) {
        text.put_run(in.ahead().data(), n);
        in.advance(n);
    }
}

void read_text_field(Input& in, std::string& out) {
    begin_field(in);
    TextValue text(out);
    if (in.peek() == kQuote) {
        in.advance();
        // Line ends are taken one by one: the first decides how lines end.
        auto ends_quoted = [](std::uint8_t c) {
            return c == kQuote || c == kCtrlZ || c == kReturn || c == kLineFeed;
        };
        for (;;) {
            take_plain_run(in, text, ends_quoted);
            const int c = in.peek();
            if (c == kEnd || c == kQuote) break;
            text.keep(c);
            in.advance();
        }
        if (in.peek() == kQuote) in.advance();
        in.finish_field();
        return;
    }
    auto special = [](std::uint8_t c) {
        return c == kBlank || c == kTab || c == kComma || c == kReturn || c == kLineFeed ||
               c == kCtrlZ;
    };
    for (;;) {
        take_plain_run(in, text, special);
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

// What a numeric field looked like, for the notes: where it began, its first
// characters as written, and where the number in it ended.
class FieldLook {
  public:
    explicit FieldLook(int line) : line_(line) {}
    int line() const { return line_; }

    // A character of the field after the number has seen it (tabs and line
    // feeds too, which it does not see).
    void put(int c, const NumberScan& number) {
        if (c == kTab || c == kLineFeed) {
            if (size_ != 0 && gap_ == 0) pending_gap_ = c;
        } else if (number.stopped()) {
            if (rest_ < 0) rest_ = size_;
        } else if (pending_gap_ != 0 && gap_ == 0) {
            gap_ = pending_gap_;
        }
        if (size_ < kShown) shown_[size_] = static_cast<char>(c);
        if (size_ < INT_MAX) ++size_;  // a field of any length
    }

    bool empty() const { return size_ == 0; }
    // The tab or line feed that joined two parts of the number, or 0.
    int gap() const { return gap_; }
    // The field as written, control characters shown by name.
    std::string written() const { return shown(0); }
    // What follows the number, when something does.
    std::string rest() const { return rest_ >= 0 ? shown(rest_) : std::string(); }

  private:
    static constexpr int kShown = 24;

    std::string shown(int from) const {
        std::string out;
        for (int i = from; i < size_ && i < kShown; ++i) {
            const auto c = static_cast<unsigned char>(shown_[i]);
            if (c == kTab) {
                out += "<TAB>";
            } else if (c == kLineFeed) {
                out += "<LF>";
            } else if (c < 32 || c >= 127) {
                static constexpr char kHex[] = "0123456789ABCDEF";
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
        if (size_ > kShown) out += "...";
        return out;
    }

    int line_;
    char shown_[kShown];
    int size_ = 0;
    int rest_ = -1;  // where what follows the number begins
    int pending_gap_ = 0;
    int gap_ = 0;
};

// How a numeric field ended, for the notes on decimal commas.
struct FieldEnd {
    bool digit_comma = false;  // at a comma with a digit on either side
    bool blanks = false;       // at blanks alone
};

constexpr bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// Reads one numeric field; look and end, when given, learn what it looked
// like and how it ended.
NumberScan read_numeric_field(Input& in, FieldLook* look = nullptr, FieldEnd* end = nullptr) {
    begin_field(in);
    if (look) *look = FieldLook(in.line());
    NumberScan number;
    int last = 0;  // the last character the number was given
    for (;;) {
        const int c = in.peek();
        if (c == kEnd) break;
        if (c == kComma) {
            if (end) end->digit_comma = is_digit(last) && is_digit(in.next_in_window());
            in.advance();
            break;
        }
        if (c == kReturn) {
            in.consume_line_end();
            break;
        }
        if (c == kBlank) {
            const bool blanks = in.finish_field();
            if (end) end->blanks = blanks;
            break;
        }
        if (c == kLineFeed) {
            if (look) look->put(c, number);
            in.pass_stray_line_feed();
            continue;
        }
        if (c != kTab) {
            number.put(c);
            last = c;
        }
        if (look) look->put(c, number);
        in.advance();
    }
    return number;
}

// A layer's numeric field in the shape of its line.
void shape_field(Reading& r, const FieldLook& look, const FieldEnd& end) {
    if (r.shape.line != look.line()) {
        r.end_line_shape();
        r.shape.line = look.line();
    }
    Reading::LineShape& s = r.shape;
    ++s.fields;
    if (s.digit_comma && s.after.empty()) s.after = look.written();
    if (end.digit_comma && !s.digit_comma) {
        s.digit_comma = true;
        s.before = look.written();
    }
    s.blanks = s.blanks || end.blanks;
}

// At the first byte of the file: a UTF-8 byte-order mark, which editors put
// before the text, is no part of the title. It is seen when the first window
// holds it whole.
void skip_byte_order_mark(Input& in) {
    if (in.peek() == kEnd) return;
    const std::span<const std::uint8_t> ahead = in.ahead();
    if (ahead.size() < 3 || ahead[0] != 0xEF || ahead[1] != 0xBB || ahead[2] != 0xBF) return;
    in.advance(3);
    if (in.taking_notes()) {
        in.reading().note(1,
                          "the file begins with a UTF-8 byte-order mark (EF BB BF), which is "
                          "read as no part of the title");
    }
}

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// The notes on one numeric field that was read as value: what in it the
// number left out, or the field's lack of a number.
void note_field(Reading& r, const FieldLook& look, const NumberScan& number,
                const std::string& value, const std::string& what, const char* then = "") {
    const std::string field = quoted(look.written());
    if (!number.has_digits()) {
        if (look.empty()) {
            r.note(look.line(),
                   "the " + what + " is empty and read as 0" + then +
                       " (a blank line, or two commas in a row, leaves a field "
                       "empty)",
                   NoteKind::Empty);
        } else {
            r.note(look.line(),
                   "the " + what + " " + field + " holds no number and is read as 0" + then,
                   NoteKind::NoNumber);
        }
        return;
    }
    if (look.gap() != 0) {
        r.note(look.line(),
               field + " is read as one number, " + value + ": a " +
                   (look.gap() == kTab ? "tab" : "line feed") +
                   " inside a number is ignored; separate two numbers with a "
                   "comma or blanks",
               NoteKind::Joined);
    } else if (const std::string rest = look.rest(); !rest.empty()) {
        r.note(look.line(),
               field + " is read as " + value + ", the number ending before " + quoted(rest) +
                   "; write the number with digits only",
               NoteKind::LeftOver);
    }
}

// A depth or resistivity written as 0 or below: the profile cannot be built
// from it (error 5). A field without digits is noted as such already.
void note_not_positive(Reading& r, const FieldLook& look, const NumberScan& number, float value,
                       const std::string& what) {
    if (!number.has_digits() || value > 0) return;
    r.note(look.line(),
           "the " + what + ", " + shortest_text(value) +
               ", is not above 0; every depth and resistivity must be positive",
           NoteKind::NotPositive);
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

// While taking notes: text after the last counted layer, looked for (up to a
// limit, so that an endless input ends) where the reader itself stops.
void note_unread_rest(Input& in, int layers) {
    constexpr int kLookAhead = 1 << 20;
    for (int i = 0; i < kLookAhead; ++i) {
        const int c = in.peek();
        if (c == kEnd) return;
        if (c != kBlank && c != kTab && c != kReturn && c != kLineFeed) {
            const std::string announced = layers <= 0   ? "the count, which announces no layer,"
                                          : layers == 1 ? "the one layer that the count announces"
                                                        : "the " + std::to_string(layers) +
                                                              " layers that the count announces";
            if (in.reading().note_decimal_comma()) return;
            in.reading().note(in.line(), "text after " + announced +
                                             " is never read; raise the count to read more "
                                             "layers");
            return;
        }
        in.advance();
    }
}

void read_layer_model(OpenFiles& files, std::int16_t file_number, LayerModel& model,
                      const GroupRunner& run, ReadNotes* notes) {
    ModuleScope scope(Module::Main, "read_layer_model");
    Reading reading;
    reading.notes = notes;
    read_group(run, [&] {
        Input in(open_file(files, file_number), reading);
        if (!reading.start_seen) {
            skip_byte_order_mark(in);
            reading.start_seen = true;
        }
        read_text_field(in, model.title);
    });
    read_group(run, [&] {
        Input in(open_file(files, file_number), reading);
        read_text_field(in, model.unit);
    });
    read_group(run, [&] {
        Input in(open_file(files, file_number), reading);
        if (!notes) {
            model.layer_count = read_numeric_field(in).count();
            return;
        }
        FieldLook look(0);
        const NumberScan number = read_numeric_field(in, &look);
        model.layer_count = number.count();
        const long double v = number.extended();
        const std::string count = std::to_string(model.layer_count);
        note_field(reading, look, number, count, "layer count",
                   ", so no layer is read (a title holding a comma needs double quotes)");
        if (v != std::rint(v)) {
            reading.note(look.line(), "the layer count " + quoted(look.written()) +
                                          " is not a whole number and is read as " + count);
        }
        if (number.has_digits() && model.layer_count < 3) {
            reading.note(look.line(),
                         "the layer count, " + count +
                             ", is below 3, the fewest layers a profile is built from");
        }
    });
    const int n = model.layer_count;
    // A failure that a decimal comma may explain: the file ended before the
    // numbers the count announces.
    struct DecimalCommaOnFailure {
        Reading& reading;
        ~DecimalCommaOnFailure() {
            if (reading.notes && std::uncaught_exceptions() > 0) reading.note_decimal_comma();
        }
    } on_failure{reading};
    for (int i = 1; i <= n; ++i) {
        read_group(run, [&] {
            Input in(open_file(files, file_number), reading);
            if (!notes) {
                model.set_bottom_depth(i, read_numeric_field(in).single());
                model.set_resistivity(i, read_numeric_field(in).single());
                return;
            }
            FieldLook look(0);
            FieldEnd end;
            NumberScan number = read_numeric_field(in, &look, &end);
            shape_field(reading, look, end);
            const float depth = number.single();
            model.set_bottom_depth(i, depth);
            note_field(reading, look, number, shortest_text(depth),
                       "depth of layer " + std::to_string(i));
            note_not_positive(reading, look, number, depth, "depth of layer " + std::to_string(i));
            // The last layer's depth has no influence on the profile.
            if (i > 1 && i < n && !(depth > model.bottom_depth(i - 1))) {
                reading.note(look.line(),
                             "the depth of layer " + std::to_string(i) + ", " +
                                 shortest_text(depth) + ", is not below that of layer " +
                                 std::to_string(i - 1) + ", " +
                                 shortest_text(model.bottom_depth(i - 1)) +
                                 "; depths increase from the top layer down",
                             NoteKind::Depth);
            }
            end = {};
            number = read_numeric_field(in, &look, &end);
            shape_field(reading, look, end);
            const float resistivity = number.single();
            model.set_resistivity(i, resistivity);
            note_field(reading, look, number, shortest_text(resistivity),
                       "resistivity of layer " + std::to_string(i));
            note_not_positive(reading, look, number, resistivity,
                              "resistivity of layer " + std::to_string(i));
        });
    }
    if (notes) {
        try {
            Input in(open_file(files, file_number), reading);
            note_unread_rest(in, n < 0 ? 0 : n);
        } catch (const RunTimeError&) {
            // What cannot be read past the model changes nothing of it.
        }
    }
    files.close(file_number);
}

namespace {

// A text field of the model file, quoted where it holds a delimiter or starts
// or ends with a blank.
std::string text_field(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '"') c = '\'';
    }
    const bool plain = out.find_first_of(",\r\n\t\x1a") == std::string::npos &&
                       (out.empty() || (out.front() != ' ' && out.back() != ' '));
    return plain ? out : '"' + out + '"';
}

}  // namespace

std::string write_layer_model(std::span<const double> depths, std::span<const double> resistivity,
                              std::string_view title, std::string_view unit) {
    std::string out = text_field(title) + "\r\n" + text_field(unit) + "\r\n" +
                      std::to_string(resistivity.size()) + "\r\n";
    for (std::size_t i = 0; i < depths.size(); ++i) {
        out += model_number_text(depths[i]) + "," + model_number_text(resistivity[i]) + "\r\n";
    }
    return out;
}

}  // namespace vc::core

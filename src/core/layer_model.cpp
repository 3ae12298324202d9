#include "core/layer_model.hpp"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/error.hpp"

namespace vc {

namespace {

constexpr int kEnd = -1;
constexpr int kTab = 9, kLineFeed = 10, kReturn = 13, kCtrlZ = 26, kBlank = 32, kQuote = 34,
              kComma = 44;

// The file as the reader sees it: it ends at its physical end or at the first
// Ctrl-Z, and nothing after a Ctrl-Z is ever looked at.
class Input {
  public:
    explicit Input(ByteSource& src) : src_(src) {}
    int peek() {
        std::optional<std::uint8_t> b = src_.peek();
        if (!b || *b == kCtrlZ) return kEnd;
        return *b;
    }
    void advance() { src_.advance(); }
    void skip_blanks() {
        while (peek() == kBlank) advance();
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
    ByteSource& src_;
};

void begin_field(Input& in) {
    in.skip_blanks();
    if (in.peek() == kEnd) raise(err::input_past_end);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The field as a text that strtof/strtold convert exactly: a decimal
// "[-]DIGITSe[+-]N" of at most 18 significant digits, or a hexadecimal
// "0xDIGITS" for &H and &O; "0" for a field without digits.
std::string canonical_number(std::string_view f) {
    if (f.size() >= 2 && f[0] == '&' &&
        (f[1] == 'H' || f[1] == 'h' || f[1] == 'O' || f[1] == 'o')) {
        const bool hex = f[1] == 'H' || f[1] == 'h';
        std::string bits;  // octal digits as binary, three bits each
        std::string digits;
        for (std::size_t i = 2; i < f.size(); ++i) {
            const int v = hex_value(f[i]);
            if (v < 0 || (!hex && v > 7)) break;
            if (hex) {
                digits += f[i];
            } else {
                for (int b = 2; b >= 0; --b) bits += static_cast<char>('0' + ((v >> b) & 1));
            }
        }
        if (!hex) {
            while (bits.size() % 4 != 0) bits.insert(bits.begin(), '0');
            for (std::size_t i = 0; i < bits.size(); i += 4) {
                const int v = (bits[i] - '0') * 8 + (bits[i + 1] - '0') * 4 +
                              (bits[i + 2] - '0') * 2 + (bits[i + 3] - '0');
                digits += "0123456789abcdef"[v];
            }
        }
        return digits.empty() ? "0" : "0x" + digits;
    }

    std::size_t i = 0;
    bool negative = false;
    if (i < f.size() && (f[i] == '+' || f[i] == '-')) negative = f[i++] == '-';
    std::string mantissa;  // significant digits kept, at most 18
    long exponent = 0;     // value = mantissa * 10^exponent
    bool point = false;
    for (; i < f.size(); ++i) {
        const char c = f[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (!is_digit(c)) break;
        const bool significant = c != '0' || !mantissa.empty();
        if (!significant) {
            if (point) --exponent;
        } else if (mantissa.size() < 18) {
            mantissa += c;
            if (point) --exponent;
        } else if (!point) {
            ++exponent;
        }
    }
    if (i < f.size() && (f[i] == 'E' || f[i] == 'e' || f[i] == 'D' || f[i] == 'd')) {
        ++i;
        bool exp_negative = false;
        if (i < f.size() && (f[i] == '+' || f[i] == '-')) exp_negative = f[i++] == '-';
        long e = 0;
        for (; i < f.size() && is_digit(f[i]); ++i) {
            if (e < 1000000) e = e * 10 + (f[i] - '0');
        }
        exponent += exp_negative ? -e : e;
    }
    if (mantissa.empty()) return "0";
    return (negative ? "-" : "") + mantissa + "e" + std::to_string(exponent);
}

void read_group(const GroupRunner& run, const std::function<void()>& group) {
    if (run) {
        run(group);
    } else {
        group();
    }
}

ByteSource& open_file(OpenFiles& files, std::int16_t number) {
    ByteSource* src = files.file(number);
    if (!src) raise(err::bad_file_number);
    return *src;
}

}  // namespace

float field_to_single(std::string_view field) {
    // strtof rounds the decimal value correctly; beyond the range it gives
    // infinity.
    const std::string text = canonical_number(field);
    const float v = std::strtof(text.c_str(), nullptr);
    if (!std::isfinite(v)) raise(err::overflow);
    return v;
}

std::int16_t field_to_count(std::string_view field) {
    const std::string text = canonical_number(field);
    const long double v = std::rint(std::strtold(text.c_str(), nullptr));
    if (!(v >= -32768.0L && v <= 32767.0L)) raise(err::overflow);
    return static_cast<std::int16_t>(v);
}

std::string read_text_field(ByteSource& src) {
    Input in(src);
    begin_field(in);
    std::string text;
    if (in.peek() == kQuote) {
        in.advance();
        for (int c = in.peek(); c != kEnd && c != kQuote; c = in.peek()) {
            text += static_cast<char>(c);
            in.advance();
        }
        if (in.peek() == kQuote) in.advance();
        in.finish_field();
        return text;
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
        text += static_cast<char>(c);
        in.advance();
    }
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string read_numeric_field(ByteSource& src) {
    Input in(src);
    begin_field(in);
    std::string field;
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
        if (c != kTab) field += static_cast<char>(c);
        in.advance();
    }
    return field;
}

void read_layer_model(OpenFiles& files, std::int16_t file_number, LayerModel& model,
                      const GroupRunner& run) {
    ModuleScope scope(Module::Main, "read_layer_model");
    read_group(run, [&] { model.title = read_text_field(open_file(files, file_number)); });
    read_group(run, [&] { model.unit = read_text_field(open_file(files, file_number)); });
    read_group(run, [&] {
        model.layer_count = field_to_count(read_numeric_field(open_file(files, file_number)));
    });
    const int n = model.layer_count;
    for (int i = 1; i <= n; ++i) {
        read_group(run, [&] {
            ByteSource& src = open_file(files, file_number);
            model.set_bottom_depth(i, field_to_single(read_numeric_field(src)));
            model.set_resistivity(i, field_to_single(read_numeric_field(src)));
        });
    }
    files.close(file_number);
}

}  // namespace vc

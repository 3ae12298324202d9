#include "core/printer_channel.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vc::core {

namespace {

// How many of the first n bytes are characters (code 32 and up) before the
// first control byte: eight at a time. In a word, the lowest byte marked by
// the borrow test is the first one below 32 (a borrow only marks bytes above
// a true one).
std::size_t characters(const std::uint8_t* bytes, std::size_t n) {
    std::size_t i = 0;
    for (std::uint64_t w; i + 8 <= n; i += 8) {
        std::memcpy(&w, bytes + i, 8);
        const std::uint64_t below = (w - 0x2020202020202020u) & ~w & 0x8080808080808080u;
        if (below != 0) return i + static_cast<std::size_t>(std::countr_zero(below)) / 8;
    }
    while (i < n && bytes[i] >= 32) ++i;
    return i;
}

}  // namespace

PrinterChannel::~PrinterChannel() {
    try {
        close();
    } catch (...) {
        // Closing at the end of the run has nothing left to report to.
    }
}

void PrinterChannel::put(std::span<const std::uint8_t> bytes) {
    if (!open_) {
        port_.open();
        open_ = true;
    }
    port_.write_run(bytes);
}

void PrinterChannel::send_control(std::uint8_t byte) {
    if (byte == 10 && after_carriage_return_) {
        // The line feed that follows every carriage return is already out.
        after_carriage_return_ = false;
        return;
    }
    after_carriage_return_ = false;
    if (byte == 13) {
        static constexpr std::uint8_t kLineEnd[] = {13, 10};
        put(kLineEnd);
        column_ = 0;
        after_carriage_return_ = true;
        return;
    }
    put({&byte, 1});
    if (byte == 8 && column_ > 0) --column_;
}

void PrinterChannel::send_text(std::string_view text, bool fit_check) {
    if (fit_check && column_ != 0 && text.size() > static_cast<std::size_t>(width - column_)) {
        end_line();
    }
    // Characters (code 32 and up) go out in runs that end before a control
    // byte or with the character that fills the line. A line end CR LF after
    // characters that leave the line unfilled reaches the printer as it
    // stands, so the run goes on past it: lines made that way pass whole.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        std::size_t end = i;           // the run is bytes i up to end
        std::size_t column = column_;  // the column after it
        for (;;) {
            const std::size_t stop =
                end + characters(bytes + end, std::min(n - end, width - column));
            column += stop - end;
            end = stop;
            if (column >= width || n - end < 2 || bytes[end] != 13 || bytes[end + 1] != 10) break;
            end += 2;
            column = 0;
        }
        if (end == i) {
            send_control(bytes[i++]);
            continue;
        }
        put({bytes + i, end - i});
        column_ = static_cast<std::uint8_t>(column);
        after_carriage_return_ = false;
        i = end;
        if (column_ >= width) send_control(13);
    }
}

// A line of characters that fits the rest of the line goes out with its line
// end as one run.
void PrinterChannel::send_line(std::string_view text, bool fit_check) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (text.size() < static_cast<std::size_t>(width - column_) &&
        characters(bytes, text.size()) == text.size()) {
        std::uint8_t run[width + 2];
        std::memcpy(run, bytes, text.size());
        run[text.size()] = 13;
        run[text.size() + 1] = 10;
        put({run, text.size() + 2});
        column_ = 0;
        after_carriage_return_ = false;  // the line feed of the line end is sent
        return;
    }
    send_text(text, fit_check);
    end_line();
}

void PrinterChannel::end_line() {
    send_control(13);
    send_control(10);
}

void PrinterChannel::end_report() {
    if (open_) port_.end_report();
}

void PrinterChannel::close() {
    if (open_) {
        open_ = false;
        port_.close();
    }
}

}  // namespace vc::core

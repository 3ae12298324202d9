#include "core/printer_channel.hpp"

namespace vc {

PrinterChannel::~PrinterChannel() {
    try {
        close();
    } catch (...) {
        // Closing at the end of the run has nothing left to report to.
    }
}

void PrinterChannel::put(std::uint8_t byte) {
    if (!open_) {
        port_.open();
        open_ = true;
    }
    port_.write(byte);
}

void PrinterChannel::send_byte(std::uint8_t byte) {
    if (byte == 10 && after_carriage_return_) {
        // The line feed that follows every carriage return is already out.
        after_carriage_return_ = false;
        return;
    }
    after_carriage_return_ = false;
    put(byte);
    if (byte == 13) {
        column_ = 0;
        put(10);
        after_carriage_return_ = true;
    } else if (byte == 8) {
        if (column_ > 0) --column_;
    } else if (byte >= 32) {
        ++column_;
        if (column_ >= width) send_byte(13);
    }
}

void PrinterChannel::send_text(std::string_view text, bool fit_check) {
    if (fit_check && column_ != 0 && text.size() > static_cast<std::size_t>(width - column_)) {
        end_line();
    }
    for (char c : text) send_byte(static_cast<std::uint8_t>(c));
}

void PrinterChannel::end_line() {
    send_byte(13);
    send_byte(10);
}

void PrinterChannel::close() {
    if (open_) {
        open_ = false;
        port_.close();
    }
}

}  // namespace vc

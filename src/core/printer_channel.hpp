// The connection to the printer: opened on its first byte, every byte handed
// over on its own, columns counted, lines broken at the width; held by one
// report at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vc::core {

// The destination of the printer's bytes. Failures are raised as run-time
// errors (68 for an open that fails; 24, 25, 27, 57, 68 or 70 for a write).
class PrinterPort {
  public:
    virtual ~PrinterPort() = default;
    virtual void open() = 0;
    // Hands one byte to the destination at once; nothing is buffered.
    virtual void write(std::uint8_t byte) = 0;
    // Hands a run of bytes over in order. A printer takes them one write per
    // byte (this default); a destination that only collects them may take
    // the run whole.
    virtual void write_run(std::span<const std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) write(b);
    }
    // The end of one report: a destination that other programs share is let
    // go until the next byte, so that their reports and ours never mix.
    // Sends nothing and raises nothing.
    virtual void end_report() {}
    virtual void close() = 0;
};

class PrinterChannel {
  public:
    static constexpr int width = 80;

    explicit PrinterChannel(PrinterPort& port) : port_(port) {}
    ~PrinterChannel();
    PrinterChannel(const PrinterChannel&) = delete;
    PrinterChannel& operator=(const PrinterChannel&) = delete;

    // Sends a text; with fit_check, a text that does not fit the rest of the
    // line starts a new line first (unless the column is 0).
    void send_text(std::string_view text, bool fit_check = true);
    // A carriage return and a single line feed.
    void end_line();
    // send_text, then end_line.
    void send_line(std::string_view text, bool fit_check = true);
    // The report sent since the last one ended is whole: the printer is let
    // go for other programs until the next byte. Sends nothing.
    void end_report();
    // Closes the port if it was opened; sends nothing.
    void close();

    bool is_open() const { return open_; }
    int column() const { return column_; }

  private:
    // A byte below 32: carriage return, backspace and the line feed after a
    // carriage return by their rules, any other unchanged.
    void send_control(std::uint8_t byte);
    void put(std::span<const std::uint8_t> bytes);

    PrinterPort& port_;
    bool open_ = false;
    std::uint8_t column_ = 0;
    bool after_carriage_return_ = false;
};

}  // namespace vc::core

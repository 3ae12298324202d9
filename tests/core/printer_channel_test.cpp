/*
 * Drives a PrinterChannel over ports that record what reaches them, and compares bytes, runs,
 * column and open or close counts. The channel keeps a column from 0 to 79, breaks the line at the
 * 80th character, adds a line feed to a carriage return and drops the one that follows in the
 * text. RecordingPort flattens everything to bytes, while RunPort keeps the division into runs, so
 * the tests can tell what is sent from how it is grouped.
 */
#include "core/printer_channel.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace vc {

using namespace vc::core;
namespace {

// write_run is not overridden, so runs arrive through the base class's default, which hands them
// to write one byte at a time.
struct RecordingPort : PrinterPort {
    std::string bytes;
    int opens = 0, closes = 0;
    void open() override { ++opens; }
    void write(std::uint8_t b) override { bytes += static_cast<char>(b); }
    void close() override { ++closes; }
};

TEST(PrinterChannel, OpensOnFirstByteOnlyAndClosesOnce) {
    RecordingPort port;
    {
        // The inner block ends the channel's life before the port's, so that the close made on
        // destruction can be counted afterwards.
        PrinterChannel ch(port);
        EXPECT_EQ(port.opens, 0);
        ch.send_text("A");
        ch.end_line();
        ch.send_text("B");
        EXPECT_EQ(port.opens, 1);
    }
    EXPECT_EQ(port.closes, 1);
    EXPECT_EQ(port.bytes, "A\r\nB");
}

// A destination that takes runs whole, recording each.
struct RunPort : PrinterPort {
    std::vector<std::string> runs;
    void open() override {}
    // A byte written singly is stored as a run of length one, so it looks the same as a one-byte
    // write_run.
    void write(std::uint8_t b) override { runs.emplace_back(1, static_cast<char>(b)); }
    void write_run(std::span<const std::uint8_t> bytes) override {
        runs.emplace_back(bytes.begin(), bytes.end());
    }
    void close() override {}
};

TEST(PrinterChannel, TextsGoOutInRunsEndingAtControlBytesAndTheWidth) {
    RunPort port;
    PrinterChannel ch(port);
    ch.send_text("ab\bcd\n\x01");
    ch.end_line();
    ch.send_text(std::string(77, 'x'));
    // Column 77 leaves room for three characters: "yyy" fills the line, the channel sends CR LF by
    // itself, and "yy" starts the next line.
    ch.send_text("yyyyy", false);  // the 80th character ends the line
    ch.end_line();
    const std::vector<std::string> want = {
        "ab", "\b", "cd", "\n", "\x01", "\r\n", std::string(77, 'x'), "yyy", "\r\n", "yy", "\r\n"};
    EXPECT_EQ(port.runs, want);
    EXPECT_EQ(ch.column(), 0);
}

// Lines that end in CR LF before the line is full pass as one run; whatever
// the text, the bytes and the column are those of sending it byte by byte.
TEST(PrinterChannel, WholeLinesGoOutAsOneRunAndAsEachByteWould) {
    const std::string x79(79, 'x'), x80(80, 'x');
    // The lengths sit around the width: 79 characters and CR LF stay within a line, 80 break it
    // before the text's own CR LF arrives, and 300 break it three times and leave 60.
    const std::vector<std::string> texts = {
        "ab\r\ncd\r\n", "ab\r\ncd",    "\r\n\r\n",      "ab\r",
        "ab\r\r\n",     "ab\n\r\n",    "\n\r\nab",      x79 + "\r\n" + x79 + "\r\n",
        x80 + "\r\nab", x79 + "y\r\n", "a\bb\r\nc\r\n", std::string(300, 'z') + "\r\n"};
    for (const std::string& text : texts) {
        // Starting at column 0, 5 and 79 moves the place of the break, so a line that passes whole
        // from column 0 must be split from the others.
        for (const std::string& before : {std::string(), std::string("12345"), x79}) {
            RecordingPort whole_port, byte_port;
            PrinterChannel whole(whole_port), bytes(byte_port);
            whole.send_text(before);
            bytes.send_text(before);
            whole.send_text(text, false);
            for (char c : text) bytes.send_text(std::string_view(&c, 1), false);
            whole.send_text("\n", false);  // the line feed after a carriage return
            bytes.send_text("\n", false);
            EXPECT_EQ(whole_port.bytes, byte_port.bytes) << text << " after " << before.size();
            EXPECT_EQ(whole.column(), bytes.column()) << text << " after " << before.size();
        }
    }
    RunPort port;
    PrinterChannel ch(port);
    ch.send_text("ab\r\ncd\r\n" + x79 + "\r\nef\r");
    // The 92 characters exceed the width, yet the fit check adds no break at column 0. The final
    // carriage return stands alone, so it ends the run and goes out separately with its line feed.
    const std::vector<std::string> want = {"ab\r\ncd\r\n" + x79 + "\r\nef", "\r\n"};
    EXPECT_EQ(port.runs, want);
}

TEST(PrinterChannel, APrinterGetsOneWritePerByte) {
    struct CountingPort : RecordingPort {  // takes the default run write
        int writes = 0;
        void write(std::uint8_t b) override {
            ++writes;
            RecordingPort::write(b);
        }
    } port;
    PrinterChannel ch(port);
    ch.send_text("LINE 4");
    ch.end_line();
    // Six bytes of text and the CR LF of the line end make eight writes.
    EXPECT_EQ(port.writes, 8);
    EXPECT_EQ(port.bytes, "LINE 4\r\n");
}

TEST(PrinterChannel, ALineIsItsTextAndALineEnd) {
    // from column 0 and further on, fitting, filling the line, with control
    // bytes; then a line feed, which the line end must not swallow
    const struct {
        std::string before, text;
    } cases[] = {
        {"", "LINE 4"},
        {"", std::string(79, 'x')},
        {"", std::string(80, 'x')},
        {"abc", std::string(76, 'y')},
        {"abc", std::string(77, 'y')},
        {"abc", "a\bb\rc"},
        {"", ""},
        {std::string(70, 'z'), "too long for the rest"},
    };
    for (const auto& c : cases) {
        // The last case needs both settings: 70 + 21 characters pass 80, so with the check the
        // text moves to a new line, and without it the text is broken after ten characters.
        for (bool fit_check : {true, false}) {
            RecordingPort a, b;
            PrinterChannel one(a), two(b);
            one.send_text(c.before);
            one.send_line(c.text, fit_check);
            one.send_text("\n");
            two.send_text(c.before);
            two.send_text(c.text, fit_check);
            two.end_line();
            two.send_text("\n");
            EXPECT_EQ(a.bytes, b.bytes) << c.before << "|" << c.text;
            EXPECT_EQ(one.column(), two.column());
        }
    }
}

TEST(PrinterChannel, NeverOpenedIsNeverClosed) {
    RecordingPort port;
    { PrinterChannel ch(port); }
    EXPECT_EQ(port.opens, 0);
    EXPECT_EQ(port.closes, 0);
}

TEST(PrinterChannel, EightiethCharacterBreaksTheLine) {
    RecordingPort port;
    PrinterChannel ch(port);
    // The 80th character already sends CR LF and resets the column, so the end_line below adds a
    // second, empty line.
    ch.send_text(std::string(76, 'x').insert(0, "    "));  // 80 characters
    EXPECT_EQ(ch.column(), 0);
    ch.end_line();
    EXPECT_EQ(port.bytes, std::string(4, ' ') + std::string(76, 'x') + "\r\n\r\n");
}

TEST(PrinterChannel, CarriageReturnGetsOneLineFeed) {
    RecordingPort port;
    PrinterChannel ch(port);
    ch.send_text("a\rb\r\nc\n");
    // A line feed without a carriage return before it passes as it is and gains none.
    EXPECT_EQ(port.bytes, "a\r\nb\r\nc\n");
}

TEST(PrinterChannel, ColumnRules) {
    RecordingPort port;
    PrinterChannel ch(port);
    // Two letters reach column 2, three backspaces stop at 0 rather than going negative, and the
    // tab and \x01 do not move the column.
    ch.send_text("ab\b\b\b\t\x01");
    EXPECT_EQ(ch.column(), 0);
    ch.send_text("abc");
    EXPECT_EQ(ch.column(), 3);
}

TEST(PrinterChannel, TextThatDoesNotFitStartsANewLine) {
    RecordingPort port;
    PrinterChannel ch(port);
    ch.send_text(std::string(70, 'a'));
    // Ten characters would still fit in the rest of the line; the eleventh forces the new line
    // before any of the text is sent.
    ch.send_text("0123456789A");  // 11 > 80 - 70
    EXPECT_EQ(port.bytes, std::string(70, 'a') + "\r\n0123456789A");
    port.bytes.clear();
    // The previous text left column 11, and 11 + 69 = 80 fills the line exactly, hence the CR LF
    // at the end.
    ch.send_text(std::string(69, 'b'), false);  // without the check: broken at 80
    EXPECT_EQ(port.bytes, std::string(69, 'b') + "\r\n");
}

}  // namespace
}  // namespace vc

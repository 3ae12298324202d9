// The 80 x 25 PC colour text screen as a model: cells of character and
// attribute, the cursor, the current colours and the scrolling area, with the
// rules by which written text moves the cursor. It knows nothing of terminals;
// a terminal draws it and tests read it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vc::screen {

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

// Colour numbers of the PC palette that the program uses.
namespace colour {
inline constexpr int black = 0;
inline constexpr int blue = 1;
inline constexpr int white = 7;
}  // namespace colour

inline constexpr std::uint8_t normal_attr = 0x17;     // white on blue
inline constexpr std::uint8_t highlight_attr = 0x70;  // black on white

class Screen;

// What shows the screen to the operator: the terminal. It draws the screen
// whenever the program waits for a key, and at once when asked to.
class Display {
  public:
    virtual ~Display() = default;
    virtual void show(const Screen& screen) = 0;
};

class Screen {
  public:
    static constexpr int rows = 25;
    static constexpr int cols = 80;
    static constexpr int scroll_rows = 24;  // rows 1 .. 24 scroll; row 25 never does

    // Shows the text grid. The model is always in text mode, so nothing changes.
    void select_text_mode() {}
    // Foreground 0 .. 15, background 0 .. 7; anything else is error 5.
    void set_colours(int foreground, int background);
    // Row 1 .. 25, column 1 .. 80; anything else is error 5.
    void place_cursor(int row, int col);
    // Writes the text at the cursor by the writing rules; no line end.
    void write(std::string_view text);
    // Writes the text, then makes a line end.
    void write_line(std::string_view text);
    void line_end();
    // Every cell blank in the current colours, the cursor at row 1, column 1.
    void clear();
    // Sounds the bell; the terminal rings it.
    void bell();
    // Has the display show the screen as it stands, before work during which
    // the program reads no key (printing a report, ending after DONE), so that
    // the operator sees what the program is doing.
    void show_now() const {
        if (display_.to) display_.to->show(*this);
    }
    // The display that shows this screen from now on, or nullptr for none.
    void attach(Display* display) { display_.to = display; }

    const Cell& cell(int row, int col) const { return cells_[index(row, col)]; }
    std::uint8_t char_at(int row, int col) const { return cell(row, col).ch; }
    std::uint8_t attr_at(int row, int col) const { return cell(row, col).attr; }
    int cursor_row() const { return row_; }
    // 81 while the cursor stands past the end of its row.
    int cursor_col() const { return col_; }
    std::uint8_t current_attr() const { return attr_; }
    // The 80 bytes of a row.
    std::string row_text(int row) const;
    // The 25 rows, each followed by a newline.
    std::string to_string() const;

    unsigned long bell_count() const { return bells_; }
    // Grows with every change of a cell or of the bell count, so that a
    // terminal can tell whether there is anything to draw.
    unsigned long long generation() const { return generation_; }

  private:
    static int index(int row, int col) { return (row - 1) * cols + (col - 1); }
    void put(std::uint8_t ch);
    void scroll_up();

    std::array<Cell, rows * cols> cells_{};
    int row_ = 1;
    int col_ = 1;
    std::uint8_t attr_ = 0x07;
    unsigned long bells_ = 0;
    unsigned long long generation_ = 0;
    // A copy of the screen, a snapshot, is shown nowhere.
    struct DisplayLink {
        Display* to = nullptr;
        DisplayLink() = default;
        DisplayLink(const DisplayLink&) {}
        DisplayLink& operator=(const DisplayLink&) { return *this; }
    } display_;
};

}  // namespace vc::screen

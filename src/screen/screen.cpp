/*
 * Keeps a text screen in memory as cells of a character and an attribute, with a cursor counted
 * from 1. Text flows from write through put, which calls line_end at a row's end, which may
 * scroll. generation_ rises when cells are written or the bell rings, not when only the cursor or
 * colours change.
 */
#include "screen/screen.hpp"

#include <algorithm>

#include "core/error.hpp"

namespace vc::screen {

using namespace vc::core;

void Screen::set_colours(int foreground, int background) {
    if (foreground < 0 || foreground > 15 || background < 0 || background > 7) {
        raise(err::illegal_function_call);
    }
    // Background above, foreground in the low four bits: 15 on 1 gives 31.
    attr_ = static_cast<std::uint8_t>(background * 16 + foreground);
}

void Screen::place_cursor(int row, int col) {
    if (row < 1 || row > rows || col < 1 || col > cols) raise(err::illegal_function_call);
    row_ = row;
    col_ = col;
}

void Screen::write(std::string_view text) {
    // A text that would run past column 80 starts on the next row, unless it
    // already starts in column 1.
    const long long last = static_cast<long long>(col_) + static_cast<long long>(text.size()) - 1;
    // Ten characters at column 75 would end at 84, so they start on the next row; at column 71
    // they end at 80 and stay.
    if (last > cols && col_ != 1) line_end();
    for (char c : text) put(static_cast<std::uint8_t>(c));
}

void Screen::write_line(std::string_view text) {
    write(text);
    line_end();
}

void Screen::line_end() {
    // Also taken from a row below the scrolling area, which brings the cursor back up to that
    // area's last row.
    if (row_ >= scroll_rows) {
        scroll_up();
        row_ = scroll_rows;
    } else {
        ++row_;
    }
    col_ = 1;
}

void Screen::clear() {
    cells_.fill(Cell{' ', attr_});
    row_ = 1;
    col_ = 1;
    ++generation_;
}

void Screen::bell() {
    ++bells_;
    ++generation_;
}

std::string Screen::row_text(int row) const {
    std::string text(cols, ' ');
    for (int c = 1; c <= cols; ++c) text[c - 1] = static_cast<char>(char_at(row, c));
    return text;
}

std::string Screen::to_string() const {
    std::string text;
    for (int r = 1; r <= rows; ++r) text += row_text(r) + '\n';
    return text;
}

void Screen::put(std::uint8_t ch) {
    // Past the end of a row, the next character goes to the start of the next.
    if (col_ > cols) line_end();
    cells_[index(row_, col_)] = Cell{ch, attr_};
    // May leave col_ one past the last column; the wrap waits for the next character, so filling a
    // row does not scroll by itself.
    ++col_;
    ++generation_;
}

void Screen::scroll_up() {
    auto first = cells_.begin();
    auto area_end = first + scroll_rows * cols;
    // Rows below scroll_rows are not moved.
    std::copy(first + cols, area_end, first);
    std::fill(area_end - cols, area_end, Cell{' ', attr_});
    ++generation_;
}

}  // namespace vc::screen

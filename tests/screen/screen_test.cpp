#include "screen/screen.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/error.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::screen;
namespace {

// Every row carries its own mark in column 40: 'a' on row 1 .. 'y' on row 25.
Screen marked_screen() {
    Screen s;
    for (int r = 1; r <= Screen::rows; ++r) {
        s.place_cursor(r, 40);
        s.write(std::string(1, static_cast<char>('a' + r - 1)));
    }
    return s;
}

std::string text_of(int length) {
    std::string t;
    for (int i = 0; i < length; ++i) t += static_cast<char>('A' + i % 26);
    return t;
}

struct WriteCase {
    const char* name;
    int row, col;  // where the cursor stands before the text
    int length;    // of the text
    bool line_end;
    int first_row, first_col;  // where the text's first character lands
    int cursor_row, cursor_col;
    bool scrolled;
};

void PrintTo(const WriteCase& w, std::ostream* os) {
    *os << w.name;
}

class WritingRules : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WritingRules, PlacesTextMovesCursorAndScrolls) {
    const WriteCase& w = GetParam();
    Screen s = marked_screen();
    s.set_colours(14, 1);
    s.place_cursor(w.row, w.col);
    const std::string text = text_of(w.length);
    if (w.line_end) {
        s.write_line(text);
    } else {
        s.write(text);
    }

    EXPECT_EQ(s.cursor_row(), w.cursor_row);
    EXPECT_EQ(s.cursor_col(), w.cursor_col);
    int r = w.first_row, c = w.first_col;
    for (char ch : text) {
        if (c > Screen::cols) {
            c = 1;
            ++r;
        }
        ASSERT_EQ(s.char_at(r, c), static_cast<std::uint8_t>(ch)) << "row " << r << " col " << c;
        ASSERT_EQ(s.attr_at(r, c), 0x1E);
        ++c;
    }
    // Row 1 shows row 2's mark once the area has scrolled; row 25 never moves.
    EXPECT_EQ(s.char_at(1, 40), w.scrolled ? 'b' : 'a');
    if (w.row != 25) {
        EXPECT_EQ(s.char_at(25, 40), 'y');
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screen, WritingRules,
    ::testing::Values(
        WriteCase{"FitsUpToColumn80", 5, 70, 11, false, 5, 70, 5, 81, false},
        WriteCase{"DoesNotFitStartsNextRow", 5, 70, 12, false, 6, 1, 6, 13, false},
        WriteCase{"LongTextFromColumn1Wraps", 5, 1, 100, false, 5, 1, 6, 21, false},
        WriteCase{"PastEndThenLineEndGoesDownOnce", 5, 71, 10, true, 5, 71, 6, 1, false},
        WriteCase{"EmptyTextWritesNothing", 5, 80, 0, false, 5, 80, 5, 80, false},
        WriteCase{"LineEndFromRow24Scrolls", 24, 1, 3, true, 23, 1, 24, 1, true},
        WriteCase{"EndingInColumn80OfRow25DoesNotScroll", 25, 71, 10, false, 25, 71, 25, 81, false},
        WriteCase{"LineEndFromRow25ScrollsRows1To24", 25, 1, 5, true, 25, 1, 24, 1, true},
        WriteCase{"WrapFromRow24Scrolls", 24, 1, 85, false, 23, 1, 24, 6, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Screen, WrapPastRow25ScrollsAreaAndLandsOnRow24) {
    Screen s = marked_screen();
    s.place_cursor(25, 80);
    s.write("X");  // fills column 80 of row 25: no scroll yet
    EXPECT_EQ(s.char_at(1, 40), 'a');
    s.write_line("");  // the line end from past the end of row 25
    EXPECT_EQ(s.cursor_row(), 24);
    EXPECT_EQ(s.cursor_col(), 1);
    EXPECT_EQ(s.char_at(1, 40), 'b');
    EXPECT_EQ(s.char_at(23, 40), 'x');
    EXPECT_EQ(s.char_at(24, 40), ' ');
    EXPECT_EQ(s.char_at(25, 40), 'y');
    EXPECT_EQ(s.char_at(25, 80), 'X');
}

TEST(Screen, ScrolledInRowTakesCurrentColours) {
    Screen s;
    s.set_colours(7, 1);
    s.place_cursor(24, 1);
    s.line_end();
    for (int c = 1; c <= Screen::cols; ++c) {
        EXPECT_EQ(s.cell(24, c), (Cell{' ', 0x17}));
        EXPECT_EQ(s.cell(25, c), (Cell{' ', 0x07}));  // row 25 is not scrolled
    }
}

TEST(Screen, TextAlreadyShownKeepsItsColours) {
    Screen s;
    s.set_colours(0, 7);
    s.write("AB");
    s.set_colours(7, 1);
    s.write("C");
    EXPECT_EQ(s.attr_at(1, 1), 0x70);
    EXPECT_EQ(s.attr_at(1, 2), 0x70);
    EXPECT_EQ(s.attr_at(1, 3), 0x17);
}

TEST(Screen, ClearBlanksEveryCellInCurrentColoursAndHomesCursor) {
    Screen s = marked_screen();
    s.set_colours(7, 1);
    s.place_cursor(25, 80);
    s.clear();
    for (int r = 1; r <= Screen::rows; ++r) {
        for (int c = 1; c <= Screen::cols; ++c) ASSERT_EQ(s.cell(r, c), (Cell{' ', 0x17}));
    }
    EXPECT_EQ(s.cursor_row(), 1);
    EXPECT_EQ(s.cursor_col(), 1);
}

TEST(Screen, CursorOutsideTheGridIsError5) {
    const int bad[][2] = {{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-1, -1}};
    for (const auto& p : bad) {
        Screen s;
        s.place_cursor(3, 4);
        try {
            s.place_cursor(p[0], p[1]);
            ADD_FAILURE() << "no error for " << p[0] << "," << p[1];
        } catch (const RunTimeError& e) {
            EXPECT_EQ(e.number(), 5);
        }
        EXPECT_EQ(s.cursor_row(), 3);
        EXPECT_EQ(s.cursor_col(), 4);
    }
    Screen s;
    s.place_cursor(25, 80);
    s.place_cursor(1, 1);
}

TEST(Screen, BytesAreKeptAsBytes) {
    Screen s;
    s.write(std::string("\x00\x07\x0d\x1b\xdb", 5));
    EXPECT_EQ(s.row_text(1).substr(0, 5), std::string("\x00\x07\x0d\x1b\xdb", 5));
    EXPECT_EQ(s.bell_count(), 0u);  // a written code 7 is a glyph, not the bell
    EXPECT_EQ(s.to_string().size(), 25u * 81u);
}

TEST(Screen, GenerationGrowsWithEveryVisibleChange) {
    Screen s;
    auto g = s.generation();
    s.place_cursor(2, 2);
    s.set_colours(7, 1);
    EXPECT_EQ(s.generation(), g);  // nothing drawn yet
    s.write("A");
    EXPECT_GT(s.generation(), g);
    g = s.generation();
    s.bell();
    EXPECT_GT(s.generation(), g);
    EXPECT_EQ(s.bell_count(), 1u);
    g = s.generation();
    s.clear();
    EXPECT_GT(s.generation(), g);
}

}  // namespace
}  // namespace vc

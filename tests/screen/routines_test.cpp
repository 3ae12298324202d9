#include "screen/routines.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/error.hpp"
#include "screen/scripted_keyboard.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::screen;
namespace {

// The cells of row r from column first to last hold the text in the attribute.
void expect_run(const Screen& s, int r, int first, std::string_view text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int c = first + static_cast<int>(i);
        EXPECT_EQ(s.char_at(r, c), static_cast<std::uint8_t>(text[i]))
            << "row " << r << " col " << c;
        EXPECT_EQ(s.attr_at(r, c), attr) << "row " << r << " col " << c;
    }
}

// Expects error n raised in ATOSUB by the named routine.
template <typename F>
void expect_atosub_error(F f, int n, const std::string& operation) {
    try {
        f();
        ADD_FAILURE() << "no error from " << operation;
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number(), n);
        EXPECT_EQ(e.module(), Module::ATOSUB);
        EXPECT_EQ(e.operation(), operation);
    }
}

Screen cleared() {
    Screen s;
    clear_screen(s);
    return s;
}

TEST(ClearScreen, BlanksEverythingWhiteOnBlueBarIncluded) {
    Screen s;
    s.set_colours(0, 7);
    s.write("stuff");
    ScriptedKeyboard keys({"x"});
    wait_any_key(s, keys);
    s.set_colours(0, 7);
    clear_screen(s);
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(s.cell(r, c), (Cell{' ', 0x17}));
    }
    EXPECT_EQ(s.cursor_row(), 1);
    EXPECT_EQ(s.cursor_col(), 1);
    EXPECT_EQ(s.current_attr(), 0x17);
}

TEST(ShowHighlighted, WritesBlackOnWhiteAndRestoresNormalColours) {
    Screen s = cleared();
    s.set_colours(14, 0);  // whatever was in force before
    s.place_cursor(1, 70);
    show_highlighted(s, "abc");
    expect_run(s, 1, 70, "abc", 0x70);
    EXPECT_EQ(s.cursor_col(), 73);
    EXPECT_EQ(s.current_attr(), 0x17);
    // A 13-character text written next in the normal colours does not fit.
    s.write("0123456789012");
    expect_run(s, 2, 1, "0123456789012", 0x17);
    EXPECT_EQ(s.char_at(1, 73), ' ');
}

TEST(ShowHighlighted, TextThatDoesNotFitStartsOnTheNextRow) {
    Screen s = cleared();
    s.place_cursor(5, 70);
    show_highlighted(s, "ABCDEFGHIJKL");
    expect_run(s, 6, 1, "ABCDEFGHIJKL", 0x70);
    expect_run(s, 5, 70, std::string(11, ' '), 0x17);
    EXPECT_EQ(s.cursor_row(), 6);
    EXPECT_EQ(s.cursor_col(), 13);
}

struct CentredCase {
    int length;
    int column;
};

TEST(ShowCentred, ColumnIsRoundedHalfToEven) {
    const CentredCase cases[] = {{0, 40},  {1, 40},  {2, 39},  {3, 38},  {17, 32}, {21, 30},
                                 {27, 26}, {33, 24}, {38, 21}, {45, 18}, {77, 2},  {78, 1}};
    for (const auto& c : cases) {
        Screen s = cleared();
        const std::string text(c.length, 'T');
        show_centred(s, 15, text);
        EXPECT_EQ(s.cursor_row(), 15) << "L=" << c.length;
        EXPECT_EQ(s.cursor_col(), c.column + c.length) << "L=" << c.length;
        expect_run(s, 15, c.column, text, 0x70);
        if (c.column > 1) {
            EXPECT_EQ(s.attr_at(15, c.column - 1), 0x17) << "L=" << c.length;
        }
        if (c.column + c.length <= 80) {
            EXPECT_EQ(s.attr_at(15, c.column + c.length), 0x17) << "L=" << c.length;
        }
    }
}

TEST(ShowCentred, TextsOfTheProgramLandWhereExpected) {
    Screen s = cleared();
    show_centred(s, 15, "DRIVE Q not found");
    expect_run(s, 15, 32, "DRIVE Q not found", 0x70);
    show_centred(s, 1, "  SELECT A SOUNDING  ");
    expect_run(s, 1, 30, "  SELECT A SOUNDING  ", 0x70);
    EXPECT_EQ(s.cursor_col(), 51);
}

TEST(ShowCentred, RowIsRoundedHalfToEven) {
    const float rows[][2] = {{14.5f, 14}, {15.5f, 16}, {0.5f, 0}, {25.4f, 25}, {2.6f, 3}};
    for (const auto& r : rows) {
        Screen s = cleared();
        if (r[1] == 0) {
            expect_atosub_error([&] { show_centred(s, r[0], "x"); }, 5, "show_centred");
            continue;
        }
        show_centred(s, r[0], "x");
        EXPECT_EQ(s.cursor_row(), static_cast<int>(r[1])) << r[0];
    }
}

TEST(ShowCentred, EmptyTextPlacesCursorAndWritesNothing) {
    Screen s = cleared();
    const auto g = s.generation();
    show_centred(s, 7, "");
    EXPECT_EQ(s.cursor_row(), 7);
    EXPECT_EQ(s.cursor_col(), 40);
    EXPECT_EQ(s.generation(), g);
}

TEST(ShowCentred, TooLongTextOrBadRowIsError5InAtosub) {
    Screen s = cleared();
    expect_atosub_error([&] { show_centred(s, 1, std::string(79, 'x')); }, 5, "show_centred");
    expect_atosub_error([&] { show_centred(s, 26, "x"); }, 5, "show_centred");
    expect_atosub_error([&] { show_centred(s, 1e9f, "x"); }, 6, "show_centred");
    EXPECT_EQ(current_module(), Module::Main);  // the scope is left when the error unwinds
}

TEST(ClearRow, BlanksColumns1To79AndKeepsColumn80) {
    for (int row : {1, 16, 24, 25}) {
        Screen s = cleared();
        for (int r = 1; r <= 25; ++r) {
            s.place_cursor(r, 1);
            s.set_colours(0, 7);
            s.write(std::string(80, 'z'));
        }
        s.set_colours(7, 1);
        clear_row(s, static_cast<std::int16_t>(row));
        expect_run(s, row, 1, std::string(79, ' '), 0x17);
        expect_run(s, row, 80, "z", 0x70);
        EXPECT_EQ(s.cursor_row(), row);
        EXPECT_EQ(s.cursor_col(), 80);
        // Nothing scrolled: every other row still full.
        for (int r = 1; r <= 25; ++r) {
            if (r != row) {
                ASSERT_EQ(s.row_text(r), std::string(80, 'z')) << row;
            }
        }
    }
}

TEST(ClearRow, RowOutsideTheScreenIsError5InAtosub) {
    Screen s = cleared();
    expect_atosub_error([&] { clear_row(s, 0); }, 5, "clear_row");
    expect_atosub_error([&] { clear_row(s, 26); }, 5, "clear_row");
}

TEST(WaitAnyKey, DrawsTheBarAndTakesExactlyOneKey) {
    const std::vector<std::string> first_keys[] = {
        {"a"}, {extended_key(scan::up)}, {extended_key(scan::f1)}, {"", "", "\r"}};
    for (const auto& script : first_keys) {
        Screen s = cleared();
        s.place_cursor(25, 79);
        s.set_colours(0, 7);
        s.write("QR");
        s.set_colours(7, 1);
        std::vector<std::string> keys = script;
        keys.push_back("next");
        ScriptedKeyboard kb(keys);
        wait_any_key(s, kb);
        EXPECT_EQ(kb.remaining(), 1u);  // the key after the first is still waiting
        expect_run(s, 25, 1, std::string(25, ' '), 0x17);
        expect_run(s, 25, 26, " Press Any Key to Continue ", 0x70);
        expect_run(s, 25, 53, std::string(26, ' '), 0x17);
        expect_run(s, 25, 79, "QR", 0x70);  // columns 79 and 80 are not touched
        EXPECT_EQ(s.cursor_row(), 25);
        EXPECT_EQ(s.cursor_col(), 53);
        EXPECT_EQ(s.current_attr(), 0x17);
        EXPECT_EQ(s.char_at(1, 1), ' ');  // nothing scrolled
    }
}

TEST(Keyboard, WaitForKeyGivesCode0ForExtendedKeys) {
    ScriptedKeyboard kb({"", "r", extended_key(scan::down), "\x1b"});
    EXPECT_EQ(kb.wait_for_key(), 'r');
    EXPECT_EQ(kb.wait_for_key(), '\0');
    EXPECT_EQ(kb.wait_for_key(), '\x1b');
    EXPECT_THROW(kb.wait_for_key(), KeyScriptExhausted);
}

}  // namespace
}  // namespace vc

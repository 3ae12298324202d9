/*
 * These tests drive the pick menu with scripted keys and compare the resulting screen, highlight,
 * chosen name and unread keys with expected values. Most cases go through run_menu, which prepares
 * a titled screen, plays the keys and returns the state left behind. The helpers position, word_at
 * and highlighted then turn that screen into entry positions and texts that can be compared. The
 * layout formula is restated here instead of being taken from the menu, so a change to the layout
 * has to be made in both places. The last tests call place_cursor directly, including positions
 * that end in a run-time error.
 */
#include "app/interactive/menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.hpp"
#include "screen/routines.hpp"
#include "screen/scripted_keyboard.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::screen;
using namespace vc::app;
namespace {

const std::string up = extended_key(scan::up), down = extended_key(scan::down),
                  left = extended_key(scan::left), right = extended_key(scan::right),
                  home = extended_key(scan::home), end = extended_key(scan::end);
const std::string enter = "\r";

// Entries "N1", "N2", ... so every entry is told apart on the screen.
NameList names(int count) {
    // Entries are numbered from 1, so the text of entry i is "N" followed by i and a test can
    // derive the expected name from the index alone.
    NameList list;
    for (int i = 1; i <= count; ++i) list.set(i, "N" + std::to_string(i));
    return list;
}

// The screen as the callers leave it before the menu: cleared, a title on row 1.
Screen titled_screen() {
    Screen s;
    clear_screen(s);
    show_centred(s, 1, "  SELECT A SOUNDING  ");
    return s;
}

// What a run leaves behind. The name starts as "unset", so a menu that returns without assigning
// it cannot pass for one that chose an entry.
struct MenuRun {
    Screen screen;
    std::string chosen = "unset";
    std::size_t keys_left = 0;
};

// The keys need an Enter to end the menu. Whatever stands after it stays in the keyboard and is
// counted in keys_left.
MenuRun run_menu(const NameList& list, int count, std::vector<std::string> keys) {
    MenuRun run{titled_screen()};
    ScriptedKeyboard kb(std::move(keys));
    pick_from_menu(run.screen, kb, run.chosen, list, count);
    run.keys_left = kb.remaining();
    return run;
}

// Screen position with row and column counted from 1. The defaulted comparison is what lets whole
// vectors of positions be compared in one expectation.
struct Pos {
    int row, col;
    bool operator==(const Pos&) const = default;
};

// Where entry i stands for a list whose columns hold rpc entries each.
Pos position(int i, int rpc) {
    // Entries fill a column downwards before the next one starts, from row 3 and 13 columns apart.
    // Entry 41 with 7 per column gives 40 % 7 = 5 and 40 / 7 = 5, hence row 8, column 66.
    return {3 + (i - 1) % rpc, 1 + 13 * ((i - 1) / rpc)};
}

// The text that starts at the position, up to the first blank.
std::string word_at(const Screen& s, Pos p) {
    std::string w;
    // The column bound is tested first, so nothing past column 80 is read. A blank at the start
    // gives an empty string, which tests use for "no entry here".
    for (int c = p.col; c <= 80 && s.char_at(p.row, c) != ' '; ++c) w += char(s.char_at(p.row, c));
    return w;
}

// The starting positions of all highlighted runs on the menu rows.
std::vector<Pos> highlighted(const Screen& s) {
    std::vector<Pos> found;
    for (int r = 3; r <= 23; ++r) {
        for (int c = 1; c <= 80; ++c) {
            // A run starts where the cell is highlighted and its left neighbour is not. Testing c
            // == 1 first keeps column 0 from being read.
            if (s.attr_at(r, c) == 0x70 && (c == 1 || s.attr_at(r, c - 1) != 0x70)) {
                found.push_back({r, c});
            }
        }
    }
    return found;
}

struct LayoutCase {
    int count, rows_per_column, columns;
    Pos last;
};

TEST(PickMenu, LaysEntriesOutColumnByColumn) {
    // The expected values are written out by hand. At 126 entries, 126 / 6 + 1 would be 22 rows,
    // but the column stops at 21, which ends on row 23.
    const LayoutCase cases[] = {{1, 1, 1, {3, 1}},   {2, 1, 2, {3, 14}},    {5, 1, 5, {3, 53}},
                                {6, 2, 3, {4, 27}},  {7, 2, 4, {3, 40}},    {14, 3, 5, {4, 53}},
                                {41, 7, 6, {8, 66}}, {126, 21, 6, {23, 66}}};
    for (const auto& lc : cases) {
        SCOPED_TRACE("count " + std::to_string(lc.count));
        const MenuRun run = run_menu(names(lc.count), lc.count, {enter});
        // Checks the position helper against the table before the loop below relies on it.
        EXPECT_EQ(position(lc.count, lc.rows_per_column), lc.last);
        EXPECT_EQ((lc.count - 1) / lc.rows_per_column + 1, lc.columns);
        for (int i = 1; i <= lc.count; ++i) {
            const Pos p = position(i, lc.rows_per_column);
            ASSERT_EQ(word_at(run.screen, p), "N" + std::to_string(i));
            ASSERT_EQ(run.screen.attr_at(p.row, p.col), i == 1 ? 0x70 : 0x17);
        }
        // Nothing below the last row of entries, and the title untouched.
        EXPECT_EQ(run.screen.row_text(3 + lc.rows_per_column), std::string(80, ' '));
        EXPECT_EQ(run.screen.row_text(1).substr(29, 21), "  SELECT A SOUNDING  ");
        EXPECT_EQ(run.screen.current_attr(), 0x17);
        EXPECT_EQ(run.chosen, "N1");
    }
}

struct MoveCase {
    const char* what;
    int count;
    std::vector<std::string> keys;  // before the final Enter
    int chosen;
};

TEST(PickMenu, CursorKeysMoveTheHighlight) {
    const std::string esc = "\x1b";
    // Right and left move by one column's worth of entries and are held within the list, while up
    // and down wrap. With 41 entries and 7 per column, end and six ups reach 35; right would give
    // 42 and stops at 41.
    const MoveCase cases[] = {
        {"two: right to 2", 2, {right}, 2},
        {"two: left from 2 to 1", 2, {right, left}, 1},
        {"two: down from 2 wraps to 1", 2, {down, down}, 1},
        {"up on 1 wraps to the last", 14, {up}, 14},
        {"down on the last wraps to 1", 14, {end, down}, 1},
        {"down walks into the next column", 14, {down, down, down}, 4},
        {"up walks back into the column before", 14, {down, down, down, up}, 3},
        {"right on 13 stops at the last", 14, {right, right, right, right, right}, 14},
        {"left on 2 stops at 1", 14, {down, left}, 1},
        {"right keeps the row", 41, {down, down, right, right}, 17},
        {"left keeps the row", 41, {end, left}, 34},
        {"right into a short last column stops at the last",
         41,
         {end, up, up, up, up, up, up, right},
         41},
        {"home", 41, {end, home}, 1},
        {"end", 41, {end}, 41},
        {"single entry: every move stays", 1, {up, down, left, right, home, end}, 1},
        {"meaningless keys change nothing",
         14,
         {esc, extended_key(scan::page_up), extended_key(scan::page_down), extended_key(scan::f1),
          extended_key(68), extended_key(scan::insert), extended_key(scan::del), "a", "5", " ",
          "\b", "", std::string(1, '\0') + "H" + "x"},
         1},
    };
    for (const auto& mc : cases) {
        SCOPED_TRACE(mc.what);
        std::vector<std::string> keys = mc.keys;
        keys.push_back(enter);
        // This extra key must stay unread: exactly one key left shows that the menu stopped
        // reading at Enter.
        keys.push_back("after");
        const MenuRun run = run_menu(names(mc.count), mc.count, keys);
        EXPECT_EQ(run.chosen, "N" + std::to_string(mc.chosen));
        EXPECT_EQ(run.keys_left, 1u);
        const int rpc = std::min(mc.count / 6 + 1, 21);
        EXPECT_EQ(highlighted(run.screen), std::vector<Pos>{position(mc.chosen, rpc)});
    }
}

TEST(PickMenu, IgnoredKeysWriteNothing) {
    const NameList list = names(14);
    const MenuRun plain = run_menu(list, 14, {enter});
    const MenuRun ignored = run_menu(list, 14, {"\x1b", extended_key(scan::f1), "q", "", enter});
    // Equal generations show that the ignored keys caused no write at all, which comparing the
    // text alone could not show.
    EXPECT_EQ(ignored.screen.generation(), plain.screen.generation());
}

TEST(PickMenu, MoveOntoTheSameEntryIsRedrawn) {
    const NameList list = names(1);
    const MenuRun plain = run_menu(list, 1, {enter});
    const MenuRun moved = run_menu(list, 1, {home, up, enter});
    // Home and up both land on the only entry again. The generation must grow although the screen
    // text ends up the same.
    EXPECT_GT(moved.screen.generation(), plain.screen.generation());
    EXPECT_EQ(moved.screen.to_string(), plain.screen.to_string());
}

TEST(PickMenu, EnterIsCode13WhateverTheLength) {
    // Enter is also accepted as a two-character key with a leading zero character.
    const MenuRun run = run_menu(names(5), 5, {down, std::string(1, '\0') + "\r"});
    EXPECT_EQ(run.chosen, "N2");
}

TEST(PickMenu, NoEntriesWritesNoFilesExistAndReadsNoKey) {
    Screen s = titled_screen();
    s.place_cursor(3, 1);
    ScriptedKeyboard kb;
    std::string chosen = "old";
    // The list holds three names but the count is 0, so the count decides. The message appears at
    // the cursor set above, and the old choice is replaced by an empty string.
    pick_from_menu(s, kb, chosen, names(3), 0);
    EXPECT_EQ(chosen, "");
    EXPECT_EQ(kb.reads(), 0u);
    EXPECT_EQ(s.row_text(3).substr(0, 16), " no files exist ");
    EXPECT_EQ(s.attr_at(3, 2), 0x17);
    EXPECT_EQ(s.cursor_row(), 4);
    EXPECT_EQ(s.cursor_col(), 1);
}

TEST(PickMenu, LongNamesShowTwelveCharactersAndReturnWhole) {
    NameList list = names(7);
    list.set(1, "ABCDEFGHIJKLMNOP.LYR");
    list.set(2, "second_long_name");
    // Moving right and back redraws the long first entry both without and with the highlight, so
    // the cut to twelve characters is checked after redrawing too.
    const MenuRun run = run_menu(list, 7, {right, left, enter});
    EXPECT_EQ(run.screen.row_text(3).substr(0, 14), "ABCDEFGHIJKL N");
    EXPECT_EQ(run.screen.row_text(4).substr(0, 13), "second_long_ ");
    EXPECT_EQ(run.chosen, "ABCDEFGHIJKLMNOP.LYR");
}

TEST(PickMenu, ListAndCountAreUnchangedAndEachCallStartsOnEntry1) {
    const NameList list = names(10);
    Screen s = titled_screen();
    std::string chosen;
    ScriptedKeyboard first({down, down, enter});
    pick_from_menu(s, first, chosen, list, 10);
    EXPECT_EQ(chosen, "N3");
    clear_screen(s);
    // The second call must not resume on entry 3, where the first one ended.
    ScriptedKeyboard second({enter});
    pick_from_menu(s, second, chosen, list, 10);
    EXPECT_EQ(chosen, "N1");
    EXPECT_EQ(list.at(3), "N3");
}

// Longer lists than the layout holds: six columns of 21 at a time.
TEST(PickMenu, LongListsScrollSidewaysByColumns) {
    const NameList list = names(200);
    struct Case {
        const char* what;
        std::vector<std::string> keys;
        int chosen;
        int first_shown;  // the entry in row 3, column 1
        Pos at;           // where the chosen entry stands
    };
    // 200 entries need ten columns of 21. End shows columns five to ten, so the first entry shown
    // is 1 + 4 * 21 = 85, and entry 200 stands in row 3 + 199 % 21 = 13.
    const Case cases[] = {
        {"the first six columns as laid out", {}, 1, 1, {3, 1}},
        {"past the last visible column by one",
         std::vector<std::string>(6, right),
         127,
         22,
         {3, 66}},
        {"down from 126 scrolls one column", std::vector<std::string>(126, down), 127, 22, {3, 66}},
        {"end shows the last six columns", {end}, 200, 85, {13, 66}},
        {"up on 1 wraps to the end", {up}, 200, 85, {13, 66}},
        {"back before the first visible column",
         {end, left, left, left, left, left, left},
         74,
         64,
         {13, 1}},
        {"home shows the start again", {end, home}, 1, 1, {3, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> keys = c.keys;
        keys.push_back(enter);
        const MenuRun run = run_menu(list, 200, keys);
        EXPECT_EQ(run.chosen, "N" + std::to_string(c.chosen));
        EXPECT_EQ(word_at(run.screen, {3, 1}), "N" + std::to_string(c.first_shown));
        EXPECT_EQ(highlighted(run.screen), std::vector<Pos>{c.at});
        EXPECT_EQ(word_at(run.screen, c.at), "N" + std::to_string(c.chosen));
        // Six columns of entries in place, nothing beyond the sixth.
        for (int col = 0; col < 6; ++col) {
            for (int r = 0; r < 21; ++r) {
                const int i = c.first_shown + 21 * col + r;
                // After end, the last column has cells for entries up to 210. Those past 200 must
                // be blank, so names left from before the scroll are caught.
                const std::string want = i <= 200 ? "N" + std::to_string(i) : "";
                ASSERT_EQ(word_at(run.screen, {3 + r, 1 + 13 * col}), want) << i;
            }
        }
        // Six columns of 13 fill 78 cells, which leaves columns 79 and 80 blank.
        for (int r = 3; r <= 23; ++r) ASSERT_EQ(run.screen.row_text(r).substr(78), "  ");
    }
}

TEST(PickMenu, UpToTheLayoutScrollingLeavesTheScreenAsLaidOut) {
    const NameList list = names(200);
    const MenuRun start = run_menu(list, 200, {enter});
    const MenuRun back = run_menu(list, 200, {end, home, enter});
    EXPECT_EQ(back.screen.to_string(), start.screen.to_string());
}

TEST(PlaceCursor, PutsTheCursorOnTheEntry) {
    Screen s;
    // The third argument is the row above the first entry: 2 + 1 + 40 % 7 gives row 8.
    place_cursor(s, 41, 2, 7);
    EXPECT_EQ(s.cursor_row(), 8);
    EXPECT_EQ(s.cursor_col(), 66);
    place_cursor(s, 1, 2, 21);
    EXPECT_EQ(s.cursor_row(), 3);
    EXPECT_EQ(s.cursor_col(), 1);
}

TEST(PlaceCursor, PositionOffTheScreenIsError5InDrct) {
    Screen s;
    // Entry 148 of a list with 21 rows per column would stand in column 92.
    const int args[][3] = {{148, 2, 21}, {1, 25, 1}};
    for (const auto& a : args) {
        try {
            place_cursor(s, a[0], a[1], a[2]);
            // Without this, a call that throws nothing would pass, since the checks stand only in
            // the handler.
            ADD_FAILURE() << "no error for entry " << a[0];
        } catch (const RunTimeError& e) {
            EXPECT_EQ(e.number(), 5);
            EXPECT_EQ(e.module(), Module::DRCT);
        }
    }
}

}  // namespace
}  // namespace vc

// The pick menu of the module DRCT: the entries of a NameList in columns on
// the screen, a highlight moved over them with the cursor keys, the entry on
// which Enter is pressed returned. Errors raised while it runs belong to DRCT.
#pragma once

#include <string>

#include "core/name_list.hpp"
#include "screen/keyboard.hpp"
#include "screen/screen.hpp"

namespace vc::app {

// Shows entries 1 .. count, highlight on entry 1, and reads keys until Enter.
// chosen becomes a copy of the entry under the highlight, or the empty text
// (after " no files exist" at the cursor) when there are no entries. Returns
// the number of the chosen entry, 0 when there are none, so that the caller
// can find the host name the entry was made from.
//
// The entries run down columns 13 characters wide, the first at screen
// column 1, each column floor(count / 6) + 1 rows long (at most 21) below
// the menu's top row, so that up to 126 entries fit in six columns. Longer
// lists show six columns at a time and scroll sideways by whole columns when
// the highlight leaves them. A name is shown by its first 12 characters;
// chosen gets all of it.
int pick_from_menu(screen::Screen& screen, screen::Keyboard& keyboard, std::string& chosen,
                   const core::NameList& entries, int count);

// Moves the cursor to the first character position of entry i.
void place_cursor(screen::Screen& screen, int i, int top_row, int rows_per_column);

}  // namespace vc::app

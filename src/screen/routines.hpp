// The five screen routines of the module ATOSUB. Errors raised while one of
// them runs belong to ATOSUB.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/keyboard.hpp"
#include "screen/screen.hpp"

namespace vc::screen {

// Text mode, white on blue, the whole screen blank, the cursor at row 1, column 1.
void clear_screen(Screen& screen);

// The text at the cursor, black on white; the normal colours afterwards.
void show_highlighted(Screen& screen, std::string_view text);

// The text highlighted, centred on the row. Row and column are rounded to the
// nearest integer, halves to the even one; a text of 79 characters or more
// gives column 0 or less, which is error 5.
void show_centred(Screen& screen, float row, std::string_view text);

// Columns 1 to 79 of the row blank in the current colours; column 80 kept.
void clear_row(Screen& screen, std::int16_t row);

// The press-any-key bar on row 25, then waits for a key and throws it away.
void wait_any_key(Screen& screen, Keyboard& keyboard);

}  // namespace vc::screen

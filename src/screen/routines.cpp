/*
 * Composes the program's standard screen actions from the cursor, colour and write calls of
 * Screen. wait_any_key draws through show_centred, and that through show_highlighted, so all three
 * leave white on blue set, while clear_row takes the colours it finds.
 */
#include "screen/routines.hpp"

#include <cfenv>
#include <cmath>
#include <string>

#include "core/error.hpp"

namespace vc::screen {

using namespace vc::core;

namespace {

// A real converted to a 16-bit integer: nearest, halves to even; beyond the
// range of the integer the conversion overflows.
int to_int16(long double value) {
    const long double rounded = std::nearbyint(value);  // the default mode rounds halves to even
    // Written as a negated range test so that NaN, which fails both comparisons, overflows too.
    // The test follows the rounding: 32767.4 passes as 32767, 32767.5 becomes 32768 and is
    // refused.
    if (!(rounded >= -32768.0L && rounded <= 32767.0L)) raise(err::overflow);
    return static_cast<int>(rounded);
}

}  // namespace

void clear_screen(Screen& screen) {
    ModuleScope guard(Module::ATOSUB, "clear_screen");
    screen.select_text_mode();
    screen.set_colours(colour::white, colour::blue);
    screen.clear();
}

void show_highlighted(Screen& screen, std::string_view text) {
    ModuleScope guard(Module::ATOSUB, "show_highlighted");
    screen.set_colours(colour::black, colour::white);
    screen.write(text);
    screen.set_colours(colour::white, colour::blue);
}

void show_centred(Screen& screen, float row, std::string_view text) {
    ModuleScope guard(Module::ATOSUB, "show_centred");
    const long double length = static_cast<long double>(text.size());
    // For the 27 characters of the press-any-key text this is 26.5, which rounds to the even
    // column 26.
    const int col = to_int16((80.0L - length) / 2.0L);
    screen.place_cursor(to_int16(static_cast<long double>(row)), col);
    show_highlighted(screen, text);
}

void clear_row(Screen& screen, std::int16_t row) {
    ModuleScope guard(Module::ATOSUB, "clear_row");
    screen.place_cursor(row, 1);
    screen.write(std::string(79, ' '));
}

void wait_any_key(Screen& screen, Keyboard& keyboard) {
    ModuleScope guard(Module::ATOSUB, "wait_any_key");
    screen.place_cursor(25, 1);
    screen.write(std::string(78, ' '));
    show_centred(screen, 25, " Press Any Key to Continue ");
    keyboard.next_key();
}

}  // namespace vc::screen

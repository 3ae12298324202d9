// The drive and data-directory selection and the sounding selection.
#pragma once

#include <string>

#include "app/interactive/error_trap.hpp"
#include "app/interactive/run_state.hpp"
#include "core/name_list.hpp"
#include "host/drives.hpp"
#include "screen/keyboard.hpp"
#include "screen/screen.hpp"

namespace vc::app {

// What the selection screens work with.
struct Selection {
    screen::Screen& screen;
    screen::Keyboard& keyboard;
    const host::Drives& drives;
    ErrorTrap& trap;
};

// One key: an upper-case letter A to Z, Escape or Enter; every other key
// beeps and is refused (ATOSUB).
std::string read_drive_letter(screen::Screen& screen, screen::Keyboard& keyboard);

// Asks for the drive letter, enters the drive's root, and lets the operator
// pick the data directory, remembering the host name it was listed from. The
// directory list lives across calls.
void select_drive(Selection& ui, RunState& state, core::NameList& directory_list);

// Builds the sounding list when first_time_flag is -1, from the directory
// entry the data directory was listed from, then shows the menu; the chosen
// entry comes back with the host name it was listed from.
void select_sounding(Selection& ui, RunState& state);

// Sorts entries 1 .. n into ascending byte order: a two-ended selection sort.
// Each name moves with its host name.
void sort_names(core::NameList& entries, int n);

}  // namespace vc::app

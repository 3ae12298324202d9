#include "app/interactive/selection.hpp"

#include "app/interactive/menu.hpp"
#include "core/text.hpp"
#include "host/directory_search.hpp"
#include "screen/routines.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::screen;
using namespace vc::host;

namespace {

bool greater(const std::string& a, const std::string& b) {
    return name_less(b, a);
}

}  // namespace

std::string read_drive_letter(Screen& screen, Keyboard& keyboard) {
    ModuleScope scope(Module::ATOSUB, "read_drive_letter");
    for (;;) {
        std::string key = keyboard.next_key();
        if (key == "\x1b" || key == "\r") return key;
        key = ascii_upper(key);
        if (!greater("A", key) && !greater(key, "Z")) return key;
        screen.bell();
    }
}

void select_drive(Selection& ui, RunState& state, NameList& directory_list) {
    ModuleScope scope(Module::Main, "select_drive");
    Screen& screen = ui.screen;
    for (;;) {
        clear_screen(screen);
        screen.place_cursor(10, 10);
        screen.write("type letter of DISK DRIVE ");
        show_highlighted(screen, " (A,B,C...etc) ");
        screen.write(" ");
        state.drive_letter = read_drive_letter(screen, ui.keyboard);
        screen.write(state.drive_letter);
        screen.line_end();

        ui.trap.covered([&] { ui.drives.enter_root(state.drive_letter); });
        if (state.drive_error_flag > 0) {
            screen.bell();
            show_centred(screen, 15, "DRIVE " + state.drive_letter + " not found");
            wait_any_key(screen, ui.keyboard);
            state.drive_error_flag = -1;
            continue;
        }

        clear_screen(screen);
        show_centred(screen, 1, "  SELECT THE DATA SUB-DIRECTORY  ");
        int count = 0;
        find_entries(ui.drives, directory_list, count, state.drive_letter + ":\\*.*", 0);
        directory_list.set(++count, "CHANGE DRIVE");
        const int chosen =
            pick_from_menu(screen, ui.keyboard, state.data_directory, directory_list, count);
        if (state.data_directory == "CHANGE DRIVE") continue;
        state.data_directory = clean_name(state.data_directory);
        state.data_directory_host_name = directory_list.host_name(chosen);
        return;
    }
}

void select_sounding(Selection& ui, RunState& state) {
    ModuleScope scope(Module::Main, "select_sounding");
    if (state.first_time_flag == -1) {
        std::string directory = state.data_directory;
        directory.erase(directory.find_last_not_of(' ') + 1);
        find_entries(ui.drives, state.sounding_list, state.sounding_count,
                     state.drive_letter + ":\\" + directory + "\\*.lyr", 1,
                     {state.data_directory_host_name});
        sort_names(state.sounding_list, state.sounding_count);
        state.sounding_list.set(++state.sounding_count, "CHANGE DRIVE");
        state.sounding_list.set(++state.sounding_count, "DONE");
    }
    clear_screen(ui.screen);
    show_centred(ui.screen, 1, "  SELECT A SOUNDING  ");
    const int chosen = pick_from_menu(ui.screen, ui.keyboard, state.chosen_entry,
                                      state.sounding_list, state.sounding_count);
    state.chosen_host_name = state.sounding_list.host_name(chosen);
}

void sort_names(NameList& e, int n) {
    ModuleScope scope(Module::Main, "sort_names");
    int lo = 2, hi = n - 1;
    while (hi >= n / 2) {
        if (greater(e.at(lo - 1), e.at(hi + 1))) e.swap_entries(lo - 1, hi + 1);
        for (int j = lo, last = hi; j <= last; ++j) {
            if (greater(e.at(j), e.at(hi + 1))) {
                e.swap_entries(j, hi + 1);
            } else if (greater(e.at(lo - 1), e.at(j))) {
                e.swap_entries(j, lo - 1);
            }
        }
        ++lo;
        --hi;
    }
}

}  // namespace vc::app

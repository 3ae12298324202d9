// A pick menu of 40 entries on the real terminal, for the end-to-end tests.
// Prints the chosen entry after the terminal is given back; with "keep" the
// last screen is left readable instead.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/interactive/menu.hpp"
#include "core/cp437.hpp"
#include "host/terminal.hpp"
#include "screen/routines.hpp"

int main(int argc, char** argv) {
    const bool keep = argc > 1 && std::strcmp(argv[1], "keep") == 0;
    vc::screen::Screen screen;
    vc::core::NameList list;
    for (int i = 1; i <= 39; ++i) {
        list.set(i, "SITE" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".LYR");
    }
    list.set(40, "\x01\x82\xdb\x1b.LYR");  // glyphs of the PC character set
    try {
        vc::host::Terminal terminal(screen);
        vc::screen::clear_screen(screen);
        vc::screen::show_centred(screen, 1, "  SELECT A SOUNDING  ");
        std::string chosen;
        vc::app::pick_from_menu(screen, terminal, chosen, list, 40);
        terminal.end_session(keep);
        std::string shown;
        for (char c : chosen)
            vc::core::append_utf8(shown, vc::core::cp437_glyph(static_cast<std::uint8_t>(c)));
        std::printf("chosen: %s\n", shown.c_str());
        return 0;
    } catch (const vc::host::TerminalClosed&) {
        std::printf("terminal closed\n");
        return 3;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "menu_demo: %s\n", e.what());
        return 2;
    }
}

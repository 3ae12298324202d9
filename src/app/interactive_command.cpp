#include "app/interactive_command.hpp"

#include <cstdio>
#include <memory>
#include <string>

#include "app/run_program.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "host/drives.hpp"
#include "host/file_table.hpp"
#include "host/printer_ports.hpp"
#include "host/terminal.hpp"

namespace vc {

int run_interactive(const CommandLine& line) {
    Drives drives;
    for (const DriveMapping& m : line.drives) drives.map(m.letter, m.directory);
    FileTable files(drives);
    std::unique_ptr<PrinterPort> printer = make_printer_port(line.printer);
    Screen screen;
    ProgramEnd end{};
    try {
        Terminal terminal(screen);
        ProgramHost host{screen, terminal, drives, files, *printer};
        end = run_program(host);
        terminal.end_session(end.keep_screen);
    } catch (const TerminalUnavailable& e) {
        std::fprintf(stderr, "vescontour: %s\n", shown_name(e.what()).c_str());
        return 2;
    } catch (const TerminalClosed& e) {
        std::fprintf(stderr, "vescontour: %s; ending the run\n", shown_name(e.what()).c_str());
        return 1;
    }
    if (end.printer_error != 0) {
        std::fprintf(stderr, "vescontour: printer %s: %s (error %d)\n",
                     shown_name(line.printer).c_str(),
                     std::string(error_text(end.printer_error)).c_str(), end.printer_error);
        if (end.status == 0) end.status = end.printer_error;
    }
    return end.status;
}

}  // namespace vc

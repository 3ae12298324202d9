#include "app/interactive/command.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/interactive/run_loop.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "host/drives.hpp"
#include "host/file_table.hpp"
#include "host/printer_ports.hpp"
#include "host/terminal.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::screen;
using namespace vc::host;

namespace {

// The line that names the error which ended the program, as report names a
// file that fails: the DOS name chosen and the host file it stands for; or
// the printer, as its other failures are named.
void say_what_ended(const ProgramEnd& end, const std::string& printer_name) {
    std::string file;
    if (end.at_printer) {
        file = "printer " + printer_name + ": ";
    } else if (!end.file.empty()) {
        file = shown_name(end.file);
        if (!end.host_file.empty()) {
            std::error_code ec;
            const std::filesystem::path host = std::filesystem::absolute(end.host_file, ec);
            file += " (" + shown_name(ec ? end.host_file : host.string()) + ")";
        }
        file += ": ";
    }
    std::fprintf(stderr, "vescontour: %s%s (error %d)\n", file.c_str(),
                 std::string(error_text(end.status)).c_str(), end.status);
}

}  // namespace

int run_interactive(const InteractiveOptions& options) {
    Drives drives;
    for (const DriveMapping& m : options.drives) drives.map(m.letter, m.directory);
    FileTable files(drives);
    const std::string printer_name = shown_name(options.printer);
    // A destination that cannot print is refused before the first screen.
    const std::string refused = check_printer_destination(options.printer, options.printer_timeout);
    if (!refused.empty()) {
        std::fprintf(stderr, "vescontour: printer %s: %s\n", printer_name.c_str(),
                     shown_text(refused).c_str());
        return 2;
    }
    std::unique_ptr<HostPrinterPort> printer =
        make_printer_port(options.printer, options.printer_timeout);
    Screen screen;
    ProgramEnd end{};
    try {
        Terminal terminal(screen);
        ProgramHost host{screen, terminal, drives, files, *printer};
        end = run_program(host);
        terminal.end_session(end.keep_screen);
    } catch (const TerminalUnavailable& e) {
        std::fprintf(stderr, "vescontour: %s\n", shown_text(e.what()).c_str());
        return 2;
    } catch (const TerminalClosed& e) {
        std::fprintf(stderr, "vescontour: %s; ending the run\n", shown_text(e.what()).c_str());
        return 1;
    }
    // The printer's failure, with what the spooler said and where the run's
    // bytes were saved; the error trap showed only the number.
    const PrinterFailure& failure = printer->failure();
    const int number = end.printer_error != 0 ? end.printer_error : failure.number;
    if (end.status != 0 && end.status != number) say_what_ended(end, printer_name);
    if (number != 0) {
        const std::string said = failure.message.empty() ? "" : ": " + failure.message;
        std::fprintf(stderr, "vescontour: printer %s: %s (error %d)%s\n", printer_name.c_str(),
                     std::string(error_text(number)).c_str(), number, shown_text(said).c_str());
        if (end.status == 0) end.status = number;
    }
    if (!failure.saved_file.empty()) {
        std::fprintf(stderr, "vescontour: the %zu bytes printed in this run are saved in %s\n",
                     failure.saved_bytes, shown_name(failure.saved_file).c_str());
    } else if (!failure.save_error.empty()) {
        std::fprintf(stderr, "vescontour: the %zu bytes printed in this run are lost: %s\n",
                     failure.saved_bytes, shown_text(failure.save_error).c_str());
    }
    return end.status;
}

}  // namespace vc::app

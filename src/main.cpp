// vescontour: the interactive program, or the batch report.
#include <cstdio>
#include <string>
#include <vector>

#include "app/batch.hpp"
#include "app/cli.hpp"
#include "app/run_program.hpp"
#include "core/error.hpp"
#include "host/drives.hpp"
#include "host/file_table.hpp"
#include "host/printer_ports.hpp"
#include "host/terminal.hpp"

namespace {

int interactive(const vc::CommandLine& line) {
    vc::Drives drives;
    for (const vc::DriveMapping& m : line.drives) drives.map(m.letter, m.directory);
    vc::FileTable files(drives);
    // A destination that cannot print is refused before the first screen.
    const std::string refused = vc::check_printer_destination(line.printer, line.printer_timeout);
    if (!refused.empty()) {
        std::fprintf(stderr, "vescontour: printer %s: %s\n", line.printer.c_str(), refused.c_str());
        return 2;
    }
    std::unique_ptr<vc::HostPrinterPort> printer =
        vc::make_printer_port(line.printer, line.printer_timeout);
    vc::Screen screen;
    vc::ProgramEnd end{};
    try {
        vc::Terminal terminal(screen);
        vc::ProgramHost host{screen, terminal, drives, files, *printer};
        end = vc::run_program(host);
        terminal.end_session(end.keep_screen);
    } catch (const vc::TerminalUnavailable& e) {
        std::fprintf(stderr, "vescontour: %s\n", e.what());
        return 2;
    } catch (const vc::TerminalClosed& e) {
        std::fprintf(stderr, "vescontour: %s; ending the run\n", e.what());
        return 1;
    }
    // The printer's failure, with what the spooler said and where the run's
    // bytes were saved; the error trap showed only the number.
    const vc::PrinterFailure& failure = printer->failure();
    const int number = end.printer_error != 0 ? end.printer_error : failure.number;
    if (number != 0) {
        std::string said = failure.message.empty() ? "" : ": " + failure.message;
        std::fprintf(stderr, "vescontour: printer %s: %s (error %d)%s\n", line.printer.c_str(),
                     std::string(vc::error_text(number)).c_str(), number, said.c_str());
        if (end.status == 0) end.status = number;
    }
    if (!failure.saved_file.empty()) {
        std::fprintf(stderr, "vescontour: the %zu bytes printed in this run are saved in %s\n",
                     failure.saved_bytes, failure.saved_file.c_str());
    } else if (!failure.save_error.empty()) {
        std::fprintf(stderr, "vescontour: the %zu bytes printed in this run are lost: %s\n",
                     failure.saved_bytes, failure.save_error.c_str());
    }
    return end.status;
}

int run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    vc::ParseResult parsed = vc::parse_command_line(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "vescontour: %s\nTry 'vescontour --help' for more information.\n",
                     parsed.error.c_str());
        return 2;
    }
    switch (parsed.line.command) {
        case vc::CommandLine::Command::Help:
            std::fputs(vc::help_text().c_str(), stdout);
            return 0;
        case vc::CommandLine::Command::Version:
            std::printf("vescontour %s\n", VESCONTOUR_VERSION);
            return 0;
        case vc::CommandLine::Command::Report:
            return vc::run_report(parsed.line.files, stdout, stderr);
        case vc::CommandLine::Command::Interactive:
            break;
    }
    return interactive(parsed.line);
}

}  // namespace

int main(int argc, char** argv) {
    // Caught here, so that unwinding gives the terminal back on the way out.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("vescontour: out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vescontour: %s\n", e.what());
    }
    return 1;
}

#include "app/interactive/run_loop.hpp"

#include "app/interactive/error_trap.hpp"
#include "app/interactive/selection.hpp"
#include "core/report.hpp"
#include "core/sounding.hpp"
#include "screen/routines.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::screen;
using namespace vc::host;

namespace {

// The sounding on its way from its file to its report, for the message that
// names it when an error ends the program there.
struct FileInProgress {
    std::string dos_path;
    ListedNames listed;
    bool printing = false;  // its report is on its way to the printer
};

void print_report(Screen& screen, PrinterChannel& printer, const Sounding& s) {
    ModuleScope scope(Module::Main, "print_report");
    clear_screen(screen);
    screen.show_now();  // blank while the printer takes the report
    // The report's first byte holds the printer, its end (or its failure)
    // lets another run that prints to it have it.
    struct ReportEnd {
        PrinterChannel& printer;
        ~ReportEnd() { printer.end_report(); }
    } end{printer};
    write_report(printer, s.model.title, s.model.unit, s.picks, s.profile);
}

// The loop from the drive selection on; returns after DONE.
void main_loop(ProgramHost& host, RunState& state, ErrorTrap& trap, PrinterChannel& printer,
               const ContourLevels& levels, Sounding& s, FileInProgress& in_progress) {
    Selection ui{host.screen, host.keyboard, host.drives, trap};
    NameList directory_list;
    const GroupRunner covered_group = [&](const std::function<void()>& group) {
        trap.covered(group);
    };
    for (;;) {
        try {
            in_progress = {};
            trap.covered([&] { select_drive(ui, state, directory_list); });
            state.first_time_flag = -1;
            for (;;) {
                in_progress = {};
                trap.covered([&] { select_sounding(ui, state); });
                state.first_time_flag = 0;
                if (state.chosen_entry == "DONE") {
                    clear_screen(host.screen);
                    // What a terminal without an alternate screen keeps.
                    host.screen.show_now();
                    return;
                }
                if (state.chosen_entry == "CHANGE DRIVE") break;
                state.file_number = host.files.lowest_free();
                const std::string path =
                    state.drive_letter + ":\\" + state.data_directory + "\\" + state.chosen_entry;
                // The directory and the name stand for the entries they were listed from.
                const ListedNames listed{state.data_directory_host_name, state.chosen_host_name};
                in_progress = {path, listed};
                trap.covered([&] { host.files.open(state.file_number, path, listed); });
                read_layer_model(host.files, state.file_number, s.model, covered_group);
                trap.covered([&] { build_profile(s.model, s.profile); });
                trap.covered([&] { pick_contours(s.profile, levels, s.picks); });
                in_progress = {{}, {}, true};  // a failure now is the printer's
                trap.covered([&] { print_report(host.screen, printer, s); });
            }
        } catch (const SelectAnotherDrive&) {
            // Back to the drive selection; files opened so far stay open.
        }
    }
}

}  // namespace

ProgramEnd run_program(ProgramHost& host) {
    RunState state;
    ErrorTrap trap(host.screen, host.keyboard, state);
    PrinterChannel printer(host.printer);
    ProgramEnd end{0, false, 0, {}, {}, false};
    FileInProgress in_progress;
    try {
        try {
            clear_screen(host.screen);
            ContourLevels levels;
            load_contour_levels(levels);
            Sounding s;
            main_loop(host, state, trap, printer, levels, s, in_progress);
        } catch (const RunTimeError& e) {
            // Raised outside every covered step: in another module.
            trap.diagnostic(e);
        }
    } catch (const ProgramEnded& ended) {
        end = {ended.status, true, 0, in_progress.dos_path, {}, in_progress.printing};
        if (!end.file.empty()) {
            const HostPath p = resolve_dos_path(host.drives, end.file, in_progress.listed);
            if (p.error == 0) end.host_file = p.path;
        }
    } catch (...) {
        host.files.close_all();
        // What cut the run short is what the caller hears of; a printer that
        // fails to close keeps its failure for the caller to ask about.
        try {
            printer.close();
        } catch (const RunTimeError&) {
        }
        throw;
    }
    host.files.close_all();
    try {
        // A spooler learns of a refused job only when it ends.
        printer.close();
    } catch (const RunTimeError& e) {
        end.printer_error = e.number();
    }
    return end;
}

}  // namespace vc::app

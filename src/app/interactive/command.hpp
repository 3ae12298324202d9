// `vescontour` without a command: the interactive program on the terminal.
#pragma once

#include <string>
#include <vector>

namespace vc::app {

struct DriveMapping {
    char letter;  // 'A' .. 'Z'
    std::string directory;
};

// The options of the interactive program.
struct InteractiveOptions {
    std::vector<DriveMapping> drives;  // in the order given; a later one for a letter wins
    std::string printer = "lpt1.txt";
    double printer_timeout = 30.0;  // seconds a printed byte may wait before error 24
};

// Runs the program with the drives and the printer of options.
// Returns the exit status: 0 after DONE, else the number of the error that
// ended the run; 2 when the terminal cannot be used, 1 when it went away.
int run_interactive(const InteractiveOptions& options);

}  // namespace vc::app

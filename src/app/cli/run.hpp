// The program's command line, read and carried out.
#pragma once

namespace vc::app {

// Parses argv, then prints the usage error, the help or the version, or runs
// the command (the interactive program when none is given). Returns the exit
// status: 2 for a usage error, else the command's.
int run_command_line(int argc, char** argv);

}  // namespace vc::app

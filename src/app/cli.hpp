// The command line: the interactive program, or the batch report.
#pragma once

#include <string>
#include <vector>

namespace vc {

struct DriveMapping {
    char letter;  // 'A' .. 'Z'
    std::string directory;
};

struct CommandLine {
    enum class Command { Interactive, Report, Help, Version };
    Command command = Command::Interactive;
    std::vector<DriveMapping> drives;  // in the order given; a later one for a letter wins
    std::string printer = "lpt1.txt";
    double printer_timeout = 30.0;   // seconds a printed byte may wait before error 24
    std::vector<std::string> files;  // for report
};

// The parsed command line, or a one-line message naming what is wrong.
struct ParseResult {
    CommandLine line;
    std::string error;  // empty when the command line is good
};

ParseResult parse_command_line(const std::vector<std::string>& args);

std::string help_text();

}  // namespace vc

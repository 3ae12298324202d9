// The command line: the interactive program, or one of the batch commands.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/commands/curve.hpp"
#include "app/commands/invert.hpp"
#include "app/commands/invert_line.hpp"
#include "app/commands/picks.hpp"
#include "app/commands/plot.hpp"
#include "app/commands/section.hpp"
#include "app/interactive/command.hpp"

namespace vc::app {

// The command line: the command, the interactive program's options (used
// when there is none) and the options of each command.
struct CommandLine : InteractiveOptions {
    enum class Command {
        Interactive,
        Report,
        Picks,
        Check,
        Plot,
        Section,
        Curve,
        Invert,
        Help,
        Version
    };
    Command command = Command::Interactive;

    std::vector<std::string> files;  // report, picks, check
    PicksFormat picks_format = PicksFormat::Csv;
    PlotOptions plot;
    PlotCurveOptions plot_curve;
    std::string plot_ranges;  // plot --ranges
    SectionOptions section;
    InvertOptions invert;
    InvertLineOptions invert_line;  // invert --line
    CurveOptions curve;
};

// The parsed command line, or a one-line message naming what is wrong.
struct ParseResult {
    CommandLine line;
    std::optional<std::string> error;  // what is wrong with the command line, if anything
    std::string help;   // for Command::Help: the help of the program or of its command
    std::string usage;  // the program or command whose --help the error points to
};

ParseResult parse_command_line(const std::vector<std::string>& args);

}  // namespace vc::app

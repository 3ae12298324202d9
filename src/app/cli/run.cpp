#include "app/cli/run.hpp"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/cli/parser.hpp"
#include "app/commands/check.hpp"
#include "app/commands/curve.hpp"
#include "app/commands/invert.hpp"
#include "app/commands/invert_line.hpp"
#include "app/commands/picks.hpp"
#include "app/commands/plot.hpp"
#include "app/commands/report.hpp"
#include "app/commands/section.hpp"
#include "app/commands/stdout_sink.hpp"
#include "app/commands/usage_error.hpp"
#include "app/interactive/command.hpp"

namespace vc::app {

using namespace vc::draw;

namespace {

// The help or the version, and whether it reached standard output.
int show(const std::string& text) {
    StdoutSink out(stdout);
    out.write(text);
    if (const int e = out.flush(); e != 0) {
        std::fprintf(stderr, "vescontour: cannot write to standard output: %s\n", std::strerror(e));
        return 1;
    }
    return 0;
}

int run_invert_command(const CommandLine& line) {
    if (!line.invert_line.line.empty()) {
        return run_invert_line(line.invert, line.invert_line, stderr);
    }
    return run_invert(line.invert, stderr);
}

}  // namespace

int run_command_line(int argc, char** argv) {
    const ParseResult parsed = parse_command_line({argv + 1, argv + argc});
    const CommandLine& line = parsed.line;
    if (parsed.error) {
        std::fputs(usage_error_text(parsed.usage, *parsed.error).c_str(), stderr);
        return 2;
    }
    using Command = CommandLine::Command;
    switch (line.command) {
        case Command::Help:
            return show(parsed.help);
        case Command::Version:
            return show(std::string("vescontour ") + VESCONTOUR_VERSION + "\n");
        case Command::Report:
            return run_report(line.files, stdout, stderr);
        case Command::Picks:
            return run_picks(line.files, line.picks_format, stdout, stderr);
        case Command::Check:
            return run_check(line.files, stdout, stderr);
        case Command::Plot:
            return run_plot(line.plot, stderr, line.plot_curve, line.plot_ranges);
        case Command::Section:
            return run_section(line.section, stderr);
        case Command::Invert:
            return run_invert_command(line);
        case Command::Curve:
            return run_curve(line.curve, stdout, stderr);
        case Command::Interactive:
            break;
    }
    return run_interactive(line);
}

}  // namespace vc::app

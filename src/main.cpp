// vescontour: the interactive program, or the batch report.
#include <cstdio>
#include <string>
#include <vector>

#include "app/batch.hpp"
#include "app/cli.hpp"

int main(int argc, char** argv) {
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
        default:
            std::fputs("vescontour: not built yet\n", stderr);
            return 2;
    }
}

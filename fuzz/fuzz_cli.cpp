// Arbitrary argument vectors through the command line's parser, which decides
// everything before a file is opened: the command, its operands and options,
// or the usage error. The input is the arguments, each ended by a NUL byte
// (the last one by the end of the input).
//
// Findings besides a crash, undefined behaviour or a leak: an exception; a
// good command line that breaks what the commands rely on (an operand that is
// not one of the arguments, a drive letter out of A to Z, an empty printer, a
// timeout out of range, a batch command without files); a usage error that is
// not the two lines the program prints; help wider than 80 columns.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/parser.hpp"
#include "app/commands/usage_error.hpp"

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;
using namespace vc::io;
using namespace vc::draw;
using namespace vc::app;

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_cli: %s\n", what);
        std::abort();
    }
}

// The file operands came from the arguments as they were given.
void check_operands(const std::vector<std::string>& args, const std::vector<std::string>& files) {
    for (const std::string& f : files) {
        check(std::find(args.begin(), args.end(), f) != args.end(),
              "an operand that is none of the arguments");
    }
}

// Each line of a text within 80 columns (help is ASCII).
bool narrow(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (end - at > 80) return false;
        at = end + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = std::min(bytes.find('\0', at), bytes.size());
        args.emplace_back(bytes.substr(at, end - at));
        at = end + 1;
    }

    const vc::app::ParseResult r = vc::app::parse_command_line(args);
    check(r.usage == "vescontour" || r.usage.starts_with("vescontour "), "usage of nothing");

    if (r.error) {
        const std::string text = vc::app::usage_error_text(r.usage, *r.error);
        check(std::count(text.begin(), text.end(), '\n') == 2 && text.ends_with("\n"),
              "a usage error that is not two lines");
        check(text.starts_with("vescontour: "), "a usage error without the program's name");
        check(std::none_of(text.begin(), text.end(),
                           [](char c) {
                               const auto u = static_cast<unsigned char>(c);
                               return (u < 0x20 && c != '\n') || u == 0x7f;
                           }),
              "a control character in a usage error");
        return 0;
    }

    const vc::app::CommandLine& line = r.line;
    using C = vc::app::CommandLine::Command;
    if (line.command == C::Help) {
        check(!r.help.empty() && narrow(r.help), "help empty or wider than 80 columns");
        return 0;
    }
    if (line.command == C::Version) return 0;  // answered before the rest is looked at
    for (const vc::app::DriveMapping& d : line.drives) {
        check(d.letter >= 'A' && d.letter <= 'Z' && !d.directory.empty(), "a drive of nothing");
    }
    check(!line.printer.empty() && line.printer != "lp:", "a printer that names nothing");
    check(std::isfinite(line.printer_timeout) && line.printer_timeout > 0 &&
              line.printer_timeout <= 86400,
          "a printer timeout out of range");
    check_operands(args, line.files);
    check_operands(args, line.section.files);
    switch (line.command) {
        case C::Report:
        case C::Picks:
        case C::Check:
            check(!line.files.empty(), "a batch command without files");
            break;
        case C::Plot:
            check_operands(args, {line.plot.file});
            break;
        case C::Section:
            check(line.section.files.empty() != line.section.line.empty(),
                  "a section of both files and a line, or of neither");
            break;
        default:
            break;
    }
    return 0;
}

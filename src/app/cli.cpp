#include "app/cli.hpp"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/text.hpp"

namespace vc {

namespace {

// "X=DIR" with X a letter A..Z (either case) and DIR not empty.
std::string parse_drive(const std::string& value, DriveMapping& out) {
    if (value.size() < 2 || value[1] != '=') {
        return "--drive wants LETTER=DIRECTORY, as in --drive C=/data/soundings, not '" + value +
               "'";
    }
    const char letter = ascii_upper(value[0]);
    if (letter < 'A' || letter > 'Z') {
        return "--drive: the drive letter must be one of A to Z, not '" + value.substr(0, 1) + "'";
    }
    if (value.size() == 2) return "--drive " + value + ": the directory is empty";
    out = {letter, value.substr(2)};
    return {};
}

// The value of an option given as "--name=VALUE" or "--name VALUE"; nothing
// when the argument is another one.
std::optional<std::string> option_value(const std::vector<std::string>& args, std::size_t& i,
                                        const std::string& name, std::string& error) {
    const std::string& a = args[i];
    if (a.compare(0, name.size() + 1, name + "=") == 0) return a.substr(name.size() + 1);
    if (a != name) return std::nullopt;
    if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return std::nullopt;
    }
    return args[++i];
}

std::string printer_error(const std::string& dest) {
    if (dest.empty()) return "--printer: the destination is empty";
    if (dest == "lp:") return "--printer lp: names no queue; use lp for the default one";
    return {};
}

// A number of seconds above 0 and at most a day.
std::string parse_timeout(const std::string& value, double& out) {
    char* end = nullptr;
    const double seconds = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 ||
        seconds > 86400) {
        return "--printer-timeout wants a number of seconds above 0 and at most 86400, not '" +
               value + "'";
    }
    out = seconds;
    return {};
}

}  // namespace

ParseResult parse_command_line(const std::vector<std::string>& args) {
    ParseResult r;
    CommandLine& line = r.line;
    bool report = false;
    bool options_done = false;  // after "--" every argument is a word
    for (std::size_t i = 0; i < args.size() && r.error.empty(); ++i) {
        const std::string& a = args[i];
        const bool option = !options_done && a.size() > 1 && a[0] == '-';
        if (!option) {
            if (report) {
                line.files.push_back(a);
            } else if (a == "report") {
                report = true;
            } else {
                r.error = "unexpected argument '" + a + "'";
            }
        } else if (a == "--") {
            options_done = true;
        } else if (a == "--help" || a == "-h") {
            line.command = CommandLine::Command::Help;
            return r;
        } else if (a == "--version") {
            line.command = CommandLine::Command::Version;
            return r;
        } else if (auto drive = option_value(args, i, "--drive", r.error)) {
            DriveMapping m{};
            r.error = parse_drive(*drive, m);
            line.drives.push_back(m);
        } else if (auto printer = option_value(args, i, "--printer", r.error)) {
            r.error = printer_error(*printer);
            line.printer = *printer;
        } else if (auto timeout = option_value(args, i, "--printer-timeout", r.error)) {
            r.error = parse_timeout(*timeout, line.printer_timeout);
        } else if (r.error.empty()) {
            r.error = "unknown option '" + a + "'";
        }
    }
    if (r.error.empty() && report) {
        if (line.files.empty()) r.error = "report needs at least one layer-model file";
        line.command = CommandLine::Command::Report;
    }
    return r;
}

std::string help_text() {
    return R"(Usage: vescontour [OPTION]...
       vescontour report FILE...

Resistivity contour picks from the layered-earth models of soundings (.lyr files).

With no command, runs the interactive program on the 80 x 25 text screen: type
a drive letter, pick a data directory, then pick soundings one after another;
each chosen sounding's contour report goes to the printer. DONE ends the run.

Commands:
  report FILE...      read each layer-model file and write its contour report to
                      standard output, byte for byte what the printer receives
                      (CR LF line ends); a file that fails is named on standard
                      error with its error number and the run goes on

Options:
  --drive X=DIR       drive letter X stands for directory DIR (repeatable);
                      drive C is the current directory unless given
  --printer DEST      where the printer's bytes go: a file (appended to), a
                      character device (written raw), or lp / lp:QUEUE to
                      spool through the system's lp; default lpt1.txt;
                      checked before the program starts
  --printer-timeout SECONDS
                      how long the printer may take to accept a byte
                      before error 24 (device timeout); default 30
  -h, --help          show this help and exit
  --version           show the version and exit

Exit status (report): 0 when every file succeeded, 1 when one failed,
2 for a usage error.
)";
}

}  // namespace vc

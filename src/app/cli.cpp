#include "app/cli.hpp"

namespace vc {

namespace {

// "X=DIR" with X a letter A..Z (either case) and DIR not empty.
std::string parse_drive(const std::string& value, DriveMapping& out) {
    if (value.size() < 2 || value[1] != '=') {
        return "--drive wants LETTER=DIRECTORY, as in --drive C=/data/soundings, not '" + value +
               "'";
    }
    char letter = value[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') {
        return "--drive: the drive letter must be one of A to Z, not '" + value.substr(0, 1) + "'";
    }
    if (value.size() == 2) return "--drive " + value + ": the directory is empty";
    out = {letter, value.substr(2)};
    return {};
}

}  // namespace

ParseResult parse_command_line(const std::vector<std::string>& args) {
    ParseResult r;
    CommandLine& line = r.line;
    bool report = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value_of = [&](const std::string& option, std::string& value) {
            if (a.size() > option.size() && a.compare(0, option.size() + 1, option + "=") == 0) {
                value = a.substr(option.size() + 1);
                return true;
            }
            if (a == option) {
                if (i + 1 >= args.size()) {
                    r.error = option + " needs a value";
                    return false;
                }
                value = args[++i];
                return true;
            }
            return false;
        };
        std::string value;
        if (a == "--help" || a == "-h") {
            line.command = CommandLine::Command::Help;
            return r;
        } else if (a == "--version") {
            line.command = CommandLine::Command::Version;
            return r;
        } else if (value_of("--drive", value)) {
            DriveMapping m{};
            r.error = parse_drive(value, m);
            if (!r.error.empty()) return r;
            line.drives.push_back(m);
        } else if (!r.error.empty()) {
            return r;
        } else if (value_of("--printer", value)) {
            if (value.empty()) {
                r.error = "--printer: the destination is empty";
                return r;
            }
            if (value == "lp:") {
                r.error = "--printer lp: names no queue; use lp for the default one";
                return r;
            }
            line.printer = value;
        } else if (!r.error.empty()) {
            return r;
        } else if (a == "--") {
            for (++i; i < args.size(); ++i) {
                if (!report && args[i] == "report") {
                    report = true;
                } else if (report) {
                    line.files.push_back(args[i]);
                } else {
                    r.error = "unexpected argument '" + args[i] + "'";
                    return r;
                }
            }
        } else if (a.size() > 1 && a[0] == '-') {
            r.error = "unknown option '" + a + "'";
            return r;
        } else if (!report && a == "report") {
            report = true;
        } else if (report) {
            line.files.push_back(a);
        } else {
            r.error = "unexpected argument '" + a + "'";
            return r;
        }
    }
    if (report) {
        if (line.files.empty()) {
            r.error = "report needs at least one layer-model file";
            return r;
        }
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
                      spool through the system's lp; default lpt1.txt
  -h, --help          show this help and exit
  --version           show the version and exit

Exit status (report): 0 when every file succeeded, 1 when one failed,
2 for a usage error.
)";
}

}  // namespace vc

/*
 * Turns the program's arguments into a ParseResult: a filled CommandLine, an error or a help text,
 * and the name for the usage. The Parser's constructor declares the program's options and lets
 * each command declare its own on the same CLI::App, all writing into one CommandLine by
 * reference. parse() cuts the arguments at the first "--", runs CLI11 on the front part, and then
 * looks in turn for bracketed operands, words that CLI11 did not take, bad program options and
 * breaches of the command's own rules. The first failure becomes the error and ends the checks.
 */
#include "app/cli/parser.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "app/cli/command_parser.hpp"
#include "core/text.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;
using namespace vc::io;
using namespace vc::draw;

namespace {

// "X=DIR" with X a letter A..Z (either case) and DIR not empty.
std::optional<std::string> parse_drive(const std::string& value, DriveMapping& out) {
    // Asking for '=' at index 1 allows just one letter in front of it: c=/data gives {'C',
    // "/data"}, while CD=/data is refused. The size test has to come first so that value[1]
    // exists. out is written only on success.
    if (value.size() < 2 || value[1] != '=') {
        return "--drive wants LETTER=DIRECTORY, as in --drive C=/data/soundings, not " +
               quoted_name(value);
    }
    const char letter = ascii_upper(value[0]);
    if (letter < 'A' || letter > 'Z') {
        return "--drive: the drive letter must be one of A to Z, not " +
               quoted_name(value.substr(0, 1));
    }
    if (value.size() == 2) return "--drive " + shown_name(value) + ": the directory is empty";
    out = {letter, value.substr(2)};
    return std::nullopt;
}

std::optional<std::string> printer_error(const std::string& dest) {
    if (dest.empty()) return "--printer: the destination is empty";
    if (dest == "lp:") return "--printer lp: names no queue; use lp for the default one";
    return std::nullopt;
}

// A number of seconds above 0 and at most a day.
std::optional<std::string> parse_timeout(const std::string& value, double& out) {
    char* end = nullptr;
    const double seconds = std::strtod(value.c_str(), &end);
    // end stops at the first character that is no part of the number, which refuses 30s. isfinite
    // is needed besides the bounds because a NaN compares false with both 0 and 86400.
    if (value.empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 ||
        seconds > 86400) {
        return "--printer-timeout wants a number of seconds above 0 and at most 86400, not " +
               quoted_name(value);
    }
    out = seconds;
    return std::nullopt;
}

// The edit distance of a and b counting a swap of neighbours as one edit
// (optimal string alignment), so that "reprot" is one edit from "report".
std::size_t edit_distance(std::string_view a, std::string_view b) {
    // d[i][j] is the number of edits between the first i letters of a and the first j of b. Row 0
    // and column 0 stand for an empty prefix, hence the extra one in each direction.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t same = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + same});
            // Reaching back two letters on both sides needs i and j above 1. For reprot and
            // report, at i = j = 5, the plain edits give 2, but the swapped o and r take d[3][3] =
            // 0 plus 1, and the final t keeps it at 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

constexpr const char* kDescription =
    "Resistivity contour picks from the layered-earth models of soundings (.lyr files).\n"
    "\n"
    "With no command, runs the interactive program on the 80 x 25 text screen: type a "
    "drive letter, pick a data directory, then pick soundings one after another; each "
    "chosen sounding's contour report goes to the printer. DONE ends the run.\n";

constexpr const char* kFooter =
    "Run 'vescontour COMMAND --help' for the options of a command. After -- every "
    "argument is a file of the command, even one that begins with a dash.\n"
    "\n"
    "Exit status: interactive, 0 after DONE, else the number of the error that ended the "
    "run; report and picks, 0 when every file was read, 1 when one failed; check, 0 when "
    "nothing was said, 1 otherwise; plot, 0 when the picture was written, 1 otherwise; "
    "section, 0 when every station was drawn, 1 when one was left out or nothing could be "
    "drawn or written; curve, 0 when every curve was written, 1 otherwise; invert, 0 "
    "when the model was written, 1 otherwise; 2 for a usage "
    "error.";

// The commands, in the order of the program's help.
struct CommandEntry {
    CommandLine::Command which;
    DeclareCommand declare;
};
// A command is known to the parser only through its entry here: the constructor calls each declare
// in turn and keeps the result beside which, so that a parsed subcommand leads back to its enum
// value.
constexpr CommandEntry kCommands[] = {
    {CommandLine::Command::Report, declare_report},
    {CommandLine::Command::Picks, declare_picks},
    {CommandLine::Command::Check, declare_check},
    {CommandLine::Command::Plot, declare_plot},
    {CommandLine::Command::Section, declare_section},
    {CommandLine::Command::Invert, declare_invert},
    {CommandLine::Command::Curve, declare_curve},
};

// The parser: the program's own options, and each command's part.
class Parser {
  public:
    // The formatter, the help flag and allow_extras have to be set before the commands are
    // declared, because a CLI11 subcommand copies them from its parent when it is created. A
    // setting made after the loop would reach the program's own options alone.
    explicit Parser(CommandLine& line) : line_(line) {
        auto formatter = std::make_shared<HelpFormatter>();
        HelpFormatter& shared = *formatter;
        formatter->column_width(kHelpColumn);
        formatter->label("SUBCOMMAND", "COMMAND");
        formatter->label("Positionals", "Arguments");
        app_.formatter(formatter);
        app_.description(wrap_text(kDescription, 79));
        app_.footer(wrap_text(kFooter, 79));
        app_.set_help_flag("-h,--help", "show this help and exit");
        app_.add_flag("--version", version_, "show the version and exit");
        app_.require_subcommand(0, 1);
        app_.allow_extras();  // named by our own message, in finish()
        declare_program_options();
        for (const CommandEntry& c : kCommands) {
            commands_.push_back({c.which, c.declare(app_, shared, line_)});
        }
    }

    // Good for one call: line_ is moved into the result at the end. Each later check runs only
    // while there is no error and no request for help.
    ParseResult parse(const std::vector<std::string>& args) {
        ParseResult r;
        // Everything after the first "--" is an operand of the command. It is
        // split off here: the parser would end a command at a "--" that
        // follows some of its operands and read on as the program's options.
        const auto mark = std::find(args.begin(), args.end(), std::string("--"));
        // CLI11 takes its vector with the first argument last, so the front part is reversed:
        // curve a.lyr -- -b.lyr becomes {a.lyr, curve}, with -b.lyr kept in after.
        std::vector<std::string> reversed(args.begin(), mark);
        std::reverse(reversed.begin(), reversed.end());
        // Without a "--", mark is the end already, and mark + 1 would step past it.
        const std::vector<std::string> after(mark == args.end() ? mark : mark + 1, args.end());
        try {
            app_.parse(reversed);
        } catch (const CLI::CallForHelp&) {
            // CallForHelp is itself a ParseError in CLI11, so its handler must stand first, or
            // --help would be reported as an error.
            line_.command = CommandLine::Command::Help;
            r.help = app_.help();
            // The parser leaves two empty lines between groups of options.
            for (std::size_t at; (at = r.help.find("\n\n\n")) != std::string::npos;) {
                r.help.erase(at, 1);
            }
        } catch (const CLI::ParseError& e) {
            r.error = message_of(e);
        }
        const Declared* command = chosen();
        r.usage = command == nullptr ? "vescontour" : "vescontour " + command->sub()->get_name();
        if (!r.error && line_.command != CommandLine::Command::Help) {
            r.error = bracketed_operand(std::vector<std::string>(args.begin(), mark));
        }
        if (!r.error && line_.command != CommandLine::Command::Help) {
            r.error = finish(command, after);
        }
        // The commands' option references still point at the emptied line_, so nothing may read
        // them after this.
        r.line = std::move(line_);
        return r;
    }

  private:
    struct Declared {
        CommandLine::Command which;
        std::unique_ptr<CommandParser> parser;
        const CLI::App* sub() const { return parser->sub(); }
    };

    void declare_program_options() {
        const char* interactive = "Options of the interactive program";
        // One value each time it is given: in --drive C=/data rport, the mistyped command would
        // otherwise be taken for a second drive.
        app_.add_option("--drive", drives_,
                        described("drive letter X stands for directory DIR (repeatable); "
                                  "drive C is the current directory unless given"))
            ->option_text("X=DIR")
            ->allow_extra_args(false)
            ->group(interactive);
        app_.add_option("--printer", line_.printer,
                        described("where the printer's bytes go: a file (appended to), a "
                                  "character device (written raw), or lp / lp:QUEUE to "
                                  "spool through the system's lp; default lpt1.txt; "
                                  "checked before the program starts"))
            ->option_text("DEST")
            ->group(interactive);
        app_.add_option("--printer-timeout", timeout_,
                        described("how long the printer may take to accept a byte, or "
                                  "another run to let go of it, before error 24 (device "
                                  "timeout); default 30"))
            ->option_text("SECONDS")
            ->group(interactive);
    }

    const Declared* chosen() const {
        for (const Declared& c : commands_) {
            if (c.sub()->parsed()) return &c;
        }
        return nullptr;
    }

    // The parser's own messages, in the words of the others where they say
    // the same thing.
    static std::string message_of(const CLI::ParseError& e) {
        const std::string what = e.what();
        // "--drive: 1 required X=DIR missing"
        const std::size_t colon = what.find(':');
        // rfind with position 0 tests for a leading dash, and the size test keeps size() - 8 from
        // wrapping around. The message above becomes "--drive needs a value".
        if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr && what.rfind('-', 0) == 0 &&
            colon != std::string::npos && what.size() > 8 &&
            what.compare(what.size() - 8, 8, " missing") == 0) {
            return what.substr(0, colon) + " needs a value";
        }
        return what;
    }

    // The command a mistyped word is closest to, when it is close: at most one
    // edit in three letters of the command (and at least one allowed).
    std::string nearest_command(std::string_view word) const {
        std::string best;
        std::size_t best_distance = 0;
        for (const Declared& c : commands_) {
            const std::string& name = c.sub()->get_name();
            // Rounded down: curve, with 5 letters, allows 1 edit and invert, with 6, allows 2, so
            // invrt leads to invert.
            const std::size_t allowed = std::max<std::size_t>(1, name.size() / 3);
            if (word.size() > name.size() + allowed) continue;
            const std::size_t d = edit_distance(ascii_upper(word), ascii_upper(name));
            // best.empty() lets the first candidate in while best_distance is still 0; on a tie
            // the earlier one of kCommands stays.
            if (d <= allowed && (best.empty() || d < best_distance)) {
                best = name;
                best_distance = d;
            }
        }
        return best;
    }

    // The long option a mistyped one (--ouput, --layer=3) is closest to, among
    // the command's and the program's: by the rule of nearest_command, else
    // the one option whose name it begins.
    std::string nearest_option(std::string_view typed, const CLI::App* sub) const {
        const std::string_view word = typed.substr(0, typed.find('='));
        if (word.size() < 3 || !word.starts_with("--")) return {};
        const std::string bare = ascii_upper(word.substr(2));
        // A set, since both apps can have the same name: help counted twice would make begins 2
        // for --he, and the suggestion would be lost.
        std::set<std::string> names;
        for (const CLI::App* app : {static_cast<const CLI::App*>(&app_), sub}) {
            if (app == nullptr) continue;
            for (const CLI::Option* o : app->get_options()) {
                for (const std::string& n : o->get_lnames()) names.insert(n);
            }
        }
        std::string best, begun;
        std::size_t best_distance = 0, begins = 0;
        for (const std::string& name : names) {
            const std::string upper = ascii_upper(name);
            const std::size_t allowed = std::max<std::size_t>(1, name.size() / 3);
            if (bare.size() <= name.size() + allowed) {
                const std::size_t d = edit_distance(bare, upper);
                if (d <= allowed && (best.empty() || d < best_distance)) {
                    best = name;
                    best_distance = d;
                }
            }
            if (upper.starts_with(bare)) {
                begun = name;
                ++begins;
            }
        }
        // With invert, --lat is too far from lateral (4 edits, 2 allowed) but begins that name
        // alone, so it is suggested. A beginning shared by several names gives nothing unless one
        // of them is close enough.
        if (best.empty() && begins == 1) best = begun;
        return best.empty() ? best : "--" + best;
    }

    // The parser takes an operand in brackets, "[a,b]", for the list of its
    // items: a file named so is refused before "--" rather than read as
    // others. An option's value is taken whole and stays.
    std::optional<std::string> bracketed_operand(const std::vector<std::string>& before) const {
        // An argument found unchanged among an option's results was not split. FILE operands are
        // options to CLI11 too, but [a,b] leaves a and b there, not the typed text.
        const auto kept_whole = [](const CLI::App* app, const std::string& a) {
            for (const CLI::Option* o : app->get_options()) {
                if (std::find(o->results().begin(), o->results().end(), a) != o->results().end()) {
                    return true;
                }
            }
            return false;
        };
        for (const std::string& a : before) {
            if (a.size() < 2 || a.front() != '[' || a.back() != ']') continue;
            bool kept = kept_whole(&app_, a);
            for (const Declared& c : commands_) kept = kept || kept_whole(c.sub(), a);
            if (!kept) {
                return "the operand " + quoted_name(a) +
                       " would be read as a list; give a file named so after --";
            }
        }
        return std::nullopt;
    }

    // Checks what the parser leaves to the program and fills the command line.
    std::optional<std::string> finish(const Declared* command,
                                      const std::vector<std::string>& after) {
        if (command != nullptr) line_.command = command->which;
        // Comes before the checks of values, so that a mistyped command or option is named first.
        if (std::optional<std::string> e = unmatched(command)) return e;
        if (command != nullptr) {
            // Added before check() runs, as the commands count their operands there.
            std::vector<std::string>& files = command->parser->operands();
            files.insert(files.end(), after.begin(), after.end());
        } else if (!after.empty()) {
            return "unexpected argument " + quoted_name(after.front());
        }
        // --version wins over a command and skips the checks that follow, but a leftover word or
        // an unknown option has been reported by then.
        if (version_) {
            line_.command = CommandLine::Command::Version;
            return std::nullopt;
        }
        for (const std::string& d : drives_) {
            DriveMapping m{};
            if (std::optional<std::string> e = parse_drive(d, m)) return e;
            line_.drives.push_back(m);
        }
        if (std::optional<std::string> e = printer_error(line_.printer)) return e;
        if (!timeout_.empty()) {
            if (std::optional<std::string> e = parse_timeout(timeout_, line_.printer_timeout)) {
                return e;
            }
        }
        if (command == nullptr) return std::nullopt;
        return command->parser->check(line_);
    }

    // What the parser did not take: options it does not know and operands of
    // nothing.
    std::optional<std::string> unmatched(const Declared* command) const {
        // true gathers the leftovers of the subcommand as well. Only the first is reported.
        const std::vector<std::string> extra = app_.remaining(true);
        if (extra.empty()) return std::nullopt;
        const std::string& a = extra.front();
        const bool option = a.size() > 1 && a[0] == '-';
        if (!option && command == nullptr) {
            if (const std::string near = nearest_command(a); !near.empty()) {
                return "no command " + quoted_name(a) + "; did you mean " + quoted_name(near) + "?";
            }
        }
        if (option) {
            const std::string near =
                nearest_option(a, command == nullptr ? nullptr : command->sub());
            return "unknown option " + quoted_name(a) +
                   (near.empty() ? "" : "; did you mean " + quoted_name(near) + "?");
        }
        return "unexpected argument " + quoted_name(a);
    }

    CommandLine& line_;
    // Declared before commands_ and so destroyed after them, as they point to subcommands that it
    // owns.
    CLI::App app_{kDescription, "vescontour"};
    std::vector<Declared> commands_;  // in the order of kCommands
    bool version_ = false;
    std::vector<std::string> drives_;
    std::string timeout_;
};

}  // namespace

// line has to live as long as the Parser, which fills it by reference and moves it into the
// result.
ParseResult parse_command_line(const std::vector<std::string>& args) {
    CommandLine line;
    return Parser(line).parse(args);
}

}  // namespace vc::app

// What the parts of the command line share: the help's layout, the
// declaration of a command, and the checks that more than one command makes.
// Each command declares its options and checks them in a file of its own.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/cli/parser.hpp"

namespace vc::app {

constexpr std::size_t kHelpColumn = 26;  // where the descriptions of options start

// Breaks each line of text at blanks so that no line is wider than width.
std::string wrap_text(std::string_view text, std::size_t width);

// The description of an option, wrapped to the help's right-hand column.
std::string described(std::string_view text);

inline constexpr const char* kBatchFailures =
    "A file that fails is named on standard error with its error number and the run "
    "goes on with the next one; what the reading of a file noticed is written there "
    "too, one line FILE:LINE: note each. Exit status: 0 when every file "
    "was read, 1 when one failed or the output could not be written, 2 for a usage error.";

// The usage line writes the file operands that a command needs without
// brackets (they are not marked required for the parser, because operands
// given after "--" are added after parsing) and the options it needs.
class HelpFormatter : public CLI::Formatter {
  public:
    std::set<const CLI::Option*> needed;
    std::map<const CLI::App*, std::string> needed_options;  // " -o OUT"

    std::string make_option_usage(const CLI::Option* opt) const override;
    std::string make_usage(const CLI::App* app, std::string name) const override;
};

// A number of the command line, finite; false when it is not one.
bool option_number(const std::string& value, double& out);

// One command's part of the command line: the options it declared (bound to
// the command line, or to text of its own until checked) and their checks.
class CommandParser {
  public:
    explicit CommandParser(CLI::App* sub) : sub_(sub) {}
    CommandParser(const CommandParser&) = delete;
    CommandParser& operator=(const CommandParser&) = delete;
    virtual ~CommandParser() = default;

    const CLI::App* sub() const { return sub_; }
    // The operands, to which those after "--" are added.
    virtual std::vector<std::string>& operands() = 0;
    // Checks what the parser leaves to the command and fills the command line;
    // a message naming what is wrong, if anything is.
    virtual std::optional<std::string> check(CommandLine& line) = 0;

  protected:
    CLI::App* sub_;
};

// Declares a command's options on its own subcommand of app.
using DeclareCommand = std::unique_ptr<CommandParser> (*)(CLI::App& app, HelpFormatter& formatter,
                                                          CommandLine& line);

std::unique_ptr<CommandParser> declare_report(CLI::App& app, HelpFormatter& formatter,
                                              CommandLine& line);
std::unique_ptr<CommandParser> declare_picks(CLI::App& app, HelpFormatter& formatter,
                                             CommandLine& line);
std::unique_ptr<CommandParser> declare_check(CLI::App& app, HelpFormatter& formatter,
                                             CommandLine& line);
std::unique_ptr<CommandParser> declare_plot(CLI::App& app, HelpFormatter& formatter,
                                            CommandLine& line);
std::unique_ptr<CommandParser> declare_section(CLI::App& app, HelpFormatter& formatter,
                                               CommandLine& line);
std::unique_ptr<CommandParser> declare_invert(CLI::App& app, HelpFormatter& formatter,
                                              CommandLine& line);
std::unique_ptr<CommandParser> declare_curve(CLI::App& app, HelpFormatter& formatter,
                                             CommandLine& line);

// A command: its line in the program's help, and the text under its own.
CLI::App* add_command(CLI::App& app, const char* name, const char* summary,
                      const std::string& details);

// The FILE operands of a command; needed ones are written without brackets.
CLI::Option* add_files(CLI::App* sub, HelpFormatter& formatter, std::vector<std::string>& files,
                       const char* description, bool needed);

// The array options of curve and plot (--spacings only where spacings is given).
void add_array_options(CLI::App* sub, std::string& array, std::string& mn2, std::string* spacings);

// The array options of curve and plot, checked against each other.
std::optional<std::string> parse_array(const std::string& array, const std::string& mn2,
                                       const std::string& spacings, forward::ArrayChoice& out);

// The options that name an output, as spelt in the messages.
using NamedOutputs = std::vector<std::pair<const CLI::Option*, std::string>>;

// A picture that must be given, then outputs named by an empty name.
std::optional<std::string> output_error(const CLI::Option* picture, const NamedOutputs& outputs);

// --format csv|json of picks and curve: true for json.
std::optional<std::string> parse_format(const std::string& format, bool& json);

}  // namespace vc::app

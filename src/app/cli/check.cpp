// check FILE...: how each file is read, where the format is quiet.
#include "app/cli/command_parser.hpp"

namespace vc::app {

using namespace vc::draw;

namespace {

class CheckParser : public CommandParser {
  public:
    CheckParser(CLI::App& app, HelpFormatter& formatter, CommandLine& line)
        : CommandParser(add_command(
              app, "check", "how each file is read, where the format is quiet",
              "Reads each file exactly as report does and says, one line 'FILE:LINE: note' "
              "each, where the file format lets something pass without an error: a line feed "
              "alone in a file of CR LF lines, a tab or line feed between the digits of a "
              "number, text after the number in a numeric field, a field without digits read "
              "as 0, depths that do not increase, lines after the last counted layer, a count "
              "that is not a whole number; and the file's own failure with its number, with "
              "the value that causes it where a depth, a resistivity or the count is out of "
              "range.\n\n"
              "Exit status: 0 when nothing was said, 1 otherwise, 2 for a usage error.")),
          files_(line.files) {
        add_files(sub_, formatter, files_, "layer-model files", true);
    }

    std::vector<std::string>& operands() override { return files_; }

    std::optional<std::string> check(CommandLine&) override {
        if (files_.empty()) return "check needs at least one layer-model file";
        return std::nullopt;
    }

  private:
    std::vector<std::string>& files_;
};

}  // namespace

std::unique_ptr<CommandParser> declare_check(CLI::App& app, HelpFormatter& formatter,
                                             CommandLine& line) {
    return std::make_unique<CheckParser>(app, formatter, line);
}

}  // namespace vc::app

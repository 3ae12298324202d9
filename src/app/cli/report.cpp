// report FILE...: the contour report of each file.
#include "app/cli/command_parser.hpp"

namespace vc::app {

using namespace vc::draw;

namespace {

class ReportParser : public CommandParser {
  public:
    ReportParser(CLI::App& app, HelpFormatter& formatter, CommandLine& line)
        : CommandParser(add_command(
              app, "report", "the contour report of each file, to standard output",
              "Writes each file's report to standard output, byte for byte what the printer "
              "would receive (CR LF line ends), the reports following one another as on the "
              "paper.\n\n" +
                  std::string(kBatchFailures))),
          files_(line.files) {
        add_files(sub_, formatter, files_, "layer-model files, read in turn", true);
    }

    std::vector<std::string>& operands() override { return files_; }

    std::optional<std::string> check(CommandLine&) override {
        if (files_.empty()) return "report needs at least one layer-model file";
        return std::nullopt;
    }

  private:
    std::vector<std::string>& files_;
};

}  // namespace

std::unique_ptr<CommandParser> declare_report(CLI::App& app, HelpFormatter& formatter,
                                              CommandLine& line) {
    return std::make_unique<ReportParser>(app, formatter, line);
}

}  // namespace vc::app

// picks [--format csv|json] FILE...: the picks of each file as records.
#include "app/cli/command_parser.hpp"

namespace vc::app {

using namespace vc::draw;

namespace {

class PicksParser : public CommandParser {
  public:
    PicksParser(CLI::App& app, HelpFormatter& formatter, CommandLine& line)
        : CommandParser(add_command(
              app, "picks", "the picks of each file as CSV or JSON",
              "Writes one record per contour pick of each file to standard output, in the "
              "order of the walk. CSV (RFC 4180, UTF-8, CR LF): the header "
              "file,title,unit,pick,depth,contour,last_depth, then one row per pick; a "
              "sounding without picks is one row with pick, depth and contour empty. JSON: "
              "one document {\"soundings\": [{\"file\", \"title\", \"unit\", "
              "\"last_depth\", \"picks\": [{\"depth\", \"contour\"}]}], \"errors\": "
              "[{\"file\", \"error\", \"message\"}]}. Titles and units are written in "
              "UTF-8; depths and contour values as the shortest decimal that reads back to "
              "the stored single-precision number.\n\n" +
                  std::string(kBatchFailures))),
          files_(line.files) {
        sub_->add_option("--format", format_, described("csv (the default) or json"))
            ->option_text("csv|json");
        add_files(sub_, formatter, files_, "layer-model files, read in turn", true);
    }

    std::vector<std::string>& operands() override { return files_; }

    std::optional<std::string> check(CommandLine& line) override {
        if (files_.empty()) return "picks needs at least one layer-model file";
        bool json = false;
        if (std::optional<std::string> e = parse_format(format_, json)) return e;
        if (json) line.picks_format = PicksFormat::Json;
        return std::nullopt;
    }

  private:
    std::vector<std::string>& files_;
    std::string format_ = "csv";
};

}  // namespace

std::unique_ptr<CommandParser> declare_picks(CLI::App& app, HelpFormatter& formatter,
                                             CommandLine& line) {
    return std::make_unique<PicksParser>(app, formatter, line);
}

}  // namespace vc::app

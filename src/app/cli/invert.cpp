// invert -o MODEL.lyr FILE | --line LINE.csv -o DIR: a layered model fitted to field data.
#include <string>

#include "app/cli/command_parser.hpp"
#include "core/text.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;
using namespace vc::io;
using namespace vc::draw;

namespace {

constexpr const char* kDetails =
    "Fits a layered model to the sounding curve of FILE (the field data of curve --data: CSV, "
    "or FILE.xlsx[:SHEET]) by damped least squares in the logarithms of the resistivities and "
    "thicknesses, from several starting models, and writes it to MODEL.lyr (CR LF, 9 "
    "significant digits, the last layer's depth twice the last boundary). Readings without an "
    "error are taken at 3 %. The fit (layers, chi2, RMS percent, iterations) is written on "
    "standard error, and so is the depth of investigation (Oldenburg & Li 1999, index 0.1). "
    "With --ranges, RANGES.json gets each layer's ranges and each pick's depth band over the "
    "models whose total chi2 is at most the best's plus the 90 % point of the chi-square "
    "distribution for the free parameters: their most-squares extremes, an end null (and "
    "said) where the search box, not the data, ends it; and the depth of investigation.\n\n"
    "With --line, every station of LINE.csv is inverted (-j at once; alone, or with --lateral "
    "as one problem tied along the line) and -o DIR gets each station's NAME.lyr and "
    "NAME.ranges.json and a line.csv for section --line.\n\n"
    "Exit status: 0 when the files were written, 1 when the data or the fit failed or a file "
    "could not be written (nothing is written then; with --line, a station that failed, the "
    "others written), 2 for a usage error.";

// Fills two parts of the command line: line.invert for the fit and line.invert_line for what
// belongs to a whole line of stations. Whether --line was given decides in check() which operands
// and options are acceptable.
class InvertParser : public CommandParser {
  public:
    InvertParser(CLI::App& app, HelpFormatter& formatter, CommandLine& line)
        : CommandParser(
              add_command(app, "invert", "a layered model fitted to field data", kDetails)),
          options_(line.invert),
          line_options_(line.invert_line) {
        // Marked required, so the parser itself refuses a command line without -o and check() is
        // not reached; needed_options only shapes the usage line.
        sub_->add_option("-o,--output", options_.output,
                         described("the model file to write (required); with --line, "
                                   "the directory of the line's models"))
            ->option_text("MODEL.lyr")
            ->required();
        formatter.needed_options[sub_] = " -o MODEL.lyr";
        declare_model();
        declare_line();
        // FILE is bound to one string, so a second operand in front of "--" is left over and
        // Parser reports it as unexpected. It counts as needed in the usage line only: the file
        // may come after "--", or --line may replace it.
        formatter.needed.insert(
            sub_->add_option("FILE", file_, "the field data (CSV or .xlsx)")->type_name(""));
    }

    // Holds only the operands after "--" until check() puts file_ in front of them.
    std::vector<std::string>& operands() override { return files_; }

    std::optional<std::string> check(CommandLine&) override {
        // Joins the operands of both sides of "--" before counting: invert -o M.lyr a.csv -- b.csv
        // gives {a.csv, b.csv} and is refused, while a single file on either side passes. The
        // insertion makes check() good for one call; a second would add file_ again.
        if (!file_.empty()) files_.insert(files_.begin(), file_);
        if (!line_options_.line.empty()) {
            if (!files_.empty()) {
                return "invert takes a field-data file or --line LINE.csv, not both";
            }
        } else if (files_.size() != 1) {
            return "invert needs one field-data file";
        }
        // The count is above 0 with or without a W. Without one the text is empty and
        // lateral_factor keeps its value; with one, 1.5 is stored while 1 and text that is no
        // number are refused. option_number has to run first, since the comparison reads what it
        // wrote.
        if (lateral_->count() != 0) {
            line_options_.lateral = true;
            if (!lateral_text_.empty() &&
                !(option_number(lateral_text_, line_options_.lateral_factor) &&
                  line_options_.lateral_factor > 1)) {
                return "--lateral wants a factor above 1, not " + quoted_name(lateral_text_);
            }
        }
        if (line_options_.line.empty()) {
            // The names must match the declared ones, as CLI11 throws for an option it does not
            // know. Asking for the count refuses the option even when its value equals the
            // default.
            for (const char* o : {"--lateral", "--jobs", "--crs"}) {
                if (sub_->count(o) != 0) return std::string(o) + " goes with --line";
            }
        } else if (sub_->count("--jobs") != 0 && line_options_.jobs < 1) {
            // Tested only when -j was given, so the starting value of jobs is not judged.
            return "--jobs wants 1 or more, not " + std::to_string(line_options_.jobs);
        }
        // 0 stands for "not given" in the options.
        if (layers_->count() != 0 && options_.layers == 0) return "--layers wants 2 to 12, not 0";
        // At this point files_ has exactly one entry, or none when --line was given; then
        // options_.file is left as it was.
        if (!files_.empty()) options_.file = files_.front();
        return output_error(
            nullptr, {{sub_->get_option("-o"), "-o"}, {sub_->get_option("--ranges"), "--ranges"}});
    }

  private:
    void declare_model() {
        // Keeps the option itself, because its count is what separates --layers 0 from no
        // --layers.
        layers_ = sub_->add_option("--layers", options_.layers,
                                   described("the number of layers, 2 to 12; default the count "
                                             "up to 8 of least BIC (X2 + k ln N), with at most "
                                             "half as many free parameters k as readings N"))
                      ->option_text("N");
        sub_->add_flag("--smooth", options_.smooth,
                       described("30 layers growing downward, only resistivities free, "
                                 "smoothed until chi2 is 1"));
        // Takes one value each time it is given. Otherwise the list would go on over the next
        // words, and in --fix rho2=15 data.csv the file would be read as a second PARAM=VALUE.
        sub_->add_option("--fix", options_.fixes,
                         described("hold a resistivity, a thickness or the depth of a "
                                   "layer's bottom: rho2=15, h1=1.5, d2=12 (repeatable)"))
            ->option_text("PARAM=VALUE")
            ->allow_extra_args(false);
        sub_->add_option("--title", options_.title,
                         described("the model's title; default the data file's name"))
            ->option_text("TEXT");
        sub_->add_option("--unit", options_.unit,
                         described("the unit of depths; default the field data's (M or FT), "
                                   "else M"))
            ->option_text("UNIT");
        sub_->add_option("--ranges", options_.ranges,
                         described("also write the equivalent models' ranges and the depth of "
                                   "investigation as JSON"))
            ->option_text("RANGES.json");
    }

    void declare_line() {
        sub_->add_option("--line", line_options_.line,
                         described("invert every station of a line file with a data column; "
                                   "-o names the directory for the models, ranges and line.csv"))
            ->option_text("LINE.csv");
        sub_->add_option("-j,--jobs", line_options_.jobs,
                         described("stations inverted at once with --line; default the cores"))
            ->option_text("N");
        // W is optional, and bound to text so that check() can word the refusal itself. A word
        // that follows directly is taken as W: with --line, --lateral data.csv ends in the message
        // about a factor above 1.
        lateral_ = sub_->add_option("--lateral", lateral_text_,
                                    described("with --line, one problem for the line: "
                                              "neighbours 50 m apart tied to differ by a factor "
                                              "of about W (default 1.2) in each resistivity "
                                              "and thickness"))
                       ->option_text("[W]")
                       ->expected(0, 1);
        sub_->add_option("--crs", line_options_.crs,
                         described("the CRS of the line's x,y columns, for their distances"))
            ->option_text("CRS");
    }

    InvertOptions& options_;
    InvertLineOptions& line_options_;
    CLI::Option* layers_ = nullptr;
    CLI::Option* lateral_ = nullptr;
    std::string lateral_text_;
    std::string file_;
    std::vector<std::string> files_;  // file_, and those after "--"
};

}  // namespace

std::unique_ptr<CommandParser> declare_invert(CLI::App& app, HelpFormatter& formatter,
                                              CommandLine& line) {
    return std::make_unique<InvertParser>(app, formatter, line);
}

}  // namespace vc::app

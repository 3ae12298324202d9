// curve FILE... | --line LINE.csv: each model's apparent-resistivity curve, as data.
#include "app/cli/command_parser.hpp"

namespace vc::app {

using namespace vc::draw;

namespace {

// Ends with a blank line because the constructor appends kBatchFailures to it as a paragraph of
// its own.
constexpr const char* kDetails =
    "Writes the apparent resistivity of each layered model (the last layer a half-space) at "
    "each electrode spacing to standard output, in the model's unit of depth: by default 6 a "
    "decade at the field's usual values (1, 1.47, 2.15, 3.16, 4.64, 6.81 times a power of ten) "
    "from a tenth of the first depth to ten times the last boundary, above MN/2. With --data, "
    "at the data's own spacings, with the data beside them and, in JSON, the misfit. CSV (RFC "
    "4180, UTF-8, CR LF): the header file,ab2,mn2,rhoa (Wenner file,a,rhoa), then data where "
    "field data are given. JSON: {\"curves\": [{\"file\", \"array\", \"points\": [{\"ab2\", "
    "\"mn2\", \"rhoa\"}], \"misfit\": {\"points\", \"rms_percent\", \"chi2\"}}], \"errors\": "
    "[{\"file\", \"error\", \"message\"}]}. Numbers are the shortest decimal that reads back "
    "to the double. A field-data file is CSV (a comma, semicolon, tab or blanks between "
    "fields; a decimal comma where the comma parts no fields) or an Excel workbook, FILE.xlsx "
    "or FILE.xlsx:SHEET, with the header AB/2 (or a) and rho_a, and optionally MN/2 and error "
    "(relative, or in %); or V and I for rhoa = K V / I. Names are matched without case, "
    "blanks, _ and .; a unit after a name in () or [] is used: m or ft, ohm.m, V, mV, A, mA, "
    "%.\n\n";

// Options that need no conversion are bound straight to the curve part of the CommandLine, so
// parsing fills them; the array and format options land in text members here and reach
// CurveOptions only through check().
class CurveParser : public CommandParser {
  public:
    // options_ refers into line, which must therefore outlive this object. FILE is declared as not
    // needed, since --line can take its place; check() requires one of the two.
    CurveParser(CLI::App& app, HelpFormatter& formatter, CommandLine& line)
        : CommandParser(add_command(app, "curve",
                                    "each model's apparent-resistivity curve, as data",
                                    kDetails + std::string(kBatchFailures))),
          options_(line.curve) {
        add_array_options(sub_, array_, mn2_, &spacings_);
        sub_->add_option("--data", options_.data,
                         described("field data: the curves at their spacings, beside them"))
            ->option_text("FIELD.csv");
        sub_->add_option("--line", options_.line,
                         described("the stations of a line, instead of FILEs; its data column "
                                   "names each station's field data"))
            ->option_text("LINE.csv");
        sub_->add_option("--format", format_, described("csv (the default) or json"))
            ->option_text("csv|json");
        add_files(sub_, formatter, options_.files, "layer-model files, read in turn", false);
    }

    // The same vector that FILE is bound to, so operands after "--" join those already read from
    // the front part.
    std::vector<std::string>& operands() override { return options_.files; }

    // Relies on the operands after "--" having been added already, or a command with files only
    // there would be refused as having none. The parameter stays unnamed because options_ already
    // refers into the command line.
    std::optional<std::string> check(CommandLine&) override {
        CurveOptions& c = options_;
        if (c.files.empty() && c.line.empty()) {
            return "curve needs the layer-model files or --line LINE.csv";
        }
        if (!c.files.empty() && !c.line.empty()) {
            return "curve takes the layer-model files or --line LINE.csv, not both";
        }
        if (!c.data.empty() && !c.line.empty()) {
            return "curve takes --data or the line's data column, not both";
        }
        // The text is empty both without --spacings and with an empty value; the option's count
        // tells the two apart.
        if (spacings_.empty() && sub_->get_option("--spacings")->count() != 0) {
            return "--spacings wants the spacings S1,S2,..., not an empty list";
        }
        if (std::optional<std::string> e = parse_array(array_, mn2_, spacings_, c.array)) return e;
        // Recorded apart from c.array: whether --array was given at all, told by the text being
        // non-empty.
        c.array_given = !array_.empty();
        // A line counts as field data even before its file is opened, so --line with --spacings
        // 1,2 is refused here just as --data with it is.
        const bool field_data = !c.data.empty() || !c.line.empty();
        if (field_data && !spacings_.empty()) {
            return "curve takes --spacings or field data, not both";
        }
        if (field_data && !mn2_.empty()) {
            return "--mn2 is for curves without field data, which give their own";
        }
        return parse_format(format_, c.json);
    }

  private:
    CurveOptions& options_;
    std::string array_;  // empty: not given
    std::string mn2_;
    std::string spacings_;
    // The value that parse_format gets when --format is not given.
    std::string format_ = "csv";
};

}  // namespace

std::unique_ptr<CommandParser> declare_curve(CLI::App& app, HelpFormatter& formatter,
                                             CommandLine& line) {
    return std::make_unique<CurveParser>(app, formatter, line);
}

}  // namespace vc::app

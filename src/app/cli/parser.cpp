#include "app/cli/parser.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "app/commands/grid_size.hpp"
#include "core/text.hpp"

namespace vc {

namespace {

// "X=DIR" with X a letter A..Z (either case) and DIR not empty.
std::string parse_drive(const std::string& value, DriveMapping& out) {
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
    return {};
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
        return "--printer-timeout wants a number of seconds above 0 and at most 86400, not " +
               quoted_name(value);
    }
    out = seconds;
    return {};
}

// A number of the command line, finite; false when it is not one.
bool parse_number(const std::string& value, double& out) {
    char* end = nullptr;
    out = std::strtod(value.c_str(), &end);
    return !value.empty() && *end == '\0' && std::isfinite(out);
}

// The array options of curve and plot, checked against each other.
std::string parse_array(const std::string& array, const std::string& mn2,
                        const std::string& spacings, ArrayChoice& out) {
    if (array == "wenner") {
        out.wenner = true;
    } else if (array != "schlumberger" && !array.empty()) {
        return "--array wants schlumberger or wenner, not " + quoted_name(array);
    }
    if (!mn2.empty()) {
        if (out.wenner) return "--mn2 is for the Schlumberger array; Wenner's is a / 2";
        if (!parse_number(mn2, out.mn2) || out.mn2 < 0) {
            return "--mn2 wants a number from 0 up, not " + quoted_name(mn2);
        }
    }
    if (spacings.empty()) return {};
    for (std::size_t at = 0; at <= spacings.size();) {
        const std::size_t comma = std::min(spacings.find(',', at), spacings.size());
        const std::string one = spacings.substr(at, comma - at);
        double v = 0;
        if (!parse_number(one, v)) return "--spacings: " + quoted_name(one) + " is not a number";
        if (!(v > 0)) return "--spacings: the spacing " + quoted_name(one) + " is not above 0";
        if (!out.wenner && !(out.mn2 < v)) {
            return "--spacings: the AB/2 " + quoted_name(one) + " is not above the MN/2 " +
                   quoted_name(mn2);
        }
        out.spacings.push_back(v);
        at = comma + 1;
    }
    return {};
}

// The edit distance of a and b counting a swap of neighbours as one edit
// (optimal string alignment), so that "reprot" is one edit from "report".
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t same = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + same});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// Breaks each line of text at blanks so that no line is wider than width.
std::string wrap(std::string_view text, std::size_t width) {
    std::string out;
    std::size_t column = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of(" \n"), text.size());
        const std::string_view word = text.substr(0, end);
        if (column > 0 && column + 1 + word.size() > width) {
            out += '\n';
            column = 0;
        } else if (column > 0) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        if (end < text.size() && text[end] == '\n') {
            out += '\n';
            column = 0;
        }
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return out;
}

constexpr std::size_t kColumn = 26;  // where the descriptions of options start
std::string described(std::string_view text) {
    return wrap(text, 79 - kColumn);
}

// The usage line writes the file operands that a command needs without
// brackets (they are not marked required for the parser, because operands
// given after "--" are added after parsing) and the options it needs.
class Formatter : public CLI::Formatter {
  public:
    std::set<const CLI::Option*> needed;
    std::map<const CLI::App*, std::string> needed_options;  // " -o OUT"

    std::string make_option_usage(const CLI::Option* opt) const override {
        std::string usage = CLI::Formatter::make_option_usage(opt);
        if (needed.count(opt) != 0 && usage.size() > 2 && usage.front() == '[') {
            usage = usage.substr(1, usage.size() - 2);
        }
        return usage;
    }

    std::string make_usage(const CLI::App* app, std::string name) const override {
        std::string usage = CLI::Formatter::make_usage(app, name);
        if (const auto it = needed_options.find(app); it != needed_options.end()) {
            usage.insert(usage.size() - 1, it->second);
        }
        return usage;
    }
};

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

constexpr const char* kBatchFailures =
    "A file that fails is named on standard error with its error number and the run "
    "goes on with the next one; what the reading of a file noticed is written there "
    "too, one line FILE:LINE: note each. Exit status: 0 when every file "
    "was read, 1 when one failed or the output could not be written, 2 for a usage error.";

// The parser and the places it stores into.
class Parser {
  public:
    explicit Parser(CommandLine& line) : line_(line) {
        auto formatter = std::make_shared<Formatter>();
        formatter_ = formatter.get();
        formatter->column_width(kColumn);
        formatter->label("SUBCOMMAND", "COMMAND");
        formatter->label("Positionals", "Arguments");
        app_.formatter(formatter);
        app_.description(wrap(kDescription, 79));
        app_.footer(wrap(kFooter, 79));
        app_.set_help_flag("-h,--help", "show this help and exit");
        app_.add_flag("--version", version_, "show the version and exit");
        app_.require_subcommand(0, 1);
        app_.allow_extras();  // named by our own message, in finish()

        const char* interactive = "Options of the interactive program";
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

        add_files(command(CommandLine::Command::Report, "report",
                          "the contour report of each file, to standard output",
                          "Writes each file's report to standard output, byte for byte "
                          "what the printer would receive (CR LF line ends), the reports "
                          "following one another as on the paper.\n\n" +
                              std::string(kBatchFailures)),
                  line_.files, "layer-model files, read in turn", true);

        CLI::App* picks =
            command(CommandLine::Command::Picks, "picks", "the picks of each file as CSV or JSON",
                    "Writes one record per contour pick of each file to standard output, in the "
                    "order of the walk. CSV (RFC 4180, UTF-8, CR LF): the header "
                    "file,title,unit,pick,depth,contour,last_depth, then one row per pick; a "
                    "sounding without picks is one row with pick, depth and contour empty. JSON: "
                    "one document {\"soundings\": [{\"file\", \"title\", \"unit\", "
                    "\"last_depth\", \"picks\": [{\"depth\", \"contour\"}]}], \"errors\": "
                    "[{\"file\", \"error\", \"message\"}]}. Titles and units are written in "
                    "UTF-8; depths and contour values as the shortest decimal that reads back to "
                    "the stored single-precision number.\n\n" +
                        std::string(kBatchFailures));
        picks->add_option("--format", format_, described("csv (the default) or json"))
            ->option_text("csv|json");
        add_files(picks, line_.files, "layer-model files, read in turn", true);

        add_files(command(CommandLine::Command::Check, "check",
                          "how each file is read, where the format is quiet",
                          "Reads each file exactly as report does and says, one line "
                          "'FILE:LINE: note' each, where the file format lets something "
                          "pass without an error: a line feed alone in a file of CR LF lines, a "
                          "tab or line feed between the digits of a number, text after the "
                          "number in a numeric field, a field without digits read as 0, "
                          "depths that do not increase, lines after the last counted "
                          "layer, a count that is not a whole number; and the file's own "
                          "failure with its number, with the value that causes it where a "
                          "depth, a resistivity or the count is out of range.\n\n"
                          "Exit status: 0 when nothing was said, 1 otherwise, 2 for a "
                          "usage error."),
                  line_.files, "layer-model files", true);

        CLI::App* plot = command(CommandLine::Command::Plot, "plot",
                                 "one sounding's profile and picks on log-log axes",
                                 "Draws the profile of one sounding and its contour picks on "
                                 "log-log axes into OUT, a picture whose extension (.svg, "
                                 ".png or .pdf) says its format, or - for SVG on standard output. "
                                 "OUT is replaced whole, or left as it was; a FIFO or a device is "
                                 "written into. Beside the depth plot stands the sounding-curve "
                                 "panel: the model's apparent-resistivity curve, the field data of "
                                 "--data with their error bars and the RMS misfit, and the layers "
                                 "as a staircase. What the reading of FILE noticed "
                                 "is written on standard error as report writes it.\n\n"
                                 "Exit status: 0 when the picture was written, 1 when the "
                                 "sounding failed or OUT could not be written, 2 for a usage "
                                 "error.");
        // Required, but checked after the file: what is missing first is said first.
        pictures_[plot] =
            plot->add_option("-o,--output", line_.plot.output,
                             described("the picture: OUT.svg, OUT.png or OUT.pdf (required)"))
                ->option_text("OUT");
        formatter_->needed_options[plot] = " -o OUT";
        plot->add_option("--data", line_.plot_curve.data,
                         described("field data beside the model's curve, in a panel of its own"))
            ->option_text("FIELD.csv");
        add_array_options(plot, plot_array_, plot_mn2_, nullptr);
        plot->add_option("--ranges", line_.plot_ranges,
                         described("shade the envelope of the models that fit as well and draw "
                                   "each pick's depth band, from invert --ranges"))
            ->option_text("RANGES.json");
        formatter_->needed.insert(
            plot->add_option("FILE", plot_file_, "the layer-model file")->type_name(""));
        files_of_[plot] = &plot_files_;

        CLI::App* section =
            command(CommandLine::Command::Section, "section",
                    "the contoured section under a line of soundings",
                    "Draws the contoured resistivity section under a line of soundings into OUT "
                    "(.svg, .png or .pdf): the stations are the FILEs, one unit apart in the order "
                    "given, or the rows of --line LINE.csv (file, and position or x,y or lon,lat, "
                    "elevation if wanted), not both. "
                    "Each output is replaced whole, or all are left as they were; a FIFO or a "
                    "device is written into, and - is standard output (SVG for OUT), for one "
                    "of them. "
                    "What the reading of a sounding noticed is written on standard error as "
                    "report writes it.\n\n"
                    "Exit status: 0 when every station was drawn, 1 when one was left out or "
                    "nothing could be drawn or written, 2 for a usage error.");
        pictures_[section] =
            section
                ->add_option("-o,--output", line_.section.output,
                             described("the picture: OUT.svg, OUT.png or OUT.pdf (required)"))
                ->option_text("OUT");
        formatter_->needed_options[section] = " -o OUT";
        section
            ->add_option("--geojson", line_.section.geojson,
                         described("also write the contour lines in WGS 84 as GeoJSON to G "
                                   "(needs map coordinates)"))
            ->option_text("G");
        section
            ->add_option("--map", line_.section.map,
                         described("also write the stations and the line as GeoJSON to M "
                                   "(needs map coordinates)"))
            ->option_text("M");
        section
            ->add_option("--contours", line_.section.contours,
                         described("also write every contour vertex as CSV to C: level, piece, "
                                   "vertex, position, elevation, depth"))
            ->option_text("C");
        section
            ->add_option("--grid", line_.section.grid,
                         described("also write the section as a Surfer 6 ASCII grid to G.grd"))
            ->option_text("G.grd");
        section
            ->add_option("--grid-size", grid_size_,
                         described("the grid's columns and rows (default 200,100)"))
            ->option_text("NX,NY");
        section
            ->add_option("--xyz", line_.section.xyz,
                         described("also write the panels' nodes as XYZ to X"))
            ->option_text("X");
        section
            ->add_option("--line", line_.section.line,
                         described("the stations and their positions, instead of FILEs"))
            ->option_text("LINE.csv");
        section
            ->add_option("--crs", line_.section.crs,
                         described("the CRS of the line file's x,y: EPSG:NNNN or any CRS that "
                                   "PROJ reads"))
            ->option_text("CRS");
        depth_axis_option_ =
            section
                ->add_option("--depth-axis", depth_axis_,
                             described("log or linear; default linear (elevation) where the "
                                       "line gives elevations, else log"))
                ->option_text("log|linear");
        section
            ->add_option("--unit", line_.section.unit,
                         described("the unit of depth, M or FT, default the first "
                                   "sounding's; soundings in the other are converted, "
                                   "a foot being 0.3048 m"))
            ->option_text("M|FT");
        section
            ->add_option("--max-depth", max_depth_,
                         described("the picture ends D below the lowest station's ground, in "
                                   "the section's unit, so that lines can be drawn alike"))
            ->option_text("D");
        section
            ->add_option("--colour-range", colour_range_,
                         described("the colour scale from LO to HI ohm-m instead of the "
                                   "section's own, so that lines can be compared"))
            ->option_text("LO,HI");
        section->add_flag("--apparent", line_.section.apparent,
                          described("the apparent-resistivity pseudo-section: each station's "
                                    "field data (the line's data column), else its model's "
                                    "curve, against AB/2 downward"));
        add_files(section, line_.section.files, "the soundings, in order along the line", false);

        CLI::App* invert = command(
            CommandLine::Command::Invert, "invert", "a layered model fitted to field data",
            "Fits a layered model to the sounding curve of FILE (the field data of curve "
            "--data: CSV, or FILE.xlsx[:SHEET]) by damped least squares in the logarithms of the "
            "resistivities "
            "and thicknesses, from several starting models, and writes it to MODEL.lyr "
            "(CR LF, 9 significant digits, the last layer's depth twice the last boundary). "
            "Readings without an error are taken at 3 %. The fit (layers, chi2, RMS percent, "
            "iterations) is written on standard error, and so is the depth of investigation "
            "(Oldenburg & Li 1999, index 0.1). With --ranges, RANGES.json gets each layer's "
            "ranges and each pick's depth band over the models whose total chi2 is at most "
            "the best's plus the 90 % point of the chi-square distribution for the free "
            "parameters: their most-squares extremes, an end null (and said) where the "
            "search box, not the data, ends it; and the depth of investigation.\n\n"
            "With --line, every station of LINE.csv is inverted (-j at once; alone, or "
            "with --lateral as one problem tied along the line) and -o DIR gets each "
            "station's NAME.lyr and NAME.ranges.json and a line.csv for section --line.\n\n"
            "Exit status: 0 when the files were written, 1 when the data or the fit failed "
            "or a file could not be written (nothing is written then; with --line, a "
            "station that failed, the others written), 2 for a usage error.");
        invert
            ->add_option("-o,--output", line_.invert.output,
                         described("the model file to write (required); with --line, "
                                   "the directory of the line's models"))
            ->option_text("MODEL.lyr")
            ->required();
        formatter_->needed_options[invert] = " -o MODEL.lyr";
        invert_layers_ =
            invert
                ->add_option("--layers", line_.invert.layers,
                             described("the number of layers, 2 to 12; default the count up "
                                       "to 8 of least BIC (X2 + k ln N), with at most half as "
                                       "many free parameters k as readings N"))
                ->option_text("N");
        invert->add_flag("--smooth", line_.invert.smooth,
                         described("30 layers growing downward, only resistivities free, "
                                   "smoothed until chi2 is 1"));
        invert
            ->add_option("--fix", line_.invert.fixes,
                         described("hold a resistivity, a thickness or the depth of a "
                                   "layer's bottom: rho2=15, h1=1.5, d2=12 (repeatable)"))
            ->option_text("PARAM=VALUE")
            ->allow_extra_args(false);
        invert
            ->add_option("--title", line_.invert.title,
                         described("the model's title; default the data file's name"))
            ->option_text("TEXT");
        invert
            ->add_option(
                "--unit", line_.invert.unit,
                described("the unit of depths; default the field data's (M or FT), else M"))
            ->option_text("UNIT");
        invert
            ->add_option("--ranges", line_.invert.ranges,
                         described("also write the equivalent models' ranges and the depth of "
                                   "investigation as JSON"))
            ->option_text("RANGES.json");
        invert
            ->add_option("--line", line_.invert_line.line,
                         described("invert every station of a line file with a data column; "
                                   "-o names the directory for the models, ranges and line.csv"))
            ->option_text("LINE.csv");
        invert
            ->add_option("-j,--jobs", line_.invert_line.jobs,
                         described("stations inverted at once with --line; default the cores"))
            ->option_text("N");
        invert_lateral_ =
            invert
                ->add_option("--lateral", invert_lateral_text_,
                             described("with --line, one problem for the line: neighbours 50 m "
                                       "apart tied to differ by a factor of about W (default "
                                       "1.2) in each resistivity and thickness"))
                ->option_text("[W]")
                ->expected(0, 1);
        invert
            ->add_option("--crs", line_.invert_line.crs,
                         described("the CRS of the line's x,y columns, for their distances"))
            ->option_text("CRS");
        formatter_->needed.insert(
            invert->add_option("FILE", invert_file_, "the field data (CSV or .xlsx)")
                ->type_name(""));
        files_of_[invert] = &invert_files_;
        CLI::App* curve = command(
            CommandLine::Command::Curve, "curve",
            "each model's apparent-resistivity curve, as data",
            "Writes the apparent resistivity of each layered model (the last layer a "
            "half-space) at each electrode spacing to standard output, in the model's unit of "
            "depth: by default 6 a decade at the field's usual values (1, 1.47, 2.15, 3.16, "
            "4.64, 6.81 times a power of ten) from a tenth of the first depth to ten times the "
            "last boundary, above MN/2. With --data, at the data's own spacings, with the "
            "data beside them and, in JSON, the misfit. CSV (RFC 4180, UTF-8, CR LF): the "
            "header file,ab2,mn2,rhoa (Wenner file,a,rhoa), then data where field data are "
            "given. JSON: {\"curves\": [{\"file\", \"array\", \"points\": [{\"ab2\", "
            "\"mn2\", \"rhoa\"}], \"misfit\": {\"points\", \"rms_percent\", \"chi2\"}}], "
            "\"errors\": [{\"file\", \"error\", \"message\"}]}. Numbers are the shortest "
            "decimal that reads back to the double. A field-data file is CSV (a comma, "
            "semicolon, tab or blanks between fields; a decimal comma where the comma parts "
            "no fields) or an Excel workbook, FILE.xlsx or FILE.xlsx:SHEET, with the header "
            "AB/2 (or a) and rho_a, and optionally MN/2 and error (relative, or in %); or V "
            "and I for rhoa = K V / I. Names are matched without case, blanks, _ and .; a "
            "unit after a name in () or [] is used: m or ft, ohm.m, V, mV, A, mA, %.\n\n" +
                std::string(kBatchFailures));
        add_array_options(curve, curve_array_, curve_mn2_, &curve_spacings_);
        curve
            ->add_option("--data", line_.curve.data,
                         described("field data: the curves at their spacings, beside them"))
            ->option_text("FIELD.csv");
        curve
            ->add_option("--line", line_.curve.line,
                         described("the stations of a line, instead of FILEs; its data column "
                                   "names each station's field data"))
            ->option_text("LINE.csv");
        curve->add_option("--format", format_, described("csv (the default) or json"))
            ->option_text("csv|json");
        add_files(curve, line_.curve.files, "layer-model files, read in turn", false);
        outputs_ = {{plot->get_option("-o"), "-o"},
                    {section->get_option("-o"), "-o"},
                    {section->get_option("--geojson"), "--geojson"},
                    {section->get_option("--xyz"), "--xyz"},
                    {section->get_option("--map"), "--map"},
                    {section->get_option("--contours"), "--contours"},
                    {section->get_option("--grid"), "--grid"},
                    {invert->get_option("-o"), "-o"},
                    {invert->get_option("--ranges"), "--ranges"}};
    }

    ParseResult parse(const std::vector<std::string>& args) {
        ParseResult r;
        // Everything after the first "--" is an operand of the command. It is
        // split off here: the parser would end a command at a "--" that
        // follows some of its operands and read on as the program's options.
        const auto mark = std::find(args.begin(), args.end(), std::string("--"));
        std::vector<std::string> reversed(args.begin(), mark);
        std::reverse(reversed.begin(), reversed.end());
        const std::vector<std::string> after(mark == args.end() ? mark : mark + 1, args.end());
        try {
            app_.parse(reversed);
        } catch (const CLI::CallForHelp&) {
            line_.command = CommandLine::Command::Help;
            r.help = app_.help();
            // The parser leaves two empty lines between groups of options.
            for (std::size_t at; (at = r.help.find("\n\n\n")) != std::string::npos;) {
                r.help.erase(at, 1);
            }
        } catch (const CLI::ParseError& e) {
            r.error = message_of(e);
        }
        r.usage = usage_name();
        if (r.error.empty() && line_.command != CommandLine::Command::Help) {
            r.error = bracketed_operand(std::vector<std::string>(args.begin(), mark));
        }
        if (r.error.empty() && line_.command != CommandLine::Command::Help) {
            r.error = finish(after);
        }
        r.line = std::move(line_);
        return r;
    }

  private:
    // A command: its line in the program's help, and the text under its own.
    CLI::App* command(CommandLine::Command which, const char* name, const char* summary,
                      const std::string& details) {
        CLI::App* sub = app_.add_subcommand(name, summary);
        sub->group("Commands");
        sub->fallthrough();  // the program's options are taken after a command too, as always
        sub->footer(wrap(details, 79));
        commands_.emplace_back(sub, which);
        return sub;
    }

    void add_array_options(CLI::App* sub, std::string& array, std::string& mn2,
                           std::string* spacings) {
        sub->add_option("--array", array,
                        described("schlumberger (the default) or wenner; --data's own "
                                  "where not given"))
            ->option_text("NAME");
        sub->add_option("--mn2", mn2,
                        described("Schlumberger's MN/2 for every spacing; 0 (the default) is "
                                  "the ideal array"))
            ->option_text("B");
        if (spacings) {
            sub->add_option("--spacings", *spacings,
                            described("the spacings AB/2 (Wenner: a), instead of the usual ones"))
                ->option_text("S1,S2,...");
        }
    }

    CLI::Option* add_files(CLI::App* sub, std::vector<std::string>& files, const char* description,
                           bool needed) {
        CLI::Option* opt = sub->add_option("FILE", files, described(description))->type_name("");
        if (needed) formatter_->needed.insert(opt);
        files_of_[sub] = &files;
        return opt;
    }

    CLI::App* chosen() const {
        for (const auto& [sub, which] : commands_) {
            if (sub->parsed()) return sub;
        }
        return nullptr;
    }

    std::string usage_name() const {
        const CLI::App* sub = chosen();
        return sub == nullptr ? "vescontour" : "vescontour " + sub->get_name();
    }

    // The parser's own messages, in the words of the others where they say
    // the same thing.
    static std::string message_of(const CLI::ParseError& e) {
        const std::string what = e.what();
        // "--drive: 1 required X=DIR missing"
        const std::size_t colon = what.find(':');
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
        for (const auto& [sub, which] : commands_) {
            const std::string& name = sub->get_name();
            const std::size_t allowed = std::max<std::size_t>(1, name.size() / 3);
            if (word.size() > name.size() + allowed) continue;
            const std::size_t d = edit_distance(ascii_upper(word), ascii_upper(name));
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
        if (best.empty() && begins == 1) best = begun;
        return best.empty() ? best : "--" + best;
    }

    // The parser takes an operand in brackets, "[a,b]", for the list of its
    // items: a file named so is refused before "--" rather than read as
    // others. An option's value is taken whole and stays.
    std::string bracketed_operand(const std::vector<std::string>& before) const {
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
            for (const auto& [sub, which] : commands_) kept = kept || kept_whole(sub, a);
            if (!kept) {
                return "the operand " + quoted_name(a) +
                       " would be read as a list; give a file named so after --";
            }
        }
        return {};
    }

    // Checks what the parser leaves to the program and fills the command line.
    std::string finish(const std::vector<std::string>& after) {
        CLI::App* sub = chosen();
        if (sub != nullptr) {
            for (const auto& [s, which] : commands_) {
                if (s == sub) line_.command = which;
            }
        }
        // What the parser did not take: options it does not know and operands
        // of nothing.
        const std::vector<std::string> extra = app_.remaining(true);
        if (!extra.empty()) {
            const std::string& a = extra.front();
            const bool option = a.size() > 1 && a[0] == '-';
            if (!option && sub == nullptr) {
                if (const std::string near = nearest_command(a); !near.empty()) {
                    return "no command " + quoted_name(a) + "; did you mean " + quoted_name(near) +
                           "?";
                }
            }
            if (option) {
                const std::string near = nearest_option(a, sub);
                return "unknown option " + quoted_name(a) +
                       (near.empty() ? "" : "; did you mean " + quoted_name(near) + "?");
            }
            return "unexpected argument " + quoted_name(a);
        }
        if (sub != nullptr && files_of_.count(sub) != 0) {
            auto& files = *files_of_.at(sub);
            files.insert(files.end(), after.begin(), after.end());
        } else if (!after.empty()) {
            return "unexpected argument " + quoted_name(after.front());
        }
        if (version_) {
            line_.command = CommandLine::Command::Version;
            return {};
        }
        for (const std::string& d : drives_) {
            DriveMapping m{};
            if (std::string e = parse_drive(d, m); !e.empty()) return e;
            line_.drives.push_back(m);
        }
        if (std::string e = printer_error(line_.printer); !e.empty()) return e;
        if (!timeout_.empty()) {
            if (std::string e = parse_timeout(timeout_, line_.printer_timeout); !e.empty()) {
                return e;
            }
        }
        using C = CommandLine::Command;
        switch (line_.command) {
            case C::Report:
            case C::Picks:
            case C::Check:
                if (line_.files.empty()) {
                    return sub->get_name() + " needs at least one layer-model file";
                }
                break;
            case C::Plot:
                if (!plot_file_.empty()) plot_files_.insert(plot_files_.begin(), plot_file_);
                if (plot_files_.empty()) return "plot needs a layer-model file";
                if (plot_files_.size() != 1) return "plot needs one layer-model file";
                line_.plot.file = plot_files_.front();
                break;
            case C::Invert:
                if (!invert_file_.empty())
                    invert_files_.insert(invert_files_.begin(), invert_file_);
                if (!line_.invert_line.line.empty()) {
                    if (!invert_files_.empty()) {
                        return "invert takes a field-data file or --line LINE.csv, not both";
                    }
                } else if (invert_files_.size() != 1) {
                    return "invert needs one field-data file";
                }
                if (invert_lateral_->count() != 0) {
                    line_.invert_line.lateral = true;
                    if (!invert_lateral_text_.empty() &&
                        !(parse_number(invert_lateral_text_, line_.invert_line.lateral_factor) &&
                          line_.invert_line.lateral_factor > 1)) {
                        return "--lateral wants a factor above 1, not " +
                               quoted_name(invert_lateral_text_);
                    }
                }
                if (line_.invert_line.line.empty()) {
                    for (const char* o : {"--lateral", "--jobs", "--crs"}) {
                        if (sub->count(o) != 0) return std::string(o) + " goes with --line";
                    }
                } else if (sub->count("--jobs") != 0 && line_.invert_line.jobs < 1) {
                    return "--jobs wants 1 or more, not " + std::to_string(line_.invert_line.jobs);
                }
                // 0 stands for "not given" in the options.
                if (invert_layers_->count() != 0 && line_.invert.layers == 0) {
                    return "--layers wants 2 to 12, not 0";
                }
                if (!invert_files_.empty()) line_.invert.file = invert_files_.front();
                break;
            case C::Section:
                if (line_.section.files.empty() && line_.section.line.empty()) {
                    return "section needs the layer-model files or --line LINE.csv";
                }
                if (!line_.section.files.empty() && !line_.section.line.empty()) {
                    return "section takes the layer-model files or --line LINE.csv, not both";
                }
                break;
            case C::Curve: {
                CurveOptions& c = line_.curve;
                if (c.files.empty() && c.line.empty()) {
                    return "curve needs the layer-model files or --line LINE.csv";
                }
                if (!c.files.empty() && !c.line.empty()) {
                    return "curve takes the layer-model files or --line LINE.csv, not both";
                }
                if (!c.data.empty() && !c.line.empty()) {
                    return "curve takes --data or the line's data column, not both";
                }
                if (curve_spacings_.empty() && sub->get_option("--spacings")->count() != 0) {
                    return "--spacings wants the spacings S1,S2,..., not an empty list";
                }
                if (std::string e = parse_array(curve_array_, curve_mn2_, curve_spacings_, c.array);
                    !e.empty()) {
                    return e;
                }
                c.array_given = !curve_array_.empty();
                if ((!c.data.empty() || !c.line.empty()) && !curve_spacings_.empty()) {
                    return "curve takes --spacings or field data, not both";
                }
                if ((!c.data.empty() || !c.line.empty()) && !curve_mn2_.empty()) {
                    return "--mn2 is for curves without field data, which give their own";
                }
                c.json = format_ == "json";
                break;
            }
            default:
                break;
        }
        if (line_.command == C::Plot) {
            if (std::string e = parse_array(plot_array_, plot_mn2_, {}, line_.plot_curve.array);
                !e.empty()) {
                return e;
            }
            line_.plot_curve.array_given = !plot_array_.empty();
            if (!line_.plot_curve.data.empty() && !plot_mn2_.empty()) {
                return "--mn2 is for curves without field data, which give their own";
            }
        }
        if (pictures_.count(sub) != 0 && pictures_.at(sub)->count() == 0) {
            return "--output is required";
        }
        for (const auto& [option, name] : outputs_) {
            if (option->count() > 0 && option->results().back().empty()) {
                return name + " needs a file name, not ''";
            }
        }
        if (format_ == "json") {
            line_.picks_format = PicksFormat::Json;
        } else if (format_ != "csv") {
            return "--format wants csv or json, not " + quoted_name(format_);
        }
        if (const std::optional<GridSize> size = parse_grid_size(grid_size_)) {
            line_.section.grid_columns = size->columns;
            line_.section.grid_rows = size->rows;
        } else {
            return "--grid-size wants NX,NY, each from 2 to 32767 and 2^24 nodes at most, not " +
                   quoted_name(grid_size_);
        }
        if (std::string& unit = line_.section.unit; !unit.empty()) {
            if (ascii_upper(unit) != "M" && ascii_upper(unit) != "FT") {
                return "--unit wants M or FT, not " + quoted_name(unit);
            }
            unit = ascii_upper(unit);
        }
        if (!max_depth_.empty() &&
            !(parse_number(max_depth_, line_.section.max_depth) && line_.section.max_depth > 0)) {
            return "--max-depth wants a depth above 0, not " + quoted_name(max_depth_);
        }
        if (!colour_range_.empty()) {
            const std::size_t comma = colour_range_.find(',');
            double lo = 0, hi = 0;
            if (comma == std::string::npos || !parse_number(colour_range_.substr(0, comma), lo) ||
                !parse_number(colour_range_.substr(comma + 1), hi) || !(lo > 0) || !(hi > lo)) {
                return "--colour-range wants LO,HI in ohm-m with 0 < LO < HI, not " +
                       quoted_name(colour_range_);
            }
            line_.section.colour_range = {lo, hi};
        }
        line_.section.depth_axis_given = depth_axis_option_ && depth_axis_option_->count() > 0;
        if (depth_axis_ == "linear") {
            line_.section.linear_depth = true;
        } else if (depth_axis_ != "log") {
            return "--depth-axis wants log or linear, not " + quoted_name(depth_axis_);
        }
        return {};
    }

    CommandLine& line_;
    CLI::App app_{kDescription, "vescontour"};
    Formatter* formatter_ = nullptr;
    std::vector<std::pair<CLI::App*, CommandLine::Command>> commands_;
    std::map<const CLI::App*, std::vector<std::string>*> files_of_;
    std::map<const CLI::App*, CLI::Option*> pictures_;  // the picture, where one is required
    bool version_ = false;
    std::vector<std::string> drives_;
    std::string timeout_;
    std::string format_ = "csv";
    std::string depth_axis_ = "log";
    CLI::Option* depth_axis_option_ = nullptr;
    std::string grid_size_ = "200,100";
    std::string max_depth_, colour_range_;
    std::string plot_file_;
    std::vector<std::string> plot_files_;  // plot_file_, and those after "--"
    std::string invert_file_;
    CLI::Option* invert_layers_ = nullptr;
    CLI::Option* invert_lateral_ = nullptr;
    std::string invert_lateral_text_;
    std::vector<std::string> invert_files_;
    std::string plot_array_;  // empty: not given
    std::string plot_mn2_;
    std::string curve_array_;
    std::string curve_mn2_;
    std::string curve_spacings_;
    std::vector<std::pair<const CLI::Option*, std::string>> outputs_;  // the outputs, as spelt
};

}  // namespace

std::string usage_error_text(const std::string& usage, const std::string& error) {
    return "vescontour: " + shown_text(error) + "\nTry '" + usage +
           " --help' for more information.\n";
}

ParseResult parse_command_line(const std::vector<std::string>& args) {
    CommandLine line;
    return Parser(line).parse(args);
}

}  // namespace vc

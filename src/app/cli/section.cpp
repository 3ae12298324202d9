// section -o OUT FILE... | --line LINE.csv: the contoured section under a line.
#include "app/cli/command_parser.hpp"
#include "app/commands/grid_size.hpp"
#include "core/text.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;
using namespace vc::io;
using namespace vc::draw;

namespace {

class SectionParser : public CommandParser {
  public:
    SectionParser(CLI::App& app, HelpFormatter& formatter, CommandLine& line)
        : CommandParser(add_command(
              app, "section", "the contoured section under a line of soundings",
              "Draws the contoured resistivity section under a line of soundings into OUT "
              "(.svg, .png or .pdf): the stations are the FILEs, one unit apart in the order "
              "given, or the rows of --line LINE.csv (file, and position or x,y or lon,lat, "
              "elevation if wanted), not both. Each output is replaced whole, or all are left "
              "as they were; a FIFO or a device is written into, and - is standard output "
              "(SVG for OUT), for one of them. What the reading of a sounding noticed is "
              "written on standard error as report writes it.\n\n"
              "Exit status: 0 when every station was drawn, 1 when one was left out or "
              "nothing could be drawn or written, 2 for a usage error.")),
          options_(line.section) {
        picture_ = sub_->add_option("-o,--output", options_.output,
                                    described("the picture: OUT.svg, OUT.png or OUT.pdf "
                                              "(required)"))
                       ->option_text("OUT");
        formatter.needed_options[sub_] = " -o OUT";
        declare_exports();
        declare_line();
        declare_scales();
        add_files(sub_, formatter, options_.files, "the soundings, in order along the line", false);
    }

    std::vector<std::string>& operands() override { return options_.files; }

    std::optional<std::string> check(CommandLine&) override {
        if (options_.files.empty() && options_.line.empty()) {
            return "section needs the layer-model files or --line LINE.csv";
        }
        if (!options_.files.empty() && !options_.line.empty()) {
            return "section takes the layer-model files or --line LINE.csv, not both";
        }
        NamedOutputs outputs = {{picture_, "-o"}};
        for (const char* name : {"--geojson", "--xyz", "--map", "--contours", "--grid"}) {
            outputs.emplace_back(sub_->get_option(name), name);
        }
        if (std::optional<std::string> e = output_error(picture_, outputs)) return e;
        return check_scales();
    }

  private:
    void declare_exports() {
        sub_->add_option("--geojson", options_.geojson,
                         described("also write the contour lines in WGS 84 as GeoJSON to G "
                                   "(needs map coordinates)"))
            ->option_text("G");
        sub_->add_option("--map", options_.map,
                         described("also write the stations and the line as GeoJSON to M "
                                   "(needs map coordinates)"))
            ->option_text("M");
        sub_->add_option("--contours", options_.contours,
                         described("also write every contour vertex as CSV to C: level, piece, "
                                   "vertex, position, elevation, depth"))
            ->option_text("C");
        sub_->add_option("--grid", options_.grid,
                         described("also write the section as a Surfer 6 ASCII grid to G.grd"))
            ->option_text("G.grd");
        sub_->add_option("--grid-size", grid_size_,
                         described("the grid's columns and rows (default 200,100)"))
            ->option_text("NX,NY");
        sub_->add_option("--xyz", options_.xyz,
                         described("also write the panels' nodes as XYZ to X"))
            ->option_text("X");
    }

    void declare_line() {
        sub_->add_option("--line", options_.line,
                         described("the stations and their positions, instead of FILEs"))
            ->option_text("LINE.csv");
        sub_->add_option("--crs", options_.crs,
                         described("the CRS of the line file's x,y: EPSG:NNNN or any CRS that "
                                   "PROJ reads"))
            ->option_text("CRS");
    }

    void declare_scales() {
        depth_axis_option_ =
            sub_->add_option("--depth-axis", depth_axis_,
                             described("log or linear; default linear (elevation) where the "
                                       "line gives elevations, else log"))
                ->option_text("log|linear");
        sub_->add_option("--unit", options_.unit,
                         described("the unit of depth, M or FT, default the first "
                                   "sounding's; soundings in the other are converted, "
                                   "a foot being 0.3048 m"))
            ->option_text("M|FT");
        sub_->add_option("--max-depth", max_depth_,
                         described("the picture ends D below the lowest station's ground, in "
                                   "the section's unit, so that lines can be drawn alike"))
            ->option_text("D");
        sub_->add_option("--colour-range", colour_range_,
                         described("the colour scale from LO to HI ohm-m instead of the "
                                   "section's own, so that lines can be compared"))
            ->option_text("LO,HI");
        sub_->add_flag("--apparent", options_.apparent,
                       described("the apparent-resistivity pseudo-section: each station's "
                                 "field data (the line's data column), else its model's "
                                 "curve, against AB/2 downward"));
    }

    std::optional<std::string> check_scales() {
        if (const std::optional<GridSize> size = parse_grid_size(grid_size_)) {
            options_.grid_columns = size->columns;
            options_.grid_rows = size->rows;
        } else {
            return "--grid-size wants NX,NY, each from 2 to 32767 and 2^24 nodes at most, not " +
                   quoted_name(grid_size_);
        }
        if (std::string& unit = options_.unit; !unit.empty()) {
            if (ascii_upper(unit) != "M" && ascii_upper(unit) != "FT") {
                return "--unit wants M or FT, not " + quoted_name(unit);
            }
            unit = ascii_upper(unit);
        }
        if (!max_depth_.empty() &&
            !(option_number(max_depth_, options_.max_depth) && options_.max_depth > 0)) {
            return "--max-depth wants a depth above 0, not " + quoted_name(max_depth_);
        }
        if (!colour_range_.empty()) {
            const std::size_t comma = colour_range_.find(',');
            double lo = 0, hi = 0;
            if (comma == std::string::npos || !option_number(colour_range_.substr(0, comma), lo) ||
                !option_number(colour_range_.substr(comma + 1), hi) || !(lo > 0) || !(hi > lo)) {
                return "--colour-range wants LO,HI in ohm-m with 0 < LO < HI, not " +
                       quoted_name(colour_range_);
            }
            options_.colour_range = {lo, hi};
        }
        options_.depth_axis_given = depth_axis_option_->count() > 0;
        if (depth_axis_ == "linear") {
            options_.linear_depth = true;
        } else if (depth_axis_ != "log") {
            return "--depth-axis wants log or linear, not " + quoted_name(depth_axis_);
        }
        return std::nullopt;
    }

    SectionOptions& options_;
    CLI::Option* picture_ = nullptr;
    CLI::Option* depth_axis_option_ = nullptr;
    std::string depth_axis_ = "log";
    std::string grid_size_ = "200,100";
    std::string max_depth_, colour_range_;
};

}  // namespace

std::unique_ptr<CommandParser> declare_section(CLI::App& app, HelpFormatter& formatter,
                                               CommandLine& line) {
    return std::make_unique<SectionParser>(app, formatter, line);
}

}  // namespace vc::app

// plot -o OUT FILE: one sounding's profile and picks.
#include "app/cli/command_parser.hpp"

namespace vc::app {

using namespace vc::draw;

namespace {

class PlotParser : public CommandParser {
  public:
    PlotParser(CLI::App& app, HelpFormatter& formatter, CommandLine& line)
        : CommandParser(add_command(
              app, "plot", "one sounding's profile and picks on log-log axes",
              "Draws the profile of one sounding and its contour picks on log-log axes into "
              "OUT, a picture whose extension (.svg, .png or .pdf) says its format, or - for "
              "SVG on standard output. OUT is replaced whole, or left as it was; a FIFO or a "
              "device is written into. Beside the depth plot stands the sounding-curve panel: "
              "the model's apparent-resistivity curve, the field data of --data with their "
              "error bars and the RMS misfit, and the layers as a staircase. What the reading "
              "of FILE noticed is written on standard error as report writes it.\n\n"
              "Exit status: 0 when the picture was written, 1 when the sounding failed or "
              "OUT could not be written, 2 for a usage error.")) {
        // Required, but checked after the file: what is missing first is said first.
        picture_ = sub_->add_option("-o,--output", line.plot.output,
                                    described("the picture: OUT.svg, OUT.png or OUT.pdf "
                                              "(required)"))
                       ->option_text("OUT");
        formatter.needed_options[sub_] = " -o OUT";
        sub_->add_option("--data", line.plot_curve.data,
                         described("field data beside the model's curve, in a panel of its own"))
            ->option_text("FIELD.csv");
        add_array_options(sub_, array_, mn2_, nullptr);
        sub_->add_option("--ranges", line.plot_ranges,
                         described("shade the envelope of the models that fit as well and draw "
                                   "each pick's depth band, from invert --ranges"))
            ->option_text("RANGES.json");
        formatter.needed.insert(
            sub_->add_option("FILE", file_, "the layer-model file")->type_name(""));
    }

    std::vector<std::string>& operands() override { return files_; }

    std::optional<std::string> check(CommandLine& line) override {
        if (!file_.empty()) files_.insert(files_.begin(), file_);
        if (files_.empty()) return "plot needs a layer-model file";
        if (files_.size() != 1) return "plot needs one layer-model file";
        line.plot.file = files_.front();
        if (std::optional<std::string> e = parse_array(array_, mn2_, {}, line.plot_curve.array)) {
            return e;
        }
        line.plot_curve.array_given = !array_.empty();
        if (!line.plot_curve.data.empty() && !mn2_.empty()) {
            return "--mn2 is for curves without field data, which give their own";
        }
        return output_error(picture_, {{picture_, "-o"}});
    }

  private:
    CLI::Option* picture_ = nullptr;
    std::string file_;
    std::vector<std::string> files_;  // file_, and those after "--"
    std::string array_;               // empty: not given
    std::string mn2_;
};

}  // namespace

std::unique_ptr<CommandParser> declare_plot(CLI::App& app, HelpFormatter& formatter,
                                            CommandLine& line) {
    return std::make_unique<PlotParser>(app, formatter, line);
}

}  // namespace vc::app

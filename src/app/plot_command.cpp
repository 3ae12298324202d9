#include "app/plot_command.hpp"

#include "app/read_sounding.hpp"
#include "draw/picture.hpp"
#include "host/output_files.hpp"

namespace vc {

int run_plot(const PlotOptions& options, std::FILE* err) {
    const std::optional<ImageFormat> format = image_format_of(options.output);
    if (!format) {
        std::fprintf(err, "vescontour: plot: the output '%s' must end in .svg, .png or .pdf\n",
                     options.output.c_str());
        return 2;
    }
    ContourLevels levels;
    load_contour_levels(levels);
    Sounding s;
    if (!read_sounding(options.file, levels, s, err)) return 1;
    const std::string error =
        write_files_whole({{options.output, draw_sounding(s, levels, *format)}});
    if (!error.empty()) {
        std::fprintf(err, "vescontour: cannot write %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace vc

#include "app/plot_command.hpp"

#include <stdexcept>

#include "app/draw_module.hpp"
#include "app/read_sounding.hpp"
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
    std::string error;
    const DrawFunctions* draw = draw_functions(error);
    if (!draw) {
        std::fprintf(err, "vescontour: plot: cannot load the drawing: %s\n", error.c_str());
        return 1;
    }
    std::string bytes;
    try {
        bytes = collect_drawing(
            [&](const DrawSink& sink) { draw->sounding(s, levels, *format, sink); });
    } catch (const std::runtime_error& e) {
        std::fprintf(err, "vescontour: cannot draw %s: %s\n", options.output.c_str(), e.what());
        return 1;
    }
    error = write_files_whole({{options.output, std::move(bytes)}});
    if (!error.empty()) {
        std::fprintf(err, "vescontour: cannot write %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace vc

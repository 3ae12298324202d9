#include "app/plot_command.hpp"

#include <stdexcept>

#include "app/batch.hpp"
#include "app/cli.hpp"
#include "app/draw_module.hpp"
#include "core/text.hpp"
#include "host/output_files.hpp"
#include "section/section.hpp"

namespace vc {

namespace {

int usage_error(std::FILE* err, const std::string& error) {
    std::fputs(usage_error_text("vescontour plot", "plot: " + error).c_str(), err);
    return 2;
}

// Draws the sounding read from path into output; returns the exit status.
int draw_and_write(const std::string& path, const Sounding& s, ImageFormat format,
                   const std::string& output, std::FILE* err) {
    if (!profile_depths_increase(s.profile)) {
        std::fprintf(err,
                     "vescontour: %s: warning: the profile's depths do not increase; its picks "
                     "may be missing\n",
                     shown_name(path).c_str());
    }
    ContourLevels levels;
    load_contour_levels(levels);
    std::string error;
    const DrawFunctions* draw = draw_functions(error);
    if (!draw) {
        std::fprintf(err, "vescontour: plot: cannot load the drawing: %s\n",
                     shown_text(error).c_str());
        return 1;
    }
    std::string bytes;
    try {
        bytes =
            collect_drawing([&](const DrawSink& sink) { draw->sounding(s, levels, format, sink); });
    } catch (const std::runtime_error& e) {
        std::fprintf(err, "vescontour: cannot draw %s: %s\n", shown_name(output).c_str(),
                     shown_text(e.what()).c_str());
        return 1;
    }
    error = write_files_whole({{output, std::move(bytes)}});
    if (!error.empty()) {
        std::fprintf(err, "vescontour: cannot write %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int run_plot(const PlotOptions& options, std::FILE* err) {
    // Standard output takes SVG, the picture that is text.
    const std::optional<ImageFormat> format =
        options.output == "-" ? ImageFormat::svg : image_format_of(options.output);
    if (!format) {
        return usage_error(
            err, "the output " + quoted_name(options.output) + " must end in .svg, .png or .pdf");
    }
    if (options.output != "-" && same_file(options.output, options.file)) {
        return usage_error(err, "-o " + quoted_name(options.output) +
                                    " would overwrite the sounding " + quoted_name(options.file));
    }
    if (const std::string e = check_outputs({options.output}); !e.empty()) {
        std::fprintf(err, "vescontour: cannot write %s\n", e.c_str());
        return 1;
    }
    // Read as report reads it: its notes and its failure named the same way.
    int status = 0;
    const int read =
        run_batch({options.file}, err, [&](const std::string& path, const Sounding& s) {
            status = draw_and_write(path, s, *format, options.output, err);
            return true;
        });
    return read != 0 ? read : status;
}

}  // namespace vc

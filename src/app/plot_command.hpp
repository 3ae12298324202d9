// `vescontour plot`: one sounding on log-log axes, as SVG, PNG or PDF.
#pragma once

#include <cstdio>
#include <string>

namespace vc {

struct PlotOptions {
    std::string file;    // the layer-model file
    std::string output;  // OUT.svg, OUT.png or OUT.pdf
};

// Returns the exit status: 0 written, 1 the sounding failed or the output
// could not be written, 2 a usage error (an unknown extension).
int run_plot(const PlotOptions& options, std::FILE* err);

}  // namespace vc

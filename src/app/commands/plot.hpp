// `vescontour plot`: one sounding on log-log axes, as SVG, PNG or PDF.
#pragma once

#include <cstdio>
#include <string>

#include "core/sounding.hpp"
#include "draw/picture.hpp"
#include "forward/spacings.hpp"
#include "io/field_data.hpp"

namespace vc::app {

struct PlotOptions {
    std::string file;    // the layer-model file
    std::string output;  // OUT.svg, OUT.png or OUT.pdf
};

// The sounding-curve panel beside the plot.
struct PlotCurveOptions {
    std::string data;            // FIELD.csv beside the model's curve, or empty
    forward::ArrayChoice array;  // the curve's array without data (its spacings: the usual ones)
    bool array_given = false;
};

// Returns the exit status: 0 written, 1 the sounding failed or the output
// could not be written, 2 a usage error (an unknown extension).
// With ranges (RANGES.json of invert --ranges), their envelope and bands too.
int run_plot(const PlotOptions& options, std::FILE* err, const PlotCurveOptions& curve = {},
             const std::string& ranges = {});

// The curve panel of the sounding read from path: the model's curve at 20
// spacings a decade, with data (may be nullptr) one branch for each MN/2 of
// Schlumberger readings over their AB/2; the data and the misfit. False, with
// the reason on err where the curve was asked for, when the model gives none.
bool make_curve_panel(const std::string& path, const core::Sounding& s,
                      const PlotCurveOptions& options, const io::FieldData* data,
                      draw::CurvePanel& panel, std::FILE* err);

}  // namespace vc::app

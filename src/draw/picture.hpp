// The pictures: one sounding on log-log axes and the contoured section of a
// line of soundings, each as the bytes of an SVG, PNG or PDF file drawn by
// the same code.
//
// The drawing is built as a module of its own that the picture commands load
// when they run (app/commands/picture_output.hpp), so that cairo and what it pulls in
// never load for the report or the interactive program.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/contours.hpp"
#include "core/sounding.hpp"
#include "forward/ranges.hpp"
#include "section/section.hpp"

namespace vc::draw {

enum class ImageFormat { svg, png, pdf };

// Resistivity across, depth downward, both logarithmic: the layered model as
// a staircase, the profile through its points, the levels as faint lines and
// each pick marked with its depth; with ranges, their envelope shaded under
// the staircase and each band a bar along its level.
std::string draw_sounding(const core::Sounding& sounding, const core::ContourLevels& levels,
                          ImageFormat format, const forward::RangesOverlay* ranges = nullptr);

// The sounding-curve panel beside the plot: spacing across and apparent
// resistivity up, both logarithmic with equal decades; the model's curve as a
// line, the field data as marks with their error bars, and the layered model
// as a staircase on the same axes (depth across, resistivity up).
struct CurvePanel {
    bool wenner = false;          // spacings are a, else AB/2
    std::vector<double> spacing;  // the model's curve
    std::vector<double> rhoa;
    // Where each branch of the curve starts in spacing (none: one branch).
    // With field data read at several MN/2, each MN/2 has its branch over its
    // readings' AB/2, the classic offset segments.
    std::vector<std::size_t> branch_starts;
    std::vector<double> data_spacing;  // the field data, or none
    std::vector<double> data_rhoa;
    std::vector<double> data_error;  // relative; 0 where not given
    double rms_percent = 0.0;        // the misfit, with data
};

// The plot of draw_sounding with the curve panel beside it.
std::string draw_sounding_with_curve(const core::Sounding& sounding,
                                     const core::ContourLevels& levels, const CurvePanel& curve,
                                     ImageFormat format,
                                     const forward::RangesOverlay* ranges = nullptr);

struct SectionStyle {
    std::string title;
    std::string unit;           // of positions, elevations and depths
    bool linear_depth = false;  // elevation - depth on a linear axis
    bool numbered = false;      // the positions are the stations' numbers, of no unit
    // The soundings' units of depth as "M, FT" when they differ (each is drawn
    // in its own), else empty.
    std::string depth_units{};
    std::string depth_word = "depth";  // what the vertical axis holds ("AB/2": a pseudo-section)
    // The pick bands of invert --ranges, drawn on their stations' columns.
    struct StationBands {
        double position = 0.0;
        std::vector<forward::RangesOverlay::Band> bands;
    };
    std::vector<StationBands> bands = {};
    // Of each station in order, the label of its position (position_labels);
    // empty: each position to 6 significant digits.
    std::vector<std::string> position_labels = {};
    std::string note = {};  // a line under the title, or empty
    // The picture ends this far below the lowest ground; 0: at the grid's deepest.
    double max_depth = 0;
    // The colour scale's ends in log10 ohm-m; equal: the field's own lowest and highest.
    double colour_lo = 0, colour_hi = 0;
    // The stations' depths of investigation (their ranges files'), in order
    // of position: below the line through them, linear in position between
    // neighbouring stations as the field is, the field is veiled.
    using StationDoi = vc::section::StationDoi;
    std::vector<section::StationDoi> dois = {};
};

// The label under the position axis (UTF-8).
std::string position_axis_label(const SectionStyle& style);

// The section: log resistivity in colour with its legend, the contour lines
// with their values, the stations along the top, the ground line.
//
// Vertical axis. Linear: elevation - depth. Logarithmic: the depth below the
// highest ground, E_max - (elevation - depth), so that the axis is still one
// of elevation - depth (contour lines keep their shape under it) and the
// ground line of a station lower than the highest one lies its elevation
// difference below the top; on a flat line it is the plain depth.
std::string draw_section(const std::vector<section::Station>& stations,
                         const section::SectionGrid& grid,
                         const std::vector<section::SectionLine>& lines,
                         const core::ContourLevels& levels, const SectionStyle& style,
                         ImageFormat format);

// Where a drawing of the module puts its bytes, or its failure's message. The
// module and the program each have their own copy of the C++ runtime, so no
// memory they own and no exception crosses between them: the bytes are copied
// by the caller's append, a failure is reported through fail.
struct DrawSink {
    void* context;
    void (*append)(void* context, const char* bytes, std::size_t size);
    void (*fail)(void* context, const char* message);
};

// What the module hands its loader.
struct DrawFunctions {
    int version;  // kDrawVersion of the module's build
    void (*sounding)(const core::Sounding&, const core::ContourLevels&, ImageFormat,
                     const DrawSink&);
    void (*section)(const std::vector<section::Station>&, const section::SectionGrid&,
                    const std::vector<section::SectionLine>&, const core::ContourLevels&,
                    const SectionStyle&, ImageFormat, const DrawSink&);
    void (*sounding_curve)(const core::Sounding&, const core::ContourLevels&, const CurvePanel&,
                           ImageFormat, const DrawSink&);
    // Either plot with ranges (curve may be nullptr: no panel).
    void (*sounding_ranges)(const core::Sounding&, const core::ContourLevels&,
                            const CurvePanel* curve, const forward::RangesOverlay&, ImageFormat,
                            const DrawSink&);
};

// Changes whenever DrawFunctions or a type it takes changes.
inline constexpr int kDrawVersion = 11;

}  // namespace vc::draw

// The module's one exported symbol.
extern "C" const vc::draw::DrawFunctions* vescontour_draw_functions();

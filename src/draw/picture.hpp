// The pictures: one sounding on log-log axes and the contoured section of a
// line of soundings, each as the bytes of an SVG, PNG or PDF file drawn by
// the same code.
//
// The drawing is built as a module of its own that the picture commands load
// when they run (app/draw_module.hpp), so that cairo and what it pulls in
// never load for the report or the interactive program.
#pragma once

#include <string>
#include <vector>

#include "core/contours.hpp"
#include "core/sounding.hpp"
#include "section/section.hpp"

namespace vc {

enum class ImageFormat { svg, png, pdf };

// Resistivity across, depth downward, both logarithmic: the layered model as
// a staircase, the profile through its points, the levels as faint lines and
// each pick marked with its depth.
std::string draw_sounding(const Sounding& sounding, const ContourLevels& levels,
                          ImageFormat format);

struct SectionStyle {
    std::string title;
    std::string unit;           // of positions, elevations and depths
    bool linear_depth = false;  // elevation - depth on a linear axis
};

// The section: log resistivity in colour with its legend, the contour lines
// with their values, the stations along the top, the ground line.
//
// Vertical axis. Linear: elevation - depth. Logarithmic: the depth below the
// highest ground, E_max - (elevation - depth), so that the axis is still one
// of elevation - depth (contour lines keep their shape under it) and the
// ground line of a station lower than the highest one lies its elevation
// difference below the top; on a flat line it is the plain depth.
std::string draw_section(const std::vector<Station>& stations, const SectionGrid& grid,
                         const std::vector<SectionLine>& lines, const ContourLevels& levels,
                         const SectionStyle& style, ImageFormat format);

// What the module hands its loader. A failure inside a drawing throws
// std::runtime_error.
struct DrawFunctions {
    int version;  // kDrawVersion of the module's build
    std::string (*sounding)(const Sounding&, const ContourLevels&, ImageFormat);
    std::string (*section)(const std::vector<Station>&, const SectionGrid&,
                           const std::vector<SectionLine>&, const ContourLevels&,
                           const SectionStyle&, ImageFormat);
};

// Changes whenever DrawFunctions or a type it takes changes.
inline constexpr int kDrawVersion = 1;

}  // namespace vc

// The module's one exported symbol.
extern "C" const vc::DrawFunctions* vescontour_draw_functions();

// What the pictures fit to their data: the ends of a logarithmic axis, the
// depth axis's label of a section in more than one unit, and the warning a
// plot shows in the picture. Pure; internal to draw/ and its tests.
#pragma once

#include <string>

#include "core/sounding.hpp"
#include "draw/picture.hpp"

namespace vc::draw {

// The log10 of the ends of an axis from smallest to largest (both above 0):
// the nearest 1, 2 or 5 times a power of ten at or beyond each, so that the
// axis ends at a decade or at a 2 or 5 tick, not whole decades past the data.
struct LogRange {
    double lo, hi;
};
LogRange fitted_log_range(double smallest, double largest);

// The label of a section's vertical axis: elevation, depth, or depth below the
// highest ground, with its unit, or all the soundings' units when they differ.
std::string depth_axis_label(const SectionStyle& style, bool flat);

// What the plot of s says in the picture about a profile it cannot pick
// reliably, or nothing.
std::string plot_warning(const core::Sounding& s);

}  // namespace vc::draw

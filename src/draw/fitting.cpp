#include "draw/fitting.hpp"

#include <cmath>

#include "draw/canvas.hpp"
#include "section/section.hpp"

namespace vc::draw {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;

namespace {

// log10 of the largest 1, 2 or 5 times a power of ten at or below v, or, when
// up, of the smallest at or above it. A value a hair off a tick (as log10 and
// pow leave it) counts as on it.
double tick_at_or_beyond(double v, bool up) {
    constexpr double kSlack = 1e-9;
    const double l = std::log10(v);
    const double decade = std::floor(l + kSlack);
    const double steps[] = {0, std::log10(2.0), std::log10(5.0), 1};
    if (up) {
        for (double s : steps) {
            if (decade + s >= l - kSlack) return decade + s;
        }
        return decade + 1;
    }
    for (int i = 3; i >= 0; --i) {
        if (decade + steps[i] <= l + kSlack) return decade + steps[i];
    }
    return decade;
}

}  // namespace

LogRange fitted_log_range(double smallest, double largest) {
    LogRange r{tick_at_or_beyond(smallest, false), tick_at_or_beyond(largest, true)};
    if (r.hi <= r.lo) r.hi = tick_at_or_beyond(std::pow(10.0, r.lo) * 1.5, true);
    return r;
}

std::string depth_axis_label(const SectionStyle& style, bool flat) {
    // Soundings in different units are drawn as they are: the label says so.
    const std::string unit = style.depth_units.empty()
                                 ? cairo_text(style.unit)
                                 : cairo_text(style.depth_units) + ", each sounding in its own";
    if (style.linear_depth) return "elevation (" + unit + ")";
    return (flat ? style.depth_word + " (" : style.depth_word + " below the highest ground (") +
           unit + ")";
}

std::string plot_warning(const Sounding& s) {
    if (profile_depths_increase(s.profile)) return {};
    return "warning: the profile's depths do not increase; its picks may be missing";
}

}  // namespace vc::draw

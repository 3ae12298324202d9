/*
 * Turns a choice of array into the spreads a forward response is computed at, using default
 * spacings scaled to the layering where none are given, and separately samples a range evenly in
 * log spacing.
 */
#include "forward/spacings.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

namespace vc::forward {

std::vector<double> usual_spacings(const EarthLayers& earth, double min_spacing) {
    double bottom = 0.0;
    for (double h : earth.thickness) bottom += h;
    // Thicknesses 5 and 20 give the range 0.5 to 250; a lone half-space gives 0.1 to 10, which
    // yields 13 values.
    const double from = earth.thickness.empty() ? 0.1 : 0.1 * earth.thickness.front();
    const double to = earth.thickness.empty() ? 10.0 : 10.0 * bottom;
    static const char* const kSteps[] = {"1", "1.47", "2.15", "3.16", "4.64", "6.81"};
    std::vector<double> out;
    // Each value is the double nearest its decimal, as a crew writes it.
    for (int decade = static_cast<int>(std::floor(std::log10(from))) - 1;; ++decade) {
        for (const char* step : kSteps) {
            const std::string text = std::string(step) + "e" + std::to_string(decade);
            const double v = std::strtod(text.c_str(), nullptr);
            // Values only rise, so the first one past the range ends both loops; the slack keeps
            // an end value that rounding shifted.
            if (v > to * (1 + 1e-12)) return out;
            if (v >= from * (1 - 1e-12) && v > min_spacing) out.push_back(v);
        }
    }
}

std::vector<Electrodes> spreads_of(const ArrayChoice& choice, const EarthLayers& earth) {
    const std::vector<double> spacings =
        choice.spacings.empty() ? usual_spacings(earth, choice.wenner ? 0.0 : choice.mn2)
                                : choice.spacings;
    std::vector<Electrodes> spreads;
    // For Wenner, s is the electrode spacing a, not AB/2.
    for (double s : spacings)
        spreads.push_back(choice.wenner ? wenner_electrodes(s) : Electrodes{s, choice.mn2});
    return spreads;
}

std::vector<double> curve_spacings(double lo, double hi) {
    std::vector<double> v;
    for (int k = 0;; ++k) {
        // Computed from lo each time, so rounding does not build up. Needs lo above 0 to reach a
        // positive hi.
        v.push_back(lo * std::pow(10.0, k / 20.0));
        // The last value may pass hi: 1 to 11 ends at about 11.22.
        if (v.back() >= hi * (1 - 1e-12)) break;
    }
    return v;
}

}  // namespace vc::forward

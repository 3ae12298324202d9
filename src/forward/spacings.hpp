// The spacings a model's sounding curve is computed at.
#pragma once

#include <vector>

#include "forward/response.hpp"

namespace vc::forward {

// The array a curve is computed for when no field data say it.
struct ArrayChoice {
    bool wenner = false;
    double mn2 = 0.0;              // Schlumberger's MN/2 (0: ideal)
    std::vector<double> spacings;  // AB/2, or a for Wenner; empty: usual_spacings
};

// The field's usual spacings, 6 a decade (1, 1.47, 2.15, 3.16, 4.64, 6.81
// times a power of ten), from a tenth of the first depth to ten times the
// last boundary (one layer: 0.1 to 10). Those not above min_spacing are left out.
std::vector<double> usual_spacings(const EarthLayers& earth, double min_spacing = 0.0);

// The spreads of the choice for a model.
std::vector<Electrodes> spreads_of(const ArrayChoice& choice, const EarthLayers& earth);

// The spacings of a drawn curve from lo to hi at 20 a decade from lo, the
// last at or beyond hi, so that the curve reaches its last datum.
std::vector<double> curve_spacings(double lo, double hi);

}  // namespace vc::forward

// A model's sounding curve as the commands use it: the spacings it is drawn
// at, the field data beside it and the misfit between them.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "forward/response.hpp"
#include "io/field_data.hpp"

namespace vc {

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

struct Misfit {
    std::size_t points = 0;
    double rms_percent = 0.0;  // 100 sqrt(mean(((model - data) / data)^2))
    std::optional<double>
        chi2;  // mean(((model - data) / (error data))^2), when every error is given
};

Misfit misfit_of(std::span<const double> model, std::span<const FieldReading> data);

}  // namespace vc

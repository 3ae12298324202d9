// The misfit of a model's curve against field data.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace vc::forward {

struct Misfit {
    std::size_t points = 0;
    double rms_percent = 0.0;  // 100 sqrt(mean(((model - data) / data)^2))
    std::optional<double>
        chi2;  // mean(((model - data) / (error data))^2), when every error is given
};

// How a reading's term of chi2 is rounded, r being (model - data) / data and
// e its relative error: (r / e)^2 for the curve's figures, r^2 / e^2 for the
// inversion's. The two differ in the last bit for about half of all readings;
// each caller keeps the figures it has always given.
enum class ChiTerm { ratio_squared, square_over_square };

// The misfit of model against data, reading by reading; an error not above
// 0 is one not given, and chi2 is then none. Empty data: 0 points, rms 0.
Misfit misfit_of(std::span<const double> model, std::span<const double> data,
                 std::span<const double> error, ChiTerm term = ChiTerm::ratio_squared);

}  // namespace vc::forward

/*
 * One pass sums the squared relative differences, plain for rms_percent and over the squared error
 * for chi2.
 */
#include "forward/misfit.hpp"

#include <cmath>

namespace vc::forward {

Misfit misfit_of(std::span<const double> model, std::span<const double> data,
                 std::span<const double> error, ChiTerm term) {
    Misfit m;
    m.points = data.size();
    if (data.empty()) return m;
    double squares = 0.0;
    double chi2 = 0.0;
    bool errors = true;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const double r = (model[i] - data[i]) / data[i];
        const double e = error[i];
        squares += r * r;
        // One error not above 0 clears this for good, so chi2 stays empty while rms_percent still
        // counts every reading.
        errors = errors && e > 0.0;
        // Model 110, data 100, error 0.05: r = 0.1 adds about 4.
        if (errors) chi2 += term == ChiTerm::ratio_squared ? (r / e) * (r / e) : r * r / (e * e);
    }
    const double n = static_cast<double>(data.size());
    m.rms_percent = 100.0 * std::sqrt(squares / n);
    if (errors) m.chi2 = chi2 / n;
    return m;
}

}  // namespace vc::forward

/*
 * Turns a position along a line into a map point by binary search, with the caller's geodesic in
 * place of straight interpolation when no CRS is given.
 */
#include "section/line_trace.hpp"

#include <algorithm>
#include <cstddef>

namespace vc::section {

void LineTrace::point_at(long double p, double& px, double& py,
                         const GeodesicPoint& geodesic) const {
    const auto at = std::lower_bound(position.begin(), position.end(), p,
                                     [](float a, long double b) { return a < b; });
    auto i = static_cast<std::size_t>(at - position.begin());
    if (i < position.size() && position[i] == p) {
        px = x[i], py = y[i];
        return;
    }
    // The trace must hold at least one row, since an end row is read here.
    if (i == 0 || i == position.size()) {  // outside the trace: held at its end
        i = i == 0 ? 0 : position.size() - 1;
        px = x[i], py = y[i];
        return;
    }
    // Here p lies strictly between the two positions, so the divisor is positive: 15 between 10
    // and 20 gives 0.5.
    const long double t =
        (p - position[i - 1]) / (static_cast<long double>(position[i]) - position[i - 1]);
    if (crs.empty()) {  // along the geodesic, which the positions measure
        geodesic(x[i - 1], y[i - 1], x[i], y[i], static_cast<double>(t), px, py);
        return;
    }
    px = static_cast<double>(x[i - 1] + t * (static_cast<long double>(x[i]) - x[i - 1]));
    py = static_cast<double>(y[i - 1] + t * (static_cast<long double>(y[i]) - y[i - 1]));
}

}  // namespace vc::section

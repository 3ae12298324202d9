// The station of an apparent-resistivity pseudo-section from its readings:
// AB/2 standing for depth, so that the section's field, grid and contours
// serve it unchanged.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "section/section.hpp"

namespace vc::section {

// One reading of a sounding curve: AB/2 and the natural logarithm of rho_a.
struct ApparentReading {
    double ab2 = 0.0;
    double log_rhoa = 0.0;
};

// The station of the points, in any order: one point to each AB/2 in
// increasing order, the points at one AB/2 (where the crew changed MN/2)
// taken together by their geometric mean; a spacing that is no greater than
// the one before as a float is left out. Nothing when fewer than two
// spacings remain.
std::optional<Station> apparent_station_of(std::vector<ApparentReading> points, std::string name,
                                           float position);

}  // namespace vc::section

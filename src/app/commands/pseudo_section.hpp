// The stations of the apparent-resistivity pseudo-section: each sounding's
// field data where the line gives them, else its model's curve, with AB/2
// standing for depth so that the section's field, grid and contours serve
// it unchanged.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "core/sounding.hpp"
#include "section/section.hpp"

namespace vc::app {

// The station of the sounding read from path: its readings of data_path
// (readings at the same AB/2, where the crew changed MN/2, taken together
// by their geometric mean), or without data its model's ideal Schlumberger
// curve at the usual spacings. Nothing, with the failure named on err, when
// the data cannot be read, a reading is beyond the single-precision range
// of the section, or the model gives no curve; the caller names the station.
std::optional<section::Station> apparent_station(const std::string& path, const core::Sounding& s,
                                                 const std::string& data_path, std::string name,
                                                 float position, std::FILE* err);

}  // namespace vc::app

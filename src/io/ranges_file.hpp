// The ranges file of invert --ranges, read back for the pictures: the
// envelope of the models that fit as well and each pick's depth band.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "forward/ranges.hpp"

namespace vc::io {

// The most bytes a ranges file may have: a few kilobytes are written for a
// model of 30 layers.
constexpr std::size_t kRangesFileLimit = std::size_t{1} << 20;

// What is wrong with a ranges file: "not JSON: ...", or the entry at fault
// ("pick 2's depth is not a number above 0").
struct RangesFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the pictures draw of the file's bytes; throws RangesFileError where
// they are not a ranges file.
forward::RangesOverlay parse_ranges_file(std::string_view bytes);

// The pick bands as far as the data decide them: a band below the depth of
// investigation doi is left out, one that crosses it ends there (its deep end
// then closed, at doi). doi 0 (none given) keeps them all.
std::vector<forward::RangesOverlay::Band> bands_above(
    const std::vector<forward::RangesOverlay::Band>& bands, double doi);

}  // namespace vc::io

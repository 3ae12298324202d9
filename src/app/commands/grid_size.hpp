// The grid of section --grid: its size as the option gives it.
#pragma once

#include <optional>
#include <string_view>

#include "io/section_exports.hpp"

namespace vc::app {

// NX,NY as --grid-size takes it (each from 2 to 32767, Surfer's limit, and no
// more than 2^24 nodes in all); nothing when it is not that.
std::optional<io::GridSize> parse_grid_size(std::string_view text);

}  // namespace vc::app

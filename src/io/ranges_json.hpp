// The ranges file of invert --ranges: the models that fit as well as the best
// one, each layer's ranges, each pick's depth band and the envelope, as JSON
// (an open end, where the search box and not the data ended a range, null).
#pragma once

#include <string>

#include "forward/inversion.hpp"

namespace vc::io {

std::string ranges_json(const forward::Ranges& ranges);

}  // namespace vc::io

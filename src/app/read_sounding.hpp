// One sounding read from a host path for the picture commands.
#pragma once

#include <cstdio>
#include <string>

#include "core/sounding.hpp"

namespace vc {

// Reads, builds and picks the sounding at path into s. A failure is named on
// err as the batch report names it ("vescontour: FILE: TEXT (error N)") and
// gives false.
bool read_sounding(const std::string& path, const ContourLevels& levels, Sounding& s,
                   std::FILE* err);

}  // namespace vc

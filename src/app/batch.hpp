// The batch form of the main job: layer-model files in, their reports out.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/byte_source.hpp"
#include "core/contours.hpp"
#include "core/layer_model.hpp"

namespace vc {

// The records one run keeps from sounding to sounding.
struct Sounding {
    LayerModel model;
    Profile profile;
    ContourLevels levels;
    PickList picks;
    Sounding() { load_contour_levels(levels); }
};

// Reads the file open under number, profiles and picks it, and returns the
// bytes the printer receives for its report. Failures are raised.
std::string sounding_report(OpenFiles& files, std::int16_t number, Sounding& s);

// Writes each file's report to out; a file that fails writes nothing of its
// report and is named on err with its error. Returns the exit status: 0 when
// every file succeeded, 1 otherwise.
int run_report(const std::vector<std::string>& paths, std::FILE* out, std::FILE* err);

}  // namespace vc

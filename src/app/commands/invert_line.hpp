// `vescontour invert --line LINE.csv -o DIR`: every station of a line file
// inverted, on all cores, each alone or with --lateral as one problem tied
// along the line; DIR gets each station's model and ranges and a line file
// that section draws as it stands.
#pragma once

#include <cstdio>
#include <string>

#include "app/commands/invert.hpp"

namespace vc::app {

struct InvertLineOptions {
    std::string line;             // LINE.csv; empty: invert works on one sounding
    std::string crs;              // --crs, for a line on map coordinates
    int jobs = 0;                 // threads; 0: the machine's cores
    bool lateral = false;         // one problem for the line
    double lateral_factor = 0.0;  // --lateral W; 0: the default
};

// The default of --lateral W: neighbours 50 m apart differ by about this
// factor (one standard deviation) in each resistivity and thickness.
constexpr double kLateralFactor = 1.2;
constexpr double kLateralDistance = 50.0;

// Returns the exit status: 0 every station written, 1 one failed (the others
// are written) or nothing could be written, 2 a usage error. The outputs of
// options.output (the directory) are written together, whole, or the old
// ones are left in place.
int run_invert_line(const InvertOptions& options, const InvertLineOptions& line, std::FILE* err);

}  // namespace vc::app

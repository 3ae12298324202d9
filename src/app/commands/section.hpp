// `vescontour section`: the contoured resistivity section under a line of
// soundings, as a picture, and its contour lines and grid for other tools.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vc::app {

struct SectionOptions {
    std::vector<std::string> files;  // soundings one unit apart, in order (without line)
    std::string line;                // LINE.csv: the stations' rows, or empty
    std::string output;              // OUT.svg, OUT.png or OUT.pdf
    std::string geojson;             // contour lines as GeoJSON, or empty
    std::string xyz;                 // grid nodes as XYZ, or empty
    std::string crs;                 // the CRS of the line file's x,y, or empty
    std::string map;                 // stations and line as GeoJSON, or empty
    std::string contours;            // contour vertices as CSV, or empty
    std::string grid;                // the section as a Surfer 6 ASCII grid, or empty
    std::string unit;                // --unit: M or FT, or empty for the first sounding's
    int grid_columns = 200, grid_rows = 100;
    bool linear_depth = false;      // --depth-axis linear
    bool depth_axis_given = false;  // else linear where the stations have elevations, else log
    bool apparent = false;          // the apparent-resistivity pseudo-section
    double max_depth = 0;           // --max-depth: where the picture ends; 0 the section's deepest
    std::optional<std::pair<double, double>> colour_range;  // --colour-range, ohm-m
};

// The soundings come from files or from line, never both (the command line
// holds to it). Returns the exit status: 0 all stations drawn, 1 a station
// was left out or nothing could be drawn or written, 2 a usage error.
int run_section(const SectionOptions& options, std::FILE* err);

}  // namespace vc::app

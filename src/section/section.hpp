// A line of soundings as a field: stations along the line, the grid on which
// the field is known exactly, and its contour lines at the levels.
//
// Notation: x is the position along the line, z = log10_of(depth) and
// v = log10_of(resistivity). At a station, v along z is the broken line
// through its profile's points (z_j, v_j), held at its end values above the
// first point and below the last; between neighbouring stations v is linear
// in x. The grid's columns are every station's position (and positions
// between), its rows every station's z_j (and rows between), so inside a cell
// the field is bilinear and on the nodes it is exact.
#pragma once

#include <string>
#include <vector>

#include "core/contours.hpp"
#include "core/profile.hpp"
#include "section/contour_grid.hpp"

namespace vc {

struct Station {
    std::string name;
    float position = 0.0f;
    float elevation = 0.0f;
    std::vector<float> depth;  // the profile's points, in order
    std::vector<float> resistivity;
};

// Whether a profile can stand in a section: at least two points, the depths
// and their logarithms increasing from point to point.
bool profile_depths_increase(const Profile& profile);

// The station of a profile whose depths increase.
Station station_of(const Profile& profile, std::string name, float position, float elevation);

struct GridOptions {
    int columns_between = 12;          // columns from one station to the next
    long double max_row_step = 0.04L;  // largest step of z between rows
};

struct SectionGrid {
    RectGrid field;                       // x: positions, y: z, value: v
    std::vector<float> station_depth;     // of each row: the profile depth it came from, or 0
    std::vector<float> node_resistivity;  // of each node: a station's own point, or 0

    long double depth(std::size_t row) const;
    long double resistivity(std::size_t row, std::size_t column) const;
};

// The grid of stations in increasing order of position, at least two, each
// with increasing depths. Throws std::invalid_argument otherwise.
SectionGrid build_section_grid(const std::vector<Station>& stations,
                               const GridOptions& options = {});

// The field at any position and depth inside the stations' span (bilinear in
// the grid's cell, held at the end rows above and below them).
long double field_at(const SectionGrid& grid, long double position, long double z);

// Ground elevation along the line: linear between neighbouring stations,
// held at the end stations beyond them.
long double elevation_at(const std::vector<Station>& stations, long double position);

struct SectionPoint {
    long double position = 0.0L;
    long double depth = 0.0L;
};

struct SectionLine {
    float value = 0.0f;  // the level
    std::vector<SectionPoint> points;
};

// The contour lines of every level, in the order of the levels.
std::vector<SectionLine> contour_section(const SectionGrid& grid, const ContourLevels& levels);

}  // namespace vc

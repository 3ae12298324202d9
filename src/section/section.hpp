// A line of soundings as a field: stations along the line, the panels on
// which the field is contoured, and its contour lines at the levels.
//
// Notation: x is the position along the line, z = log10_of(depth) and
// v = log10_of(resistivity). At a station, v along z is the broken line
// through its profile's points (z_j, v_j), held at its end values above the
// first point and below the last; between neighbouring stations v is linear
// in x. So between two neighbouring stations the field depends on those two
// alone: each such panel is a grid of its own, whose columns are the two
// stations' positions (and positions between) and whose rows are the two
// stations' z_j (and rows between); inside a cell the field is bilinear and
// on the nodes it is exact. Neighbouring panels share their station's column.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/contours.hpp"
#include "core/profile.hpp"
#include "section/contour_grid.hpp"

namespace vc::section {

struct Station {
    std::string name;
    float position = 0.0f;
    float elevation = 0.0f;
    std::vector<float> depth;  // the profile's points, in order
    std::vector<float> resistivity;
};

// A station's depth of investigation (its ranges file's), at its position.
struct StationDoi {
    double position = 0.0, doi = 0.0;
};

// Whether a profile can stand in a section: at least two points, the depths
// and their logarithms increasing from point to point.
bool profile_depths_increase(const core::Profile& profile);

// The station of a profile whose depths increase.
Station station_of(const core::Profile& profile, std::string name, float position, float elevation);

// The units of depth that a section converts between (1 ft = 0.3048 m).
enum class DepthUnit { metres, feet };

// The unit that a model's unit text names: M or FT (or METRE, METRES, METER,
// METERS, FOOT, FEET), in any letter case, blanks around; nothing for any other.
std::optional<DepthUnit> depth_unit_of(std::string_view text);

// The unit's name as the section shows it: M or FT.
const char* depth_unit_name(DepthUnit unit);

// A depth from one unit to another, in extended precision.
long double depth_in(long double depth, DepthUnit from, DepthUnit to);

// The station's depths from one unit to another, each stored in single
// precision; false, the station as it was, when a depth leaves the single
// range or the depths (and their logarithms) no longer increase.
bool convert_depths(Station& station, DepthUnit from, DepthUnit to);

// The labels of the stations' positions, in order: each position's shortest
// text that reads back to its float (fixed notation where that stays short);
// positions measured along a line on the map, with the fewest decimals (up
// to 6) that tell each from its neighbours, not a computed distance's
// millionths (53.0006).
std::vector<std::string> position_labels(const std::vector<Station>& stations, bool measured);

struct GridOptions {
    int columns_between = 12;          // columns from one station to the next
    long double max_row_step = 0.04L;  // largest step of z between rows
};

// The grid between stations `left` and left + 1. Its rows: both stations'
// profile depths, the section's shallowest and deepest depth, and rows
// between them at most max_row_step apart.
struct SectionPanel {
    std::size_t left = 0;
    RectGrid field;                    // x: positions, y: z, value: v
    std::vector<float> station_depth;  // of each row: the profile depth it came from, or 0
    // Of each row, for the left and the right station: the last profile point
    // at or above it (-1 above the first).
    std::vector<int> left_point, right_point;

    long double depth(std::size_t row) const;
};

struct SectionGrid {
    std::vector<Station> stations;
    std::vector<std::vector<long double>> z, v;  // each station's profile as z_j, v_j
    std::vector<SectionPanel> panels;            // panel s: stations s and s + 1
    float shallowest = 0.0f, deepest = 0.0f;     // the depths of every panel's first and last row
    long double lowest = 0.0L, highest = 0.0L;   // the least and greatest v

    // The panel that holds position, the end ones beyond the stations.
    std::size_t panel_at(long double position) const;
};

// The panels of stations in increasing order of position, at least two,
// each with increasing depths. Throws std::invalid_argument otherwise.
SectionGrid build_section_grid(const std::vector<Station>& stations,
                               const GridOptions& options = {});

// The field at any position and z: each station's broken line (held at its
// ends), linear between the two stations of the position's panel (held
// beyond the end stations).
long double field_at(const SectionGrid& grid, long double position, long double z);

// Ground elevation along the line: linear between neighbouring stations,
// held at the end stations beyond them.
long double elevation_at(const std::vector<Station>& stations, long double position);

// Every node of the panels once (a station's column, shared by its two
// panels, as the union of their rows): column after column along the line,
// each from the shallowest row down. A station's own profile points are
// among them with the station's own depth and resistivity.
struct SectionNode {
    long double position = 0.0L;
    long double depth = 0.0L;
    long double resistivity = 0.0L;
};
void for_each_node(const SectionGrid& grid, const std::function<void(const SectionNode&)>& visit);

struct SectionPoint {
    long double position = 0.0L;
    long double depth = 0.0L;
};

struct SectionLine {
    float value = 0.0f;  // the level
    std::vector<SectionPoint> points;
};

// The contour lines of every level, in the order of the levels: each panel
// contoured on its own and the pieces joined on the station columns, where a
// line crosses a station's column at that station's own pick of the level
// (the depth pick_contours gives, bit for bit).
std::vector<SectionLine> contour_section(const SectionGrid& grid,
                                         const core::ContourLevels& levels);

}  // namespace vc::section

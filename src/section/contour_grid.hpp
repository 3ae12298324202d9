// Contour lines of a field on a rectilinear grid: marching squares with
// linear interpolation along the cell edges, the pieces joined into polylines.
//
// A node counts as above a level when its value is at or above it, so a
// level that a node takes exactly puts a vertex on that node. A saddle cell
// (the two diagonals on opposite sides) is resolved by the mean of its four
// corners, the same way for every level: the corners on the other side of
// the mean are cut off.
#pragma once

#include <cstddef>
#include <vector>

namespace vc {

struct GridPoint {
    long double x = 0.0L;
    long double y = 0.0L;
    bool operator==(const GridPoint&) const = default;
};

// One contour line: open (ending on the grid's border) or closed (its last
// vertex equals its first). A node that takes the level on its own, with no
// line through it, is a line of two equal vertices.
using Polyline = std::vector<GridPoint>;

struct RectGrid {
    std::vector<long double> x;      // column coordinates, increasing
    std::vector<long double> y;      // row coordinates, increasing
    std::vector<long double> value;  // row by row: value[r * x.size() + c]

    long double at(std::size_t r, std::size_t c) const { return value[r * x.size() + c]; }
};

std::vector<Polyline> contour_lines(const RectGrid& grid, long double level);

}  // namespace vc

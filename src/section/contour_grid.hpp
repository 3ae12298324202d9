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
#include <cstdint>
#include <vector>

namespace vc::section {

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

// Where an open line ends: on which side of the border, and on which edge of
// it (the row r of the edge from row r to r + 1 on the left and right sides,
// the column c of the edge from column c to c + 1 on the bottom and top).
enum class GridSide : std::uint8_t { none, bottom, right, top, left };

struct GridEnd {
    GridSide side = GridSide::none;  // none: the line is closed, or a lone node
    std::size_t edge = 0;
};

struct GridLine {
    Polyline points;
    GridEnd start, finish;  // of points.front() and points.back()
};

// Contours a grid at its levels: prepare takes each node against the levels
// once, and then the lines of each level cost what its crossings cost, so
// that nothing is scanned, cleared or allocated for the whole grid per level.
// The working memory is kept from grid to grid.
class GridContourer {
  public:
    // levels increasing; grid stays in place until the last contour call.
    void prepare(const RectGrid& grid, const std::vector<long double>& levels);
    // The lines of the prepared grid at levels[k], appended to out: the open
    // ones from their ends, then the closed ones, then the lone nodes.
    void contour(std::size_t k, std::vector<GridLine>& out);
    // Both, for one level.
    void contour(const RectGrid& grid, long double level, std::vector<GridLine>& out);

  private:
    struct Edge {
        std::uint32_t stamp = 0;  // the call that last touched it
        bool done = false;
        std::int64_t next[2] = {-1, -1};
    };
    const RectGrid* grid_ = nullptr;
    std::vector<long double> levels_;
    std::vector<std::uint16_t> band_;                   // of each node: the levels at or below it
    std::vector<std::vector<std::uint32_t>> cells_;     // of each level: the cells it crosses
    std::vector<std::vector<std::uint32_t>> at_level_;  // of each level: the nodes that take it
    std::vector<Edge> edges_;
    std::vector<std::uint32_t> node_touched_;  // a vertex of a line lies on the node
    std::vector<std::size_t> crossed_;         // the edges crossed, in the order found
    std::uint32_t stamp_ = 0;
};

std::vector<Polyline> contour_lines(const RectGrid& grid, long double level);

}  // namespace vc::section

#include "section/contour_grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vc {

using namespace vc::section;
namespace {

// A grid with columns 0, 1, ... and rows 0, 1, ...; values given top row last.
RectGrid grid(std::size_t nx, std::vector<long double> values) {
    RectGrid g;
    for (std::size_t c = 0; c < nx; ++c) g.x.push_back(c);
    for (std::size_t r = 0; r < values.size() / nx; ++r) g.y.push_back(r);
    g.value = std::move(values);
    return g;
}

// The line with its vertices in a fixed direction, for comparison.
Polyline canonical(Polyline p) {
    auto less = [](const GridPoint& a, const GridPoint& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    };
    if (less(p.back(), p.front())) std::reverse(p.begin(), p.end());
    return p;
}

TEST(ContourLines, OneCornerAboveCutsItOffWithLinearInterpolation) {
    // Bottom row 0 0, top row 0 4: level 1 lies a quarter of the way to the 4.
    const auto lines = contour_lines(grid(2, {0, 0, 0, 4}), 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(canonical(lines[0]), (Polyline{{0.25L, 1}, {1, 0.25L}}));
}

TEST(ContourLines, NeighbouringCellsJoinIntoOnePolyline) {
    // The level runs between the rows across four cells: one vertex per column.
    const auto lines = contour_lines(grid(5, {0, 0, 0, 0, 0, 2, 2, 2, 2, 2}), 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(canonical(lines[0]),
              (Polyline{{0, 0.5L}, {1, 0.5L}, {2, 0.5L}, {3, 0.5L}, {4, 0.5L}}));
}

TEST(GridContourer, OpenLinesSayOnWhichEdgeOfTheBorderTheyEnd) {
    // Rows 0 .. 3; the level enters on the left between rows 1 and 2, leaves
    // at the bottom between columns 2 and 3.
    const RectGrid g = grid(4, {0, 0, 0, 2,  //
                                0, 0, 2, 2,  //
                                2, 2, 2, 2,  //
                                2, 2, 2, 2});
    GridContourer contourer;
    std::vector<GridLine> lines;
    contourer.contour(g, 1, lines);
    ASSERT_EQ(lines.size(), 1u);
    std::pair<GridSide, std::size_t> ends[] = {{lines[0].start.side, lines[0].start.edge},
                                               {lines[0].finish.side, lines[0].finish.edge}};
    if (ends[0].first != GridSide::left) std::swap(ends[0], ends[1]);
    EXPECT_EQ(ends[0], std::make_pair(GridSide::left, std::size_t{1}));
    EXPECT_EQ(ends[1], std::make_pair(GridSide::bottom, std::size_t{2}));
    // The same contourer again, on another level and on a closed line: its
    // memory of the first call is gone.
    lines.clear();
    contourer.contour(grid(3, {0, 0, 0, 0, 2, 0, 0, 0, 0}), 1, lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].start.side, GridSide::none);
    EXPECT_EQ(lines[0].points.front(), lines[0].points.back());
}

TEST(ContourLines, AHillGivesAClosedLine) {
    const auto lines = contour_lines(grid(3, {0, 0, 0, 0, 2, 0, 0, 0, 0}), 1);
    ASSERT_EQ(lines.size(), 1u);
    const Polyline& p = lines[0];
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p.front(), p.back());
    for (const GridPoint& v : p) EXPECT_EQ(std::fabs(v.x - 1) + std::fabs(v.y - 1), 0.5L);
}

TEST(ContourLines, SaddlesFollowTheMeanOfTheCorners) {
    struct Case {
        long double level;
        std::vector<Polyline> want;  // canonical, in order of the first vertex
    };
    // Corners bottom-left and top-right high (2), the others low (0); mean 1.
    const Case cases[] = {
        // The mean is above the level: the low corners are cut off.
        {0.5L, {{{0, 0.75L}, {0.25L, 1}}, {{0.75L, 0}, {1, 0.25L}}}},
        // The mean is below it: the high corners are cut off.
        {1.5L, {{{0, 0.25L}, {0.25L, 0}}, {{0.75L, 1}, {1, 0.75L}}}},
        // At the mean the centre counts as above, as a node would.
        {1.0L, {{{0, 0.5L}, {0.5L, 1}}, {{0.5L, 0}, {1, 0.5L}}}},
    };
    for (const Case& c : cases) {
        std::vector<Polyline> got;
        for (const Polyline& p : contour_lines(grid(2, {2, 0, 0, 2}), c.level)) {
            got.push_back(canonical(p));
        }
        std::sort(got.begin(), got.end(), [](const Polyline& a, const Polyline& b) {
            return a[0].x < b[0].x || (a[0].x == b[0].x && a[0].y < b[0].y);
        });
        EXPECT_EQ(got, c.want) << "level " << static_cast<double>(c.level);
    }
}

TEST(ContourLines, ANodeAtTheLevelIsAVertex) {
    // The middle row takes the level exactly: the line runs through its nodes.
    const auto lines = contour_lines(grid(3, {0, 0, 0, 1, 1, 1, 2, 2, 2}), 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(canonical(lines[0]), (Polyline{{0, 1}, {1, 1}, {2, 1}}));
}

TEST(ContourLines, ANodeThatTouchesTheLevelAloneIsAPointLine) {
    struct Case {
        const char* what;
        std::vector<long double> values;
    };
    // A peak and a pit that reach the level 1 only at the centre node.
    const Case cases[] = {
        {"peak", {0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"pit", {2, 2, 2, 2, 1, 2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        const auto lines = contour_lines(grid(3, c.values), 1);
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(lines[0], (Polyline{{1, 1}, {1, 1}})) << c.what;
    }
}

TEST(ContourLines, NothingWhereTheLevelIsNotReached) {
    EXPECT_TRUE(contour_lines(grid(2, {0, 0, 0, 0}), 1).empty());
    EXPECT_TRUE(contour_lines(grid(2, {3, 3, 3, 3}), 1).empty());
    EXPECT_TRUE(contour_lines(grid(1, {0, 2}), 1).empty());  // one column: no cell
}

}  // namespace
}  // namespace vc

/*
 * Turns a gridded field into contour polylines, one level at a time. prepare ranks each node among
 * the levels and lists, for each level, the cells it crosses and the nodes equal to it. contour
 * then links the crossed edges of those cells into chains, walks each chain into a line and adds
 * the nodes no line touched. prepare keeps a pointer to the grid and must come before contour by
 * index. Edge and node marks outlive a call and count only while their stamp equals the current
 * one.
 */
#include "section/contour_grid.hpp"

#include <algorithm>
#include <array>

namespace vc::section {

namespace {

// Edges are numbered: the horizontal ones (row r, columns c and c + 1) first,
// then the vertical ones (column c, rows r and r + 1).
struct Numbering {
    // horizontal is the number of horizontal edges, ny * (nx - 1), and so the number of the first
    // vertical one. With nx = 3 and ny = 2, edges 0 to 3 are horizontal and 4 to 6 vertical.
    std::size_t nx, ny, horizontal;
    std::size_t h(std::size_t r, std::size_t c) const { return r * (nx - 1) + c; }
    std::size_t v(std::size_t r, std::size_t c) const { return horizontal + r * nx + c; }

    // The edge's two nodes, first the lower-left one.
    void nodes(std::size_t e, std::size_t& r0, std::size_t& c0, std::size_t& r1,
               std::size_t& c1) const {
        // Undoes h and v: with nx = 3 and horizontal = 4, edge 5 is the vertical one at row 0,
        // column 1.
        if (e < horizontal) {
            r0 = r1 = e / (nx - 1);
            c0 = e % (nx - 1);
            c1 = c0 + 1;
        } else {
            r0 = (e - horizontal) / nx;
            c0 = c1 = (e - horizontal) % nx;
            r1 = r0 + 1;
        }
    }

    GridEnd end_of(std::size_t e) const {
        std::size_t r0, c0, r1, c1;
        nodes(e, r0, c0, r1, c1);
        if (e < horizontal) {
            if (r0 == 0) return {GridSide::bottom, c0};
            if (r0 == ny - 1) return {GridSide::top, c0};
        } else {
            if (c0 == 0) return {GridSide::left, r0};
            if (c0 == nx - 1) return {GridSide::right, r0};
        }
        // An edge inside the grid lies on no side, which leaves the end as GridSide::none.
        return {};
    }
};

}  // namespace

void GridContourer::prepare(const RectGrid& g, const std::vector<long double>& levels) {
    grid_ = &g;
    levels_ = levels;
    const std::size_t nx = g.x.size(), ny = g.y.size(), count = levels.size();
    cells_.resize(count);
    at_level_.resize(count);
    // Clearing the inner lists instead of replacing them keeps their memory for the next grid.
    for (std::size_t k = 0; k < count; ++k) cells_[k].clear(), at_level_[k].clear();
    if (nx < 2 || ny < 2) return;
    band_.resize(nx * ny);
    std::size_t band = 0;  // from the last node's, as neighbours lie close
    for (std::size_t i = 0; i < nx * ny; ++i) {
        const long double v = g.value[i];
        // A node is above level k when it is at or above it: band > k.
        if (v == v) {
            while (band < count && levels[band] <= v) ++band;
            while (band > 0 && levels[band - 1] > v) --band;
        } else {
            // A NaN fails v == v and gets band 0, so it counts as below the levels.
            band = 0;
        }
        band_[i] = static_cast<std::uint16_t>(band);
        // Only the highest level not above v can equal it. With levels 1, 2, 3 a value of 2 gets
        // band 2 and goes into the list of index 1.
        if (band > 0 && levels[band - 1] == v) at_level_[band - 1].push_back(i);
    }
    // A cell is crossed by the levels from its lowest corner's band up to
    // (not including) its highest's.
    for (std::size_t r = 0; r + 1 < ny; ++r) {
        const std::uint16_t* low = &band_[r * nx];
        const std::uint16_t* high = low + nx;
        for (std::size_t c = 0; c + 1 < nx; ++c) {
            // Corner bands 1, 1, 3, 2 put the cell in the lists of levels 1 and 2; four equal
            // bands put it in none.
            const auto [lo, hi] = std::minmax({low[c], low[c + 1], high[c], high[c + 1]});
            for (std::size_t k = lo; k < hi; ++k) {
                cells_[k].push_back(static_cast<std::uint32_t>(r * (nx - 1) + c));
            }
        }
    }
}

void GridContourer::contour(const RectGrid& g, long double level, std::vector<GridLine>& out) {
    prepare(g, {level});
    contour(0, out);
}

void GridContourer::contour(std::size_t k, std::vector<GridLine>& out) {
    const RectGrid& g = *grid_;
    const long double level = levels_[k];
    const std::size_t nx = g.x.size(), ny = g.y.size();
    if (nx < 2 || ny < 2) return;
    const Numbering n{nx, ny, ny * (nx - 1)};
    const std::size_t edge_count = n.horizontal + (ny - 1) * nx;
    // The arrays grow but do not shrink. Records left by a larger grid do no harm, because their
    // stamps are old.
    if (edges_.size() < edge_count) edges_.resize(edge_count);
    if (node_touched_.size() < nx * ny) node_touched_.resize(nx * ny, 0);
    // When the counter wraps to 0 the old marks could match again, so they are wiped. 0 is also
    // the stamp of a fresh record and must not be the current one.
    if (++stamp_ == 0) {
        for (Edge& e : edges_) e.stamp = 0;
        std::fill(node_touched_.begin(), node_touched_.end(), 0);
        stamp_ = 1;
    }
    crossed_.clear();
    auto above = [&](std::size_t r, std::size_t c) { return band_[r * nx + c] > k; };

    auto edge = [&](std::size_t e) -> Edge& {
        Edge& d = edges_[e];
        if (d.stamp != stamp_) {
            d.stamp = stamp_;
            d.done = false;
            d.next[0] = d.next[1] = -1;
            crossed_.push_back(e);
        }
        return d;
    };
    // An edge borders at most two cells and gets one link from each, so two slots are enough. An
    // edge whose second slot stays -1 is the end of an open line.
    auto link = [&](std::size_t a, std::size_t b) {
        Edge& ea = edge(a);
        ea.next[ea.next[0] < 0 ? 0 : 1] = static_cast<std::int64_t>(b);
        Edge& eb = edge(b);
        eb.next[eb.next[0] < 0 ? 0 : 1] = static_cast<std::int64_t>(a);
    };

    for (const std::uint32_t cell : cells_[k]) {
        const std::size_t r = cell / (nx - 1), c = cell % (nx - 1);
        const bool bl = above(r, c), br = above(r, c + 1);
        const bool tr = above(r + 1, c + 1), tl = above(r + 1, c);
        const std::size_t bottom = n.h(r, c), right = n.v(r, c + 1);
        const std::size_t top = n.h(r + 1, c), left = n.v(r, c);
        std::array<std::size_t, 4> crossed{};
        int m = 0;
        if (bl != br) crossed[m++] = bottom;
        if (br != tr) crossed[m++] = right;
        if (tl != tr) crossed[m++] = top;
        if (bl != tl) crossed[m++] = left;
        // Going round the corners the side changes an even number of times, and prepare lists only
        // cells with corners on both sides, so m is 2 or, in a saddle, 4.
        if (m == 2) {
            link(crossed[0], crossed[1]);
        } else {
            const long double mean =
                (g.at(r, c) + g.at(r, c + 1) + g.at(r + 1, c + 1) + g.at(r + 1, c)) / 4.0L;
            const bool centre = mean >= level;
            // With bl = tr = 3, br = tl = 0 and level 1 the mean is 1.5, on the side of bl, so br
            // and tl are cut off.
            if (bl != centre) {
                link(bottom, left);
                link(right, top);
            } else {
                link(bottom, right);
                link(top, left);
            }
        }
    }

    // Where the level lies on edge e: on a node that takes it exactly, or by
    // linear interpolation from the edge's first node.
    auto point = [&](std::size_t e) {
        std::size_t r0, c0, r1, c1;
        n.nodes(e, r0, c0, r1, c1);
        const long double v0 = g.at(r0, c0), v1 = g.at(r1, c1);
        // Returning the node itself gives edges that meet there identical points, which add can
        // drop. The mark keeps the node out of the lone nodes below.
        if (v0 == level || v1 == level) {
            const bool first = v0 == level;
            const std::size_t r = first ? r0 : r1, c = first ? c0 : c1;
            node_touched_[r * nx + c] = stamp_;
            return GridPoint{g.x[c], g.y[r]};
        }
        // The two nodes lie on opposite sides of the level, so the divisor is not zero. Along a
        // horizontal edge the y difference is zero and y stays exactly the row's, as x stays the
        // column's on a vertical one; section.cpp compares both with ==.
        const long double t = (level - v0) / (v1 - v0);
        return GridPoint{g.x[c0] + t * (g.x[c1] - g.x[c0]), g.y[r0] + t * (g.y[r1] - g.y[r0])};
    };
    auto walk = [&](std::size_t start) {
        GridLine line;
        Polyline& p = line.points;
        auto add = [&](GridPoint q) {
            if (p.empty() || !(p.back() == q)) p.push_back(q);
        };
        std::int64_t prev = -1;
        std::size_t cur = start;
        bool closed = false;
        for (;;) {
            Edge& d = edges_[cur];
            d.done = true;
            add(point(cur));
            // Goes on to the neighbour it did not come from. At the far end of an open line that
            // slot is still -1, which ends the walk.
            const std::int64_t next = d.next[0] == prev ? d.next[1] : d.next[0];
            if (next < 0) break;
            if (static_cast<std::size_t>(next) == start) {
                add(point(start));
                closed = true;
                break;
            }
            if (edges_[next].done) break;
            prev = static_cast<std::int64_t>(cur);
            cur = static_cast<std::size_t>(next);
        }
        if (!closed) {
            line.start = n.end_of(start);
            line.finish = n.end_of(cur);
        }
        // A loop round one node that takes the level, with lower neighbours, shrinks to a single
        // point; it is doubled so that a line has two vertices.
        if (p.size() == 1) p.push_back(p.front());
        out.push_back(std::move(line));
    };
    // Open lines from their ends on the border first, then the closed ones.
    for (std::size_t e : crossed_) {
        // Starting an open line anywhere but at an end would split it in two. What remains after
        // this pass has two neighbours on each edge and closes.
        if (!edges_[e].done && edges_[e].next[1] < 0) walk(e);
    }
    for (std::size_t e : crossed_) {
        if (!edges_[e].done) walk(e);
    }
    // A node equal to the level counts as above it, so where its neighbours are higher no edge is
    // crossed and no walk would show it.
    for (const std::uint32_t i : at_level_[k]) {
        if (node_touched_[i] != stamp_) {
            const GridPoint p{g.x[i % nx], g.y[i / nx]};
            out.push_back({{p, p}, {}, {}});
        }
    }
}

std::vector<Polyline> contour_lines(const RectGrid& grid, long double level) {
    std::vector<GridLine> lines;
    GridContourer().contour(grid, level, lines);
    std::vector<Polyline> out;
    for (GridLine& l : lines) out.push_back(std::move(l.points));
    return out;
}

}  // namespace vc::section

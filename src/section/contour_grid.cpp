#include "section/contour_grid.hpp"

#include <array>

namespace vc {

namespace {

// Edges are numbered: the horizontal ones (row r, columns c and c + 1) first,
// then the vertical ones (column c, rows r and r + 1).
class Contourer {
  public:
    Contourer(const RectGrid& grid, long double level)
        : g_(grid),
          level_(level),
          nx_(grid.x.size()),
          ny_(grid.y.size()),
          horizontal_(ny_ * (nx_ - 1)),
          edges_(horizontal_ + (ny_ - 1) * nx_),
          next_(edges_, {-1, -1}),
          point_(edges_),
          known_(edges_, false),
          on_node_(nx_ * ny_, false) {}

    std::vector<Polyline> run() {
        for (std::size_t r = 0; r + 1 < ny_; ++r) {
            for (std::size_t c = 0; c + 1 < nx_; ++c) cell(r, c);
        }
        std::vector<Polyline> lines;
        std::vector<bool> done(edges_, false);
        // Open lines from their ends on the border first, then the closed ones.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t e = 0; e < edges_; ++e) {
                const bool end = next_[e][0] >= 0 && next_[e][1] < 0;
                const bool inner = next_[e][1] >= 0;
                if (!done[e] && (pass == 0 ? end : inner)) lines.push_back(walk(e, done));
            }
        }
        for (std::size_t r = 0; r < ny_; ++r) {
            for (std::size_t c = 0; c < nx_; ++c) {
                if (g_.at(r, c) == level_ && !on_node_[r * nx_ + c]) {
                    const GridPoint p{g_.x[c], g_.y[r]};
                    lines.push_back({p, p});
                }
            }
        }
        return lines;
    }

  private:
    std::size_t h(std::size_t r, std::size_t c) const { return r * (nx_ - 1) + c; }
    std::size_t v(std::size_t r, std::size_t c) const { return horizontal_ + r * nx_ + c; }
    bool above(std::size_t r, std::size_t c) const { return g_.at(r, c) >= level_; }

    void link(std::size_t a, std::size_t b) {
        next_[a][next_[a][0] < 0 ? 0 : 1] = static_cast<long>(b);
        next_[b][next_[b][0] < 0 ? 0 : 1] = static_cast<long>(a);
    }

    void cell(std::size_t r, std::size_t c) {
        const bool bl = above(r, c), br = above(r, c + 1);
        const bool tr = above(r + 1, c + 1), tl = above(r + 1, c);
        const std::size_t bottom = h(r, c), right = v(r, c + 1);
        const std::size_t top = h(r + 1, c), left = v(r, c);
        std::array<std::size_t, 4> crossed{};
        int n = 0;
        if (bl != br) crossed[n++] = bottom;
        if (br != tr) crossed[n++] = right;
        if (tl != tr) crossed[n++] = top;
        if (bl != tl) crossed[n++] = left;
        if (n == 2) {
            link(crossed[0], crossed[1]);
        } else if (n == 4) {
            const long double mean =
                (g_.at(r, c) + g_.at(r, c + 1) + g_.at(r + 1, c + 1) + g_.at(r + 1, c)) / 4.0L;
            const bool centre = mean >= level_;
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
    GridPoint point(std::size_t e) {
        if (known_[e]) return point_[e];
        std::size_t r0, c0, r1, c1;
        if (e < horizontal_) {
            r0 = r1 = e / (nx_ - 1);
            c0 = e % (nx_ - 1);
            c1 = c0 + 1;
        } else {
            r0 = (e - horizontal_) / nx_;
            c0 = c1 = (e - horizontal_) % nx_;
            r1 = r0 + 1;
        }
        const long double v0 = g_.at(r0, c0), v1 = g_.at(r1, c1);
        GridPoint p;
        if (v0 == level_ || v1 == level_) {
            const bool first = v0 == level_;
            const std::size_t r = first ? r0 : r1, c = first ? c0 : c1;
            on_node_[r * nx_ + c] = true;
            p = {g_.x[c], g_.y[r]};
        } else {
            const long double t = (level_ - v0) / (v1 - v0);
            p = {g_.x[c0] + t * (g_.x[c1] - g_.x[c0]), g_.y[r0] + t * (g_.y[r1] - g_.y[r0])};
        }
        known_[e] = true;
        point_[e] = p;
        return p;
    }

    Polyline walk(std::size_t start, std::vector<bool>& done) {
        Polyline line;
        auto add = [&](GridPoint p) {
            if (line.empty() || !(line.back() == p)) line.push_back(p);
        };
        long prev = -1;
        std::size_t cur = start;
        for (;;) {
            done[cur] = true;
            add(point(cur));
            const long next = next_[cur][0] == prev ? next_[cur][1] : next_[cur][0];
            if (next < 0) break;
            if (static_cast<std::size_t>(next) == start) {
                add(point(start));
                break;
            }
            if (done[next]) break;
            prev = static_cast<long>(cur);
            cur = static_cast<std::size_t>(next);
        }
        if (line.size() == 1) line.push_back(line.front());
        return line;
    }

    const RectGrid& g_;
    long double level_;
    std::size_t nx_, ny_, horizontal_, edges_;
    std::vector<std::array<long, 2>> next_;
    std::vector<GridPoint> point_;
    std::vector<bool> known_;
    std::vector<bool> on_node_;
};

}  // namespace

std::vector<Polyline> contour_lines(const RectGrid& grid, long double level) {
    if (grid.x.size() < 2 || grid.y.size() < 2) return {};
    return Contourer(grid, level).run();
}

}  // namespace vc

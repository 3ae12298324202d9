#include "section/section.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/numeric.hpp"

namespace vc {

namespace {

long double l(float x) {
    return log10_of(x);
}

// v of a station at z: its broken line, held at the end values.
long double station_value(const std::vector<long double>& zs, const std::vector<long double>& vs,
                          long double z) {
    if (z <= zs.front()) return vs.front();
    if (z >= zs.back()) return vs.back();
    const std::size_t j = std::upper_bound(zs.begin(), zs.end(), z) - zs.begin() - 1;
    if (z == zs[j]) return vs[j];
    return vs[j] + (z - zs[j]) * (vs[j + 1] - vs[j]) / (zs[j + 1] - zs[j]);
}

// The interval [i, i + 1] of an increasing axis that holds t (clamped to the ends).
std::size_t interval_of(const std::vector<long double>& axis, long double t) {
    const auto it = std::upper_bound(axis.begin(), axis.end(), t);
    const std::size_t i = it == axis.begin() ? 0 : static_cast<std::size_t>(it - axis.begin()) - 1;
    return std::min(i, axis.size() - 2);
}

}  // namespace

bool profile_depths_increase(const Profile& profile) {
    if (profile.count < 2) return false;
    for (int j = 1; j < profile.count; ++j) {
        if (!(profile.depth(j) > 0.0f) || !(profile.depth(j + 1) > profile.depth(j)) ||
            !(log10_of(profile.depth(j + 1)) > log10_of(profile.depth(j)))) {
            return false;
        }
    }
    return true;
}

Station station_of(const Profile& profile, std::string name, float position, float elevation) {
    Station s{std::move(name), position, elevation, {}, {}};
    for (int j = 1; j <= profile.count; ++j) {
        s.depth.push_back(profile.depth(j));
        s.resistivity.push_back(profile.resistivity(j));
    }
    return s;
}

long double SectionGrid::depth(std::size_t row) const {
    return station_depth[row] != 0.0f ? station_depth[row] : power_of_ten(field.y[row]);
}

long double SectionGrid::resistivity(std::size_t row, std::size_t column) const {
    const float own = node_resistivity[row * field.x.size() + column];
    return own != 0.0f ? own : power_of_ten(field.at(row, column));
}

SectionGrid build_section_grid(const std::vector<Station>& stations, const GridOptions& options) {
    if (stations.size() < 2) throw std::invalid_argument("a section needs two stations");
    const std::size_t n = stations.size();
    std::vector<std::vector<long double>> zs(n), vs(n);
    std::vector<std::pair<long double, float>> rows;  // z and the depth it came from
    for (std::size_t s = 0; s < n; ++s) {
        const Station& st = stations[s];
        if (s > 0 && !(st.position > stations[s - 1].position)) {
            throw std::invalid_argument("station positions must increase");
        }
        if (st.depth.size() < 2 || st.depth.size() != st.resistivity.size()) {
            throw std::invalid_argument("a station needs a profile of two points or more");
        }
        for (std::size_t j = 0; j < st.depth.size(); ++j) {
            zs[s].push_back(l(st.depth[j]));
            vs[s].push_back(l(st.resistivity[j]));
            if (j > 0 && !(zs[s][j] > zs[s][j - 1])) {
                throw std::invalid_argument("a station's depths must increase");
            }
            rows.emplace_back(zs[s][j], st.depth[j]);
        }
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    rows.erase(std::unique(rows.begin(), rows.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first; }),
               rows.end());

    SectionGrid grid;
    RectGrid& f = grid.field;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r > 0) {
            const long double z0 = rows[r - 1].first, gap = rows[r].first - z0;
            const long double steps = std::ceil(gap / options.max_row_step);
            for (long double i = 1; i < steps; ++i) {
                f.y.push_back(z0 + gap * i / steps);
                grid.station_depth.push_back(0.0f);
            }
        }
        f.y.push_back(rows[r].first);
        grid.station_depth.push_back(rows[r].second);
    }

    // Columns: each station, then the ones between it and the next, with
    // the station they follow and their fraction of the way.
    struct Column {
        std::size_t station;
        long double fraction;
    };
    std::vector<Column> columns;
    const int between = std::max(1, options.columns_between);
    for (std::size_t s = 0; s < n; ++s) {
        f.x.push_back(stations[s].position);
        columns.push_back({s, 0.0L});
        if (s + 1 == n) break;
        const long double x0 = stations[s].position, x1 = stations[s + 1].position;
        for (int i = 1; i < between; ++i) {
            const long double a = static_cast<long double>(i) / between;
            f.x.push_back(x0 + (x1 - x0) * a);
            columns.push_back({s, a});
        }
    }

    const std::size_t nx = f.x.size(), ny = f.y.size();
    f.value.resize(nx * ny);
    grid.node_resistivity.assign(nx * ny, 0.0f);
    std::vector<std::vector<long double>> at(n, std::vector<long double>(ny));
    for (std::size_t s = 0; s < n; ++s) {
        for (std::size_t r = 0; r < ny; ++r) at[s][r] = station_value(zs[s], vs[s], f.y[r]);
    }
    for (std::size_t c = 0; c < nx; ++c) {
        const Column col = columns[c];
        for (std::size_t r = 0; r < ny; ++r) {
            long double v = at[col.station][r];
            if (col.fraction != 0.0L) {
                v = (1.0L - col.fraction) * v + col.fraction * at[col.station + 1][r];
            }
            f.value[r * nx + c] = v;
        }
        if (col.fraction == 0.0L) {
            const std::vector<long double>& z = zs[col.station];
            for (std::size_t j = 0; j < z.size(); ++j) {
                const std::size_t r = std::lower_bound(f.y.begin(), f.y.end(), z[j]) - f.y.begin();
                grid.node_resistivity[r * nx + c] = stations[col.station].resistivity[j];
            }
        }
    }
    return grid;
}

long double field_at(const SectionGrid& grid, long double position, long double z) {
    const RectGrid& f = grid.field;
    const std::size_t c = interval_of(f.x, position);
    z = std::clamp(z, f.y.front(), f.y.back());
    const std::size_t r = interval_of(f.y, z);
    const long double a = std::clamp((position - f.x[c]) / (f.x[c + 1] - f.x[c]), 0.0L, 1.0L);
    const long double b = (z - f.y[r]) / (f.y[r + 1] - f.y[r]);
    const long double lower = (1 - a) * f.at(r, c) + a * f.at(r, c + 1);
    const long double upper = (1 - a) * f.at(r + 1, c) + a * f.at(r + 1, c + 1);
    return (1 - b) * lower + b * upper;
}

long double elevation_at(const std::vector<Station>& stations, long double position) {
    if (position <= stations.front().position) return stations.front().elevation;
    if (position >= stations.back().position) return stations.back().elevation;
    std::size_t s = 0;
    while (stations[s + 1].position < position) ++s;
    const long double x0 = stations[s].position, x1 = stations[s + 1].position;
    const long double e0 = stations[s].elevation, e1 = stations[s + 1].elevation;
    return e0 + (e1 - e0) * (position - x0) / (x1 - x0);
}

std::vector<SectionLine> contour_section(const SectionGrid& grid, const ContourLevels& levels) {
    std::vector<SectionLine> out;
    const std::vector<long double>& ys = grid.field.y;
    for (int k = 1; k <= levels.count; ++k) {
        const float level = levels.value[k];
        for (const Polyline& line : contour_lines(grid.field, l(level))) {
            SectionLine s{level, {}};
            for (const GridPoint& p : line) {
                const auto it = std::lower_bound(ys.begin(), ys.end(), p.y);
                const bool on_row = it != ys.end() && *it == p.y;
                s.points.push_back({p.x, on_row ? grid.depth(it - ys.begin()) : power_of_ten(p.y)});
            }
            out.push_back(std::move(s));
        }
    }
    return out;
}

}  // namespace vc

/*
 * Models the ground between stations as log resistivity over log depth and draws contour lines
 * through it. build_section_grid checks the stations, takes the logarithms and builds a panel for
 * each neighbouring pair; field_at and for_each_node read values back from that grid.
 * contour_section contours the panels from left to right, remembering what was drawn along each
 * shared station column, and joins the pieces across those columns once the last panel is done.
 * Vertices on a station's column take the depth found by pick_contours where a pick matches.
 */
#include "section/section.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "core/error.hpp"
#include "core/numeric.hpp"

namespace vc::section {

using namespace vc::core;

namespace {

// Depths, resistivities and contour levels all pass through this one conversion, so equal floats
// give equal logarithms that can be matched with ==.
long double l(float x) {
    return log10_of(x);
}

// v of a station at z: its broken line, held at the end values; j is the
// last point at or above z.
long double station_value(const std::vector<long double>& zs, const std::vector<long double>& vs,
                          long double z, std::ptrdiff_t j) {
    // These two tests must come first: above the first point j is -1, and at the last point j + 1
    // is past the end. An exact hit then returns the stored value without rounding.
    if (z <= zs.front()) return vs.front();
    if (z >= zs.back()) return vs.back();
    if (z == zs[j]) return vs[j];
    return vs[j] + (z - zs[j]) * (vs[j + 1] - vs[j]) / (zs[j + 1] - zs[j]);
}

std::ptrdiff_t point_above(const std::vector<long double>& zs, long double z) {
    return std::upper_bound(zs.begin(), zs.end(), z) - zs.begin() - 1;
}

// Builds the field between stations s and s + 1. Its rows are the union of both stations' points
// and the grid's shallowest and deepest depths, so each panel spans the same range of z; wide gaps
// are then subdivided. The grid's stations, z, v and depth limits must be final before this runs.
SectionPanel build_panel(const SectionGrid& grid, std::size_t s, const GridOptions& options) {
    const Station &a = grid.stations[s], &b = grid.stations[s + 1];
    const std::vector<long double>&za = grid.z[s], &zb = grid.z[s + 1];
    // The rows that must be there: z and the depth it came from.
    std::vector<std::pair<long double, float>> rows, from_a, from_b;
    for (std::size_t j = 0; j < za.size(); ++j) from_a.emplace_back(za[j], a.depth[j]);
    for (std::size_t j = 0; j < zb.size(); ++j) from_b.emplace_back(zb[j], b.depth[j]);
    const auto by_z = [](const auto& p, const auto& q) { return p.first < q.first; };
    // For equal z merge puts the left station's entry first and unique keeps the first, so the
    // left station's depth stays with a shared row.
    std::merge(from_a.begin(), from_a.end(), from_b.begin(), from_b.end(), std::back_inserter(rows),
               by_z);
    if (l(grid.shallowest) < rows.front().first) {
        rows.insert(rows.begin(), {l(grid.shallowest), grid.shallowest});
    }
    if (l(grid.deepest) > rows.back().first) rows.emplace_back(l(grid.deepest), grid.deepest);
    rows.erase(std::unique(rows.begin(), rows.end(),
                           [](const auto& p, const auto& q) { return p.first == q.first; }),
               rows.end());

    SectionPanel panel;
    panel.left = s;
    RectGrid& f = panel.field;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r > 0) {
            const long double z0 = rows[r - 1].first, gap = rows[r].first - z0;
            // A gap of 0.25 with a largest step of 0.1 gives 3 steps and so two extra rows; a gap
            // no wider than the step gets none. max_row_step has to be positive.
            const long double steps = std::ceil(gap / options.max_row_step);
            for (long double i = 1; i < steps; ++i) {
                f.y.push_back(z0 + gap * i / steps);
                // Zero marks a row that no input depth stands behind; SectionPanel::depth then
                // works the depth out from z.
                panel.station_depth.push_back(0.0f);
            }
        }
        f.y.push_back(rows[r].first);
        panel.station_depth.push_back(rows[r].second);
    }

    // With one interval the panel has just the two station columns.
    const int between = std::max(1, options.columns_between);
    const long double x0 = a.position, x1 = b.position;
    std::vector<long double> fraction;
    for (int i = 0; i <= between; ++i) {
        const long double t = static_cast<long double>(i) / between;
        // The end columns take the station positions as they are, not as x0 + (x1 - x0) * t,
        // because station_of_column looks for them with ==.
        f.x.push_back(i == 0 ? x0 : i == between ? x1 : x0 + (x1 - x0) * t);
        fraction.push_back(t);
    }

    const std::size_t nx = f.x.size(), ny = f.y.size();
    f.value.resize(nx * ny);
    panel.left_point.resize(ny);
    panel.right_point.resize(ny);
    // The rows go downward, so both indices only move forward and match what point_above would
    // find, without a search per row. They stay -1 for rows above a station's first point.
    std::ptrdiff_t ja = -1, jb = -1;
    for (std::size_t r = 0; r < ny; ++r) {
        const long double z = f.y[r];
        while (ja + 1 < static_cast<std::ptrdiff_t>(za.size()) && za[ja + 1] <= z) ++ja;
        while (jb + 1 < static_cast<std::ptrdiff_t>(zb.size()) && zb[jb + 1] <= z) ++jb;
        panel.left_point[r] = static_cast<int>(ja);
        panel.right_point[r] = static_cast<int>(jb);
        const long double va = station_value(za, grid.v[s], z, ja);
        const long double vb = station_value(zb, grid.v[s + 1], z, jb);
        long double* row = &f.value[r * nx];
        // The outer columns hold the stations' own values unblended, so the two panels that share
        // a station agree there exactly.
        row[0] = va;
        for (std::size_t c = 1; c + 1 < nx; ++c) {
            row[c] = (1.0L - fraction[c]) * va + fraction[c] * vb;
        }
        row[nx - 1] = vb;
    }
    return panel;
}

}  // namespace

bool profile_depths_increase(const Profile& profile) {
    if (profile.count < 2) return false;
    for (int j = 1; j < profile.count; ++j) {
        // The negated tests refuse NaN as well. Logarithms are compared too, since two close
        // depths may share one, and interpolation divides by their difference.
        if (!(profile.depth(j) > 0.0f) || !(profile.depth(j + 1) > profile.depth(j)) ||
            !(log10_of(profile.depth(j + 1)) > log10_of(profile.depth(j)))) {
            return false;
        }
    }
    return true;
}

Station station_of(const Profile& profile, std::string name, float position, float elevation) {
    Station s{std::move(name), position, elevation, {}, {}};
    // A Profile counts its points from 1, while the station's vectors count from 0.
    for (int j = 1; j <= profile.count; ++j) {
        s.depth.push_back(profile.depth(j));
        s.resistivity.push_back(profile.resistivity(j));
    }
    return s;
}

std::optional<DepthUnit> depth_unit_of(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    // Empty or all-blank text names no unit. Only spaces are trimmed, so " feet " is read as FEET
    // and a tab makes the word unknown.
    if (first == std::string_view::npos) return {};
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::string word;
    // Capitals are made by hand for a to z only, so the result does not depend on the locale.
    for (const char c : text) word += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    for (const char* m : {"M", "METRE", "METRES", "METER", "METERS"}) {
        if (word == m) return DepthUnit::metres;
    }
    for (const char* f : {"FT", "FOOT", "FEET"}) {
        if (word == f) return DepthUnit::feet;
    }
    return {};
}

const char* depth_unit_name(DepthUnit unit) {
    return unit == DepthUnit::metres ? "M" : "FT";
}

long double depth_in(long double depth, DepthUnit from, DepthUnit to) {
    constexpr long double kMetresPerFoot = 0.3048L;
    if (from == to) return depth;
    // 10 feet become 3.048 metres, and the same factor divides on the way back.
    return from == DepthUnit::feet ? depth * kMetresPerFoot : depth / kMetresPerFoot;
}

// The new depths are collected aside and stored only when all of them pass, so a false result
// leaves the station as it was.
bool convert_depths(Station& station, DepthUnit from, DepthUnit to) {
    std::vector<float> depth;
    for (const float d : station.depth) {
        const float c = static_cast<float>(depth_in(d, from, to));
        // Rounding to float may overflow to infinity, sink to zero or bring two depths together;
        // each of these fails the conversion.
        if (!std::isfinite(c) || !(c > 0.0f)) return false;
        if (!depth.empty() && (!(c > depth.back()) || !(log10_of(c) > log10_of(depth.back())))) {
            return false;
        }
        depth.push_back(c);
    }
    station.depth = std::move(depth);
    return true;
}

std::vector<std::string> position_labels(const std::vector<Station>& stations, bool measured) {
    std::vector<std::string> labels;
    char buf[64];
    // Looks for the fewest decimals at which neighbouring labels differ: 1.2 and 1.4 both read 1
    // without decimals, so one decimal is used. Comparing neighbours is enough when the positions
    // increase. 64 characters hold the longest case, a sign, 39 digits, the point and 6 decimals.
    for (int decimals = 0; measured && decimals <= 6; ++decimals) {
        labels.clear();
        for (const Station& s : stations) {
            const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(s.position),
                                         std::chars_format::fixed, decimals);
            labels.emplace_back(buf, r.ptr);
        }
        if (std::adjacent_find(labels.begin(), labels.end()) == labels.end()) return labels;
    }
    // Reached when the positions are not measured or six decimals cannot tell them apart. Each
    // label is then the shortest text that reads back as the same float, in plain notation for
    // zero and for magnitudes from 1e-4 up to 1e9.
    labels.clear();
    for (const Station& s : stations) {
        const float mag = std::fabs(s.position);
        const auto r =
            mag == 0 || (mag >= 1e-4f && mag < 1e9f)
                ? std::to_chars(buf, buf + sizeof buf, s.position, std::chars_format::fixed)
                : std::to_chars(buf, buf + sizeof buf, s.position);
        labels.emplace_back(buf, r.ptr);
    }
    return labels;
}

long double SectionPanel::depth(std::size_t row) const {
    // A row that came from a station returns the depth as given, without the rounding of a trip
    // through the logarithm.
    return station_depth[row] != 0.0f ? station_depth[row] : power_of_ten(field.y[row]);
}

std::size_t SectionGrid::panel_at(long double position) const {
    const auto it =
        std::upper_bound(stations.begin(), stations.end(), position,
                         [](long double p, const Station& s) { return p < s.position; });
    // With stations at 0, 10 and 20, position 10 belongs to panel 1, on its right; 20 and beyond
    // are held in panel 1 and anything below 0 in panel 0.
    const std::size_t i = it == stations.begin() ? 0 : it - stations.begin() - 1;
    return std::min(i, panels.size() - 1);
}

SectionGrid build_section_grid(const std::vector<Station>& stations, const GridOptions& options) {
    // Two stations guarantee one panel, which panel_at needs when it subtracts 1 from the panel
    // count.
    if (stations.size() < 2) throw std::invalid_argument("a section needs two stations");
    SectionGrid grid;
    grid.stations = stations;
    const std::size_t n = stations.size();
    grid.z.resize(n);
    grid.v.resize(n);
    for (std::size_t s = 0; s < n; ++s) {
        const Station& st = stations[s];
        // Written as a negation so that a NaN position is refused too. The strict increase keeps
        // x1 - x0 above zero wherever positions are interpolated.
        if (s > 0 && !(st.position > stations[s - 1].position)) {
            throw std::invalid_argument("station positions must increase");
        }
        if (st.depth.size() < 2 || st.depth.size() != st.resistivity.size()) {
            throw std::invalid_argument("a station needs a profile of two points or more");
        }
        for (std::size_t j = 0; j < st.depth.size(); ++j) {
            grid.z[s].push_back(l(st.depth[j]));
            grid.v[s].push_back(l(st.resistivity[j]));
            // The check is made on the logarithms because these are what station_value divides by.
            if (j > 0 && !(grid.z[s][j] > grid.z[s][j - 1])) {
                throw std::invalid_argument("a station's depths must increase");
            }
        }
        // Resistivity may rise and fall with depth, so its extremes need a search; depths are
        // ordered, and their first and last points serve.
        const auto [lo, hi] = std::minmax_element(grid.v[s].begin(), grid.v[s].end());
        if (s == 0 || st.depth.front() < grid.shallowest) grid.shallowest = st.depth.front();
        if (s == 0 || st.depth.back() > grid.deepest) grid.deepest = st.depth.back();
        if (s == 0 || *lo < grid.lowest) grid.lowest = *lo;
        if (s == 0 || *hi > grid.highest) grid.highest = *hi;
    }
    // A second loop, because build_panel reads the shallowest and deepest depths of all the
    // stations.
    for (std::size_t s = 0; s + 1 < n; ++s) grid.panels.push_back(build_panel(grid, s, options));
    return grid;
}

long double field_at(const SectionGrid& grid, long double position, long double z) {
    const std::size_t s = grid.panel_at(position);
    const long double x0 = grid.stations[s].position, x1 = grid.stations[s + 1].position;
    // Clamping holds positions outside the section at the nearest end station.
    const long double a = std::clamp((position - x0) / (x1 - x0), 0.0L, 1.0L);
    const auto value = [&](std::size_t i) {
        return station_value(grid.z[i], grid.v[i], z, point_above(grid.z[i], z));
    };
    const long double va = value(s);
    // At a station its own value is returned without blending, which also spares the search in the
    // other one.
    if (a == 0.0L) return va;
    const long double vb = value(s + 1);
    return a == 1.0L ? vb : (1 - a) * va + a * vb;
}

long double elevation_at(const std::vector<Station>& stations, long double position) {
    // Needs at least one station. These returns also leave a position strictly between two
    // stations, so the search below cannot give a negative s.
    if (position <= stations.front().position) return stations.front().elevation;
    if (position >= stations.back().position) return stations.back().elevation;
    const std::size_t s =
        std::lower_bound(stations.begin(), stations.end(), position,
                         [](const Station& st, long double p) { return st.position < p; }) -
        stations.begin() - 1;
    const long double x0 = stations[s].position, x1 = stations[s + 1].position;
    const long double e0 = stations[s].elevation, e1 = stations[s + 1].elevation;
    // With elevation 100 at position 0 and 120 at position 10, position 5 gives 110.
    return e0 + (e1 - e0) * (position - x0) / (x1 - x0);
}

// Visits the nodes from left to right and, within a column, from the top down. A station's column
// belongs to two panels whose rows may differ, so it is visited once as the union of both; the
// columns between stations come straight from their panel.
void for_each_node(const SectionGrid& grid, const std::function<void(const SectionNode&)>& visit) {
    const std::size_t n = grid.stations.size();
    for (std::size_t s = 0; s < n; ++s) {
        // The station's column: the rows of the panel on its left and on its
        // right, merged.
        const Station& st = grid.stations[s];
        const SectionPanel* sides[2] = {s > 0 ? &grid.panels[s - 1] : nullptr,
                                        s + 1 < n ? &grid.panels[s] : nullptr};
        std::size_t at[2] = {0, 0};
        auto row_count = [&](int i) { return sides[i] ? sides[i]->field.y.size() : 0; };
        while (at[0] < row_count(0) || at[1] < row_count(1)) {
            // A side that is missing or used up answers infinity, so the other side's row is
            // taken.
            auto z_of = [&](int i) {
                return at[i] < row_count(i) ? sides[i]->field.y[at[i]] : HUGE_VALL;
            };
            const long double z = std::min(z_of(0), z_of(1));
            float own_depth = 0.0f;
            long double v = 0.0L;
            for (int i = 0; i < 2; ++i) {
                // When both panels have a row at this z both move on, which keeps the node from
                // being visited twice.
                if (z_of(i) != z) continue;
                const SectionPanel& p = *sides[i];
                // One panel may have made the row by subdivision, with depth 0, while the other
                // took it from an input depth; the larger of the two keeps the input depth.
                own_depth = std::max(own_depth, p.station_depth[at[i]]);
                // The station is the last column of the panel on its left and the first of the one
                // on its right.
                v = p.field.at(at[i], i == 0 ? p.field.x.size() - 1 : 0);
                ++at[i];
            }
            const std::ptrdiff_t j = point_above(grid.z[s], z);
            // At one of the station's own points the resistivity is passed on as given, not
            // recomputed from its logarithm.
            const bool own = j >= 0 && grid.z[s][j] == z;
            visit({st.position, own_depth != 0.0f ? own_depth : power_of_ten(z),
                   own ? st.resistivity[j] : power_of_ten(v)});
        }
        if (s + 1 == n) break;
        const SectionPanel& p = grid.panels[s];
        // Skips the first and last columns, which the station loop visits.
        for (std::size_t c = 1; c + 1 < p.field.x.size(); ++c) {
            for (std::size_t r = 0; r < p.field.y.size(); ++r) {
                visit({p.field.x[c], p.depth(r), power_of_ten(p.field.at(r, c))});
            }
        }
    }
}

namespace {

// A point of a station's column, as a key: its profile point j (2j) or its
// stretch from point j to j + 1 (2j + 1).
using ColumnKey = std::int64_t;

// Sorted by level, then key. depth is left out of the order so that point_of can search with a
// pick whose depth is unknown.
struct StationPick {
    float level;
    ColumnKey key;
    float depth;
    bool operator<(const StationPick& o) const {
        return level < o.level || (level == o.level && key < o.key);
    }
};

// The station's picks as pick_contours gives them, each keyed by where its
// level lies on the column: a pick of a level whose logarithm a point's
// takes is that point's, any other the stretch's it lies in (vs: the logs).
std::vector<StationPick> station_picks(const Station& st, const std::vector<long double>& vs,
                                       const ContourLevels& levels) {
    // pick_contours works on a Profile, so the station is copied back into one, with points
    // counted from 1.
    Profile profile;
    profile.count = static_cast<int>(st.depth.size());
    for (int j = 1; j <= profile.count; ++j) {
        profile.set_depth(j, st.depth[j - 1]);
        profile.set_resistivity(j, st.resistivity[j - 1]);
    }
    PickList list;
    try {
        pick_contours(profile, levels, list);
    } catch (const RunTimeError&) {
        return {};  // its lines cross at their own interpolation
    }
    const std::vector<float>& r = st.resistivity;
    const std::size_t m = r.size();
    // The walk picks, stretch after stretch, each level the stretch reaches:
    // rising ones upward (r_j < L <= r_j+1), falling ones downward.
    auto reaches = [&](std::size_t j, float level) {
        // The half-open ranges give a level that falls on a point to one stretch: with
        // resistivities 10, 20, 30 level 20 belongs to the first stretch and not the second. A
        // flat stretch reaches no level.
        return r[j + 1] > r[j] ? r[j] < level && level <= r[j + 1]
                               : r[j + 1] <= level && level < r[j];
    };
    std::vector<StationPick> out;
    std::size_t j = 0;
    bool any = false;  // a pick on stretch j already, of level last
    float last = 0.0f;
    for (int p = 1; p <= list.count && j + 1 < m; ++p) {
        const Pick pick = list.pick(p);
        // A pick does not say which stretch it came from, so the walk is replayed: move on until a
        // stretch reaches the level and lies beyond the last pick there. With resistivities 10,
        // 100, 10 and two picks of 50, the second is not above the first, so it goes to the
        // falling stretch.
        while (j + 1 < m &&
               !(reaches(j, pick.value) &&
                 (!any || (r[j + 1] > r[j] ? pick.value > last : pick.value < last)))) {
            ++j, any = false;
        }
        if (j + 1 == m) break;
        any = true, last = pick.value;
        // The lines see the logarithms, which two close values may share.
        const long double at = l(pick.value);
        const auto point = static_cast<ColumnKey>(j);
        // For stretch 3 a level at its upper point gives key 6, at its lower point 8, and anywhere
        // between 7.
        const ColumnKey key = vs[j + 1] == at ? 2 * point + 2
                              : vs[j] == at   ? 2 * point
                                              : 2 * point + 1;
        out.push_back({pick.value, key, pick.depth});
    }
    // point_of finds picks by binary search and relies on this order.
    std::sort(out.begin(), out.end());
    return out;
}

// A piece of a line inside one panel, its ends keyed where they lie on a
// station's column that a neighbouring panel shares (-1 elsewhere).
struct Piece {
    std::vector<SectionPoint> points;
    // The two ends hold end_key values for the first and last vertex; join pairs ends with equal
    // values.
    std::int64_t end[2] = {-1, -1};
    bool open = false;
};

// A lone node of a panel on a station's column.
struct LoneNode {
    // The panel tells on which side of the station the node was found: station s is the left
    // column of panel s and the right column of panel s - 1.
    std::size_t station;
    long double z;
    std::size_t panel;
    SectionPoint point;
};

// Contours the whole section in two stages: run hands each panel's lines to take, which files them
// as pieces and lone nodes by level, and join later makes finished lines of them. The panels must
// be taken in order, since each one needs the stretches drawn by the one before. The grid and the
// levels are held by reference and have to outlive the object.
class SectionContourer {
  public:
    SectionContourer(const SectionGrid& grid, const ContourLevels& levels)
        : grid_(grid),
          levels_(levels),
          pieces_(levels.count + 1),
          lone_(levels.count + 1),
          left_stretch_(levels.count + 1),
          right_stretch_(levels.count + 1) {
        for (std::size_t s = 0; s < grid.stations.size(); ++s) {
            picks_.push_back(station_picks(grid.stations[s], grid.v[s], levels));
        }
    }

    std::vector<SectionLine> run() {
        // The levels in increasing order, for the contourer.
        std::vector<int> order;
        // GridContourer needs increasing levels, while pieces are filed under the caller's
        // numbers; order translates. Level values 30, 10, 20 give the order 2, 3, 1.
        for (int k = 1; k <= levels_.count; ++k) order.push_back(k);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return levels_.value[a] < levels_.value[b]; });
        std::vector<long double> logs;
        for (int k : order) logs.push_back(l(levels_.value[k]));
        std::vector<GridLine> lines;
        for (std::size_t p = 0; p < grid_.panels.size(); ++p) {
            const SectionPanel& panel = grid_.panels[p];
            // The stretches along the column this panel shares with the last.
            for (int k = 1; k <= levels_.count; ++k) {
                // What the last panel drew along its right column becomes this panel's left list,
                // with touching stretches merged: 1 to 2, 2 to 3 and 5 to 6 become 1 to 3 and 5 to
                // 6. Merging lets drawn_before look at a single entry even where the two panels
                // divide the column into different rows.
                std::vector<std::pair<long double, long double>>& done = left_stretch_[k];
                done.clear();
                std::sort(right_stretch_[k].begin(), right_stretch_[k].end());
                for (const auto& st : right_stretch_[k]) {
                    if (!done.empty() && st.first <= done.back().second) {
                        done.back().second = std::max(done.back().second, st.second);
                    } else {
                        done.push_back(st);
                    }
                }
                right_stretch_[k].clear();
            }
            // Each row's depth is worked out once here, as many vertices may lie on the same row.
            row_depth_.clear();
            for (std::size_t r = 0; r < panel.field.y.size(); ++r) {
                row_depth_.push_back(panel.depth(r));
            }
            contourer_.prepare(panel.field, logs);
            for (std::size_t i = 0; i < order.size(); ++i) {
                lines.clear();
                contourer_.contour(i, lines);
                for (const GridLine& line : lines) take(p, order[i], line);
            }
        }
        std::vector<SectionLine> out;
        // The lines come out in the caller's order of levels, not the sorted one.
        for (int k = 1; k <= levels_.count; ++k) join(k, out);
        return out;
    }

  private:
    // The station whose column x is in panel p, or -1.
    long station_of_column(const SectionPanel& p, long double x) const {
        // Exact comparison works because build_panel stores the station positions unrounded and a
        // vertex on a vertical edge keeps the column's x.
        if (x == p.field.x.front()) return static_cast<long>(p.left);
        if (x == p.field.x.back()) return static_cast<long>(p.left + 1);
        return -1;
    }

    // The first row at or below z: near the last one found, as a line goes
    // from row to row, else by bisection.
    std::size_t row_of(const std::vector<long double>& y, long double z) {
        // Each shortcut tests what lower_bound would find, y[r] at or beyond z with the row before
        // it short of z, so a stale hint from another panel costs time but cannot change the
        // answer. The result is y.size() when z is beyond the last row.
        std::size_t r = row_hint_;
        if (r < y.size() && y[r] >= z && (r == 0 || y[r - 1] < z)) return r;
        if (r + 1 < y.size() && y[r + 1] >= z && y[r] < z) return row_hint_ = r + 1;
        if (r > 0 && r <= y.size() && y[r - 1] >= z && (r == 1 || y[r - 2] < z)) {
            return row_hint_ = r - 1;
        }
        return row_hint_ = std::lower_bound(y.begin(), y.end(), z) - y.begin();
    }

    // Turns a grid vertex into position and depth. On a station's column it first looks for the
    // station's pick at the same level and place, so that the line meets the column at the very
    // depth pick_contours gave; otherwise the depth comes from the row or from 10^z.
    SectionPoint point_of(const SectionPanel& p, int k, const GridPoint& q) {
        const std::vector<long double>& y = p.field.y;
        const std::size_t r = row_of(y, q.y);
        const bool on_row = r < y.size() && y[r] == q.y;
        const long s = station_of_column(p, q.x);
        if (s >= 0) {
            const std::vector<int>& points =
                static_cast<std::size_t>(s) == p.left ? p.left_point : p.right_point;
            const std::vector<long double>& zs = grid_.z[s];
            // Between two rows the point above belongs to the row before, r - 1.
            const long j = on_row ? points[r] : points[r - 1];
            ColumnKey key = -1;
            // The same numbering as in station_picks: on point 3 the key is 6, between points 3
            // and 4 it is 7. Above the first point or beyond the last the key stays -1 and no pick
            // is sought.
            if (j >= 0 && on_row && zs[j] == q.y) {
                key = 2 * j;
            } else if (j >= 0 && static_cast<std::size_t>(j) + 1 < zs.size()) {
                key = 2 * j + 1;
            }
            const std::vector<StationPick>& picks = picks_[s];
            const StationPick want{levels_.value[k], key, 0.0f};
            const auto it = std::lower_bound(picks.begin(), picks.end(), want);
            if (key >= 0 && it != picks.end() && it->level == want.level && it->key == key) {
                return {q.x, it->depth};
            }
        }
        return {q.x, on_row ? row_depth_[r] : depth_of(q.y)};
    }

    // 10^z of a vertex between rows, which no number of the input holds:
    // in double precision, as the pictures and the GeoJSON take it.
    static long double depth_of(long double z) {
        // Uses 10^z = 2^(z log2 10): z = 2 gives 2^6.64, about 100.
        return std::exp2(static_cast<double>(z * 3.321928094887362347870319429489390175864831L));
    }

    // The key of an end on a station's column shared with another panel.
    std::int64_t end_key(const SectionPanel& p, const GridEnd& e) const {
        std::size_t s;
        int j;
        // Ends on the first and last station's columns get -1, as no panel lies beyond them to
        // join with.
        if (e.side == GridSide::left && p.left > 0) {
            s = p.left, j = p.left_point[e.edge];
        } else if (e.side == GridSide::right && p.left + 2 < grid_.stations.size()) {
            s = p.left + 1, j = p.right_point[e.edge];
        } else {
            return -1;
        }
        // The station fills the high 32 bits and the point above the end the low ones. The two
        // panels may divide the column into different rows, but the station's point index is the
        // same in both. Between two points the values run straight from one to the other, so a
        // level crosses the stretch at most once and the key names one crossing. The unsigned cast
        // keeps a j of -1 from making the key negative.
        return static_cast<std::int64_t>(s) << 32 | static_cast<std::uint32_t>(j);
    }

    // Files one line of one panel under its level: a lone node on an inner station's column waits
    // for join, a line clear of the stretches already drawn becomes one piece, and any other is
    // cut into several.
    void take(std::size_t panel, int k, const GridLine& line) {
        const SectionPanel& p = grid_.panels[panel];
        const bool lone = line.start.side == GridSide::none && line.points.size() == 2 &&
                          line.points[0] == line.points[1];
        if (lone) {
            const long s = station_of_column(p, line.points[0].x);
            const std::size_t last = grid_.stations.size() - 1;
            // On the first or last station's column no second panel can disagree, so such a node
            // goes on as an ordinary piece.
            if (s > 0 && static_cast<std::size_t>(s) < last) {
                lone_[k].push_back({static_cast<std::size_t>(s), line.points[0].y, panel,
                                    point_of(p, k, line.points[0])});
                return;
            }
        }
        const Polyline& pts = line.points;
        const bool open = line.start.side != GridSide::none;
        // A stretch along the right column is kept for the next panel; one
        // along the left column that the panel before drew already is left
        // out, and the line is cut there.
        const bool shared_left = p.left > 0;
        const bool shared_right = p.left + 2 < grid_.stations.size();
        std::vector<std::size_t> cuts;  // the segments i .. i + 1 left out
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const GridPoint &a = pts[i], &b = pts[i + 1];
            // Only segments that run up or down a column can be drawn by two panels.
            if (a.x != b.x || a.y == b.y) continue;
            const auto [lo, hi] = std::minmax(a.y, b.y);
            if (shared_right && a.x == p.field.x.back()) right_stretch_[k].emplace_back(lo, hi);
            if (shared_left && a.x == p.field.x.front() && drawn_before(k, lo, hi)) {
                cuts.push_back(i);
            }
        }
        if (cuts.empty()) {
            Piece piece;
            piece.points.reserve(pts.size());
            for (const GridPoint& q : pts) piece.points.push_back(point_of(p, k, q));
            piece.open = open;
            // A closed line has no ends to join, so its keys stay -1.
            if (open) piece.end[0] = end_key(p, line.start), piece.end[1] = end_key(p, line.finish);
            pieces_[k].push_back(std::move(piece));
            return;
        }
        // The runs of vertices between the cuts; around a closed line (whose
        // last vertex is its first) the run after the last cut goes on to the
        // first cut.
        const std::size_t m = open ? pts.size() : pts.size() - 1;
        const auto run = [&](std::size_t from, std::size_t to, std::int64_t first,
                             std::int64_t last) {
            // A run without a segment is dropped, as happens between two neighbouring cuts.
            if (to <= from) return;
            Piece piece;
            for (std::size_t i = from; i <= to; ++i)
                piece.points.push_back(point_of(p, k, pts[i % m]));
            piece.open = true;
            piece.end[0] = first, piece.end[1] = last;
            pieces_[k].push_back(std::move(piece));
        };
        // For an open line of 9 vertices with cuts 2 and 5 the runs are 3 to 5, then 0 to 2 and 6
        // to 8. Ends made by a cut get -1 and stay unjoined; only the line's original ends keep
        // their keys.
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) run(cuts[i] + 1, cuts[i + 1], -1, -1);
        if (open) {
            run(0, cuts.front(), end_key(p, line.start), -1);
            run(cuts.back() + 1, pts.size() - 1, -1, end_key(p, line.finish));
        } else {
            // With m = 6 and a single cut at 1 the run is 2 to 7, which wraps to vertices 2, 3, 4,
            // 5, 0, 1.
            run(cuts.back() + 1, cuts.front() + m, -1, -1);
        }
    }

    // Whether the stretch lo .. hi of the panel's left column lies along a
    // line that the panel on its left drew on that column.
    bool drawn_before(int k, long double lo, long double hi) const {
        const auto& done = left_stretch_[k];
        // The pair with infinity sorts behind any stretch that begins at lo, so one step back
        // reaches the last stretch that begins at or before lo. The whole of lo to hi must lie
        // inside it.
        auto it = std::upper_bound(done.begin(), done.end(), std::pair{lo, HUGE_VALL});
        return it != done.begin() && (--it)->first <= lo && hi <= it->second;
    }

    // Makes the finished lines of one level: matches piece ends by key, follows the matches from
    // piece to piece and then settles the lone nodes. It empties the level's pieces and lone
    // nodes, so it can run only once per level.
    void join(int k, std::vector<SectionLine>& out) {
        std::vector<Piece>& pieces = pieces_[k];
        const float level = levels_.value[k];
        // Each end on a shared column meets the one end of the other panel
        // that crosses the column on the same stretch.
        std::vector<std::pair<std::int64_t, std::size_t>> ends;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            for (int e = 0; e < 2; ++e) {
                // End e of piece i is coded as 2i + e, which follow takes apart again: 7 is end 1
                // of piece 3.
                if (pieces[i].end[e] >= 0) ends.emplace_back(pieces[i].end[e], 2 * i + e);
            }
        }
        std::sort(ends.begin(), ends.end());
        std::vector<long> link(2 * pieces.size(), -1);
        // Sorting has put equal keys side by side. The extra step past a matched partner keeps an
        // end from being linked twice.
        for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
            if (ends[i].first == ends[i + 1].first) {
                link[ends[i].second] = static_cast<long>(ends[i + 1].second);
                link[ends[i + 1].second] = static_cast<long>(ends[i].second);
                ++i;
            }
        }
        std::vector<bool> used(pieces.size(), false);
        // from is the end at which a piece is entered. Entering at end 1 copies its points
        // backwards, and the way on is through the opposite end, 1 - from.
        auto follow = [&](std::size_t first, int from) {
            SectionLine line{level, {}};
            std::size_t i = first;
            for (;;) {
                used[i] = true;
                const std::vector<SectionPoint>& pts = pieces[i].points;
                auto add = [&](const SectionPoint& q) {
                    // Leaves out a vertex equal to the one before, such as the joint that two
                    // pieces share.
                    if (line.points.empty() || line.points.back().position != q.position ||
                        line.points.back().depth != q.depth) {
                        line.points.push_back(q);
                    }
                };
                if (from == 0) {
                    for (const SectionPoint& q : pts) add(q);
                } else {
                    for (auto it = pts.rbegin(); it != pts.rend(); ++it) add(*it);
                }
                const long next = link[2 * i + (1 - from)];
                // Stops at a free end, or on coming back to a piece already used when the pieces
                // form a ring.
                if (next < 0 || used[next / 2]) break;
                i = static_cast<std::size_t>(next / 2), from = static_cast<int>(next % 2);
            }
            if (line.points.size() == 1) line.points.push_back(line.points.front());
            out.push_back(std::move(line));
        };
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            // Lines with a free end go first and are entered there; beginning in the middle of a
            // chain would lose the part behind the start.
            if (used[i] || !pieces[i].open) continue;
            if (link[2 * i] < 0) {
                follow(i, 0);
            } else if (link[2 * i + 1] < 0) {
                follow(i, 1);
            }
        }
        // What is left closes on itself, within a panel or across several.
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (used[i]) continue;
            follow(i, 0);
            std::vector<SectionPoint>& pts = out.back().points;
            // A ring of open pieces may come back without repeating its first vertex, so it is
            // closed here; a piece closed within one panel already repeats it.
            if (pieces[i].open && (pts.front().position != pts.back().position ||
                                   pts.front().depth != pts.back().depth)) {
                pts.push_back(pts.front());
            }
        }
        pieces.clear();
        // Gives the level's memory back before the next level is joined, as clear alone would keep
        // it.
        pieces.shrink_to_fit();

        // A station's node at the level with no line through it in either panel.
        std::vector<LoneNode>& lone = lone_[k];
        std::sort(lone.begin(), lone.end(), [](const LoneNode& a, const LoneNode& b) {
            return a.station < b.station || (a.station == b.station && a.z < b.z);
        });
        for (std::size_t i = 0; i < lone.size(); ++i) {
            const LoneNode& a = lone[i];
            bool keep;
            // After the sort, neighbours with the same station and z are one node that both panels
            // found alone; it is drawn once.
            if (i + 1 < lone.size() && lone[i + 1].station == a.station && lone[i + 1].z == a.z) {
                keep = true;
                ++i;
            } else {
                // Alone in its panel, but the other panel may have a line through it.
                const std::size_t other = a.panel == a.station ? a.station - 1 : a.station;
                const std::vector<long double>& y = grid_.panels[other].field.y;
                // If the other panel has a row at this z it holds the same node with the same
                // value, and since it did not report it alone, a line passes through it there.
                // Without such a row that panel could not see the node, and it is kept.
                keep = !std::binary_search(y.begin(), y.end(), a.z);
            }
            if (keep) out.push_back({level, {a.point, a.point}});
        }
        lone.clear();
    }

    const SectionGrid& grid_;
    const ContourLevels& levels_;
    // One sorted list per station; it is empty where pick_contours failed, and vertices there use
    // the grid's own depths.
    std::vector<std::vector<StationPick>> picks_;
    std::vector<std::vector<Piece>> pieces_;  // of each level, until joined
    // Nodes wait here until both panels beside their station have been contoured.
    std::vector<std::vector<LoneNode>> lone_;
    // Of each level: the stretches along the shared column on the left of the
    // panel being contoured (merged, in order), and those on its right.
    std::vector<std::vector<std::pair<long double, long double>>> left_stretch_, right_stretch_;
    GridContourer contourer_;
    std::vector<long double> row_depth_;  // of the panel being contoured
    // The last row found by row_of, kept across vertices, lines and panels.
    std::size_t row_hint_ = 0;
};

}  // namespace

// Expects a grid made by build_section_grid. The working state lasts for this one call, and the
// result holds no reference to it.
std::vector<SectionLine> contour_section(const SectionGrid& grid, const ContourLevels& levels) {
    return SectionContourer(grid, levels).run();
}

}  // namespace vc::section

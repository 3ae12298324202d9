/*
 * Turns a section's contour lines, stations and gridded field into text for other programs:
 * GeoJSON, CSV and a Surfer ASCII grid. Both GeoJSON writers place positions on the trace, convert
 * them in one call to the map service and build lines through line_geometry, which cuts them at
 * the antimeridian. The CSV and grid writers stay in position along the line and elevation. The
 * stations given to surfer_grid must not be empty and must stand in rising order of position, as
 * its interpolation searches them by halving.
 */
#include "io/section_exports.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/number_text.hpp"
#include "core/text.hpp"

namespace vc::io {

using namespace vc::core;
using namespace vc::section;

namespace {

// The number goes through its decimal text and back, so the GeoJSON carries the digits that
// narrowest_text chose, the same text contours_csv writes for levels and elevations. stod throws
// if the text is not a number or is out of a double's range.
double json_number(long double v) {
    return std::stod(narrowest_text(v));
}

// The lines of one level, in their order.
std::vector<const SectionLine*> lines_of(const std::vector<SectionLine>& lines, float value) {
    // Levels are matched by exact equality, so a line's value must be the level's own float and
    // not one computed anew. The pointers lead into the caller's vector and hold only as long as
    // it does.
    std::vector<const SectionLine*> out;
    for (const SectionLine& line : lines) {
        if (line.value == value) out.push_back(&line);
    }
    return out;
}

// A line on the map as GeoJSON geometry: a LineString, or a MultiLineString
// of its parts cut at the antimeridian; [lon, lat] or [lon, lat, z].
nlohmann::json line_geometry(const std::vector<std::vector<MapPoint>>& lines, bool with_z) {
    nlohmann::json parts = nlohmann::json::array();
    for (const std::vector<MapPoint>& line : lines) {
        for (const std::vector<MapPoint>& part : cut_at_antimeridian(line)) {
            nlohmann::json coordinates = nlohmann::json::array();
            for (const MapPoint& p : part) {
                if (with_z) {
                    coordinates.push_back({p.lon, p.lat, p.z});
                } else {
                    coordinates.push_back({p.lon, p.lat});
                }
            }
            parts.push_back(std::move(coordinates));
        }
    }
    // Several lines, or one that was cut, give a MultiLineString; so does no line at all, with
    // empty coordinates.
    if (parts.size() == 1) return {{"type", "LineString"}, {"coordinates", std::move(parts[0])}};
    return {{"type", "MultiLineString"}, {"coordinates", std::move(parts)}};
}

nlohmann::json feature(nlohmann::json geometry, nlohmann::json properties) {
    return {{"type", "Feature"},
            {"geometry", std::move(geometry)},
            {"properties", std::move(properties)}};
}

std::string collection(nlohmann::json features) {
    const nlohmann::json doc = {{"type", "FeatureCollection"}, {"features", std::move(features)}};
    return doc.dump() + "\n";
}

// Linear in position between neighbouring stations, held beyond the ends.
long double along(const std::vector<Station>& stations, const std::vector<long double>& values,
                  long double position) {
    // These two tests also guard the search: past them the station found is neither the first nor
    // beyond the last, so i - 1 exists and x1 is greater than x0. With 20 at position 0 and 40 at
    // position 100, position 25 gives 25.
    if (position <= stations.front().position) return values.front();
    if (position >= stations.back().position) return values.back();
    const auto at =
        std::lower_bound(stations.begin(), stations.end(), position,
                         [](const Station& s, long double p) { return s.position < p; });
    const std::size_t i = static_cast<std::size_t>(at - stations.begin());
    const long double x0 = stations[i - 1].position, x1 = stations[i].position;
    return values[i - 1] + (values[i] - values[i - 1]) * (position - x0) / (x1 - x0);
}

}  // namespace

// A line from longitude 170 to -170 shows the path: the second point unwraps to 190, a cut point
// is made at 180, and the parts come out as 170 to 180 and -180 to -170. An empty line gives no
// parts.
std::vector<std::vector<MapPoint>> cut_at_antimeridian(const std::vector<MapPoint>& line) {
    // The line unwrapped: each point's longitude plus the turns of 360 that
    // keep every step the short way round, so that the antimeridian is where
    // it passes an odd multiple of 180 (exactly, for a point on it).
    struct Unwrapped {
        double u = 0.0;  // the longitude unwrapped
        MapPoint p;
        bool cut = false;  // made at a crossing, not one of the line's own
    };
    std::vector<std::vector<MapPoint>> parts;
    if (line.empty()) return parts;
    std::vector<Unwrapped> part{{line[0].lon, line[0], false}};
    std::optional<double> cell;  // of the part: u within 360 * cell +- 180
    // Ends the current part by shifting its points back by whole turns. The cell is still unset if
    // the part never changed longitude, and the shift is then 0.
    const auto close = [&] {
        const double shift = 360 * cell.value_or(0);
        std::vector<MapPoint> out;
        for (const Unwrapped& q : part) {
            MapPoint p = q.p;
            // A point of the line keeps its longitude; one on the antimeridian
            // takes the sign of its part's side.
            const double lon = q.u - shift;
            if (q.cut) {
                p.lon = lon;  // +-180 exactly
            } else if (std::fabs(p.lon - lon) >= 180) {
                // Happens to a line's own point on the antimeridian: 180 in the part of cell 1 has
                // u 180 and shift 360, so it should read -180, and its sign is flipped.
                p.lon = -p.lon;
            }
            out.push_back(p);
        }
        parts.push_back(std::move(out));
    };
    const auto step = [&](const Unwrapped& from, const Unwrapped& to) {
        if (from.u != to.u) {
            // The midpoint decides the cell because an end may lie right on a boundary and belong
            // to both sides: 170 to 180 has midpoint 175 and cell 0, 180 to 190 has 185 and cell
            // 1. A step with no change of longitude stays in the current part.
            const double c = std::floor(((from.u + to.u) / 2 + 180) / 360);
            if (!cell) cell = c;
            if (c != *cell) {
                close();
                // The shared point starts the new part as well as ending the old one, so the two
                // pieces meet at the cut.
                part = {from};
                cell = c;
            }
        }
        part.push_back(to);
    };
    double turns = 0;
    Unwrapped a = part.front();
    for (std::size_t i = 1; i < line.size(); ++i) {
        // The turns add up over the whole line, so a line that goes round more than once keeps
        // unwrapping. A step of exactly 180 degrees rounds away from zero and is taken by way of
        // the antimeridian.
        turns -= std::round((line[i].lon - line[i - 1].lon) / 360);
        const Unwrapped b{line[i].lon + 360 * turns, line[i], false};
        // The odd multiples of 180 strictly between a and b, in their order.
        const double up = b.u > a.u ? 1 : -1;
        Unwrapped from = a;
        // The first candidate lies strictly past a: from u = 180 going up, m is 1 and the meridian
        // 540, so a point already on the antimeridian is not cut a second time. With equal
        // longitudes the first test fails and nothing is cut.
        for (double m = up > 0 ? std::floor((a.u - 180) / 360) + 1
                               : std::ceil((a.u - 180) / 360) - 1;
             ; m += up) {
            const double meridian = 180 + 360 * m;
            if (!(up > 0 ? meridian > a.u && meridian < b.u : meridian < a.u && meridian > b.u)) {
                break;
            }
            // Latitude and z are taken as linear in longitude. The division is sound because a
            // meridian strictly between a and b means that they differ.
            const double t = (meridian - a.u) / (b.u - a.u);
            const Unwrapped at{
                meridian,
                {meridian, a.p.lat + t * (b.p.lat - a.p.lat), a.p.z + t * (b.p.z - a.p.z)},
                true};
            step(from, at);
            from = at;
        }
        step(from, b);
        a = b;
    }
    close();
    return parts;
}

std::string contours_geojson(const std::vector<Station>& stations,
                             const std::vector<SectionLine>& lines, const ContourLevels& levels,
                             const LineTrace& trace, const MapServices& map) {
    // Every vertex on the trace first, so that PROJ transforms them at once.
    std::vector<double> x, y, z;
    // The vertices of all lines go into flat arrays in line order; the loop over the levels finds
    // them again by counting, so both must walk the lines alike.
    for (const SectionLine& line : lines) {
        for (const SectionPoint& p : line.points) {
            double px = 0, py = 0;
            trace.point_at(p.position, px, py, map.geodesic);
            x.push_back(px);
            y.push_back(py);
            z.push_back(json_number(elevation_at(stations, p.position) - p.depth));
        }
    }
    map.to_wgs84(x, y);

    nlohmann::json features = nlohmann::json::array();
    // Levels are numbered from 1 to count inclusive. Each level with lines becomes one feature,
    // and one without any is left out.
    for (int k = 1; k <= levels.count; ++k) {
        std::vector<std::vector<MapPoint>> parts;
        std::size_t first = 0;  // of each line, its first vertex
        for (const SectionLine& line : lines) {
            if (line.value == levels.value[k]) {
                std::vector<MapPoint>& part = parts.emplace_back();
                for (std::size_t i = first; i < first + line.points.size(); ++i) {
                    part.push_back({x[i], y[i], z[i]});
                }
            }
            // Advanced for lines of other levels too; otherwise the next matching line would take
            // the wrong vertices.
            first += line.points.size();
        }
        if (parts.empty()) continue;
        features.push_back(
            feature(line_geometry(parts, true), {{"value", json_number(levels.value[k])}}));
    }
    return collection(std::move(features));
}

std::string map_geojson(const std::vector<MapStation>& stations, const LineTrace& trace,
                        const MapServices& map, const std::string& line_name) {
    std::vector<double> x, y;
    for (const MapStation& s : stations) {
        double px = 0, py = 0;
        trace.point_at(s.position, px, py, map.geodesic);
        x.push_back(px);
        y.push_back(py);
    }
    map.to_wgs84(x, y);
    nlohmann::json features = nlohmann::json::array();
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const MapStation& s = stations[i];
        nlohmann::json properties = {{"name", utf8_text(s.name)},
                                     {"position", json_number(s.position)},
                                     {"elevation", json_number(s.elevation)}};
        // The key is left out, not set to null, for a station without a misfit.
        if (s.misfit) properties["misfit"] = *s.misfit;
        features.push_back(
            feature({{"type", "Point"}, {"coordinates", {x[i], y[i]}}}, std::move(properties)));
    }
    std::vector<MapPoint> line;
    // The trace's own longitudes and latitudes are used as they are; only the stations needed
    // converting.
    for (std::size_t i = 0; i < trace.lon.size(); ++i) line.push_back({trace.lon[i], trace.lat[i]});
    features.push_back(feature(line_geometry({line}, false), {{"name", utf8_text(line_name)}}));
    return collection(std::move(features));
}

std::string contours_csv(const std::vector<Station>& stations,
                         const std::vector<SectionLine>& lines, const ContourLevels& levels,
                         const std::vector<StationDoi>& dois) {
    std::string out = "level,piece,vertex,position,elevation,depth";
    // The column is named here and filled under the same condition in the vertex loop; the two
    // must agree or the rows would not match the header.
    out += dois.empty() ? "\r\n" : ",resolved\r\n";
    // The stations in order of position, each with its depth of
    // investigation or none; a vertex between two that have one is resolved
    // above the line through them.
    std::vector<std::pair<double, double>> along;
    for (const Station& s : stations) {
        // A negative depth marks a station without one. The position must equal the station's
        // float widened to double, and the last match wins.
        double doi = -1.0;
        for (const StationDoi& d : dois) {
            if (d.position == static_cast<double>(s.position)) doi = d.doi;
        }
        along.emplace_back(static_cast<double>(s.position), doi);
    }
    // Sorted because resolved compares neighbours as intervals and takes the first that holds x.
    std::stable_sort(along.begin(), along.end());
    auto resolved = [&](double x, double depth) -> std::string {
        for (std::size_t k = 0; k + 1 < along.size(); ++k) {
            const auto [xa, da] = along[k];
            const auto [xb, db] = along[k + 1];
            if (x < xa || x > xb) continue;
            // Blank, not false, if either end has no depth of investigation. Between 30 at
            // position 0 and 50 at 100, the limit at 50 is 40: depth 40 is "true" and 40.5
            // "false". A vertex outside all intervals is blank too.
            if (da < 0 || db < 0) return "";
            // Two stations at one position would divide by zero; the first one's depth is used
            // then.
            const double t = xb > xa ? (x - xa) / (xb - xa) : 0.0;
            return depth <= da + t * (db - da) ? "true" : "false";
        }
        return "";
    };
    for (int k = 1; k <= levels.count; ++k) {
        const std::string level = narrowest_text(levels.value[k]);
        // Pieces are numbered from 1 within each level, and vertices from 1 within each piece.
        int piece = 0;
        for (const SectionLine* line : lines_of(lines, levels.value[k])) {
            const std::string piece_text = std::to_string(++piece);
            int vertex = 0;
            for (const SectionPoint& p : line->points) {
                out += level + ',' + piece_text + ',' + std::to_string(++vertex) + ',' +
                       narrowest_text(p.position) + ',' +
                       narrowest_text(elevation_at(stations, p.position) - p.depth) + ',' +
                       narrowest_text(p.depth);
                if (!dois.empty()) {
                    out += ',';
                    out += resolved(p.position, p.depth);
                }
                out += "\r\n";
            }
        }
    }
    return out;
}

std::string surfer_grid(const std::vector<Station>& stations, const SectionGrid& grid,
                        bool linear_depth, GridSize size) {
    long double top = stations.front().elevation;
    for (const Station& s : stations) top = std::max<long double>(top, s.elevation);
    std::vector<long double> deepest;  // of each station, its last profile depth
    // The rows' range, the first row the lowest: elevation, or minus log10 of
    // t so that Y rises toward the ground on the log axis too, and the grid
    // stands the right way up in Surfer, GDAL and QGIS.
    long double lo = 0, hi = 0;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const Station& s = stations[i];
        deepest.push_back(s.depth.back());
        // t = top - (elevation - depth): the depth below the highest ground.
        const long double shallow = top - s.elevation + s.depth.front();
        // With the highest ground at 120, a station at 100 and a last depth of 50, t is 70, and
        // the lowest row on the log axis is -log10(70), about -1.845.
        const long double deep = top - s.elevation + s.depth.back();
        const long double bottom = s.elevation - static_cast<long double>(s.depth.back());
        if (linear_depth) {
            lo = i == 0 ? bottom : std::min(lo, bottom);
            hi = top;
        } else {
            lo = i == 0 ? -std::log10(deep) : std::min(lo, -std::log10(deep));
            // The log axis ends at the shallowest t of the stations instead of the ground, where t
            // is 0 and has no logarithm; the linear axis can reach top itself.
            hi = i == 0 ? -std::log10(shallow) : std::max(hi, -std::log10(shallow));
        }
    }
    const long double x0 = stations.front().position, x1 = stations.back().position;
    const auto step = [](long double a, long double b, int i, int n) {
        // The last node returns b itself, so it meets the limit in the header without rounding,
        // and a single row or column never divides by zero.
        return i == n - 1 ? b : a + (b - a) * i / (n - 1);
    };

    std::string body;
    long double zmin = 0, zmax = 0;
    bool any = false;
    for (int r = 0; r < size.rows; ++r) {
        const long double row = step(lo, hi, r, size.rows);
        // Undoes the log axis: row -1.845 under a top of 120 gives back elevation 50.
        const long double elevation = linear_depth ? row : top - std::pow(10.0L, -row);
        for (int c = 0; c < size.columns; ++c) {
            const long double x = step(x0, x1, c, size.columns);
            const long double depth = elevation_at(stations, x) - elevation;
            if (c > 0) body += ' ';
            // Blank at or above the ground and below the profiles' last depth, interpolated
            // between stations. The negated test also catches NaN and keeps the logarithm below to
            // positive depths.
            if (!(depth > 0) || depth > along(stations, deepest, x)) {
                body += kSurferBlank;
                continue;
            }
            const long double v = field_at(grid, x, std::log10(depth));
            // Only cells with a value count toward the range; if all are blank, both limits stay
            // 0.
            zmin = any ? std::min(zmin, v) : v;
            zmax = any ? std::max(zmax, v) : v;
            any = true;
            body += shortest_text(static_cast<double>(v));
        }
        body += '\n';
    }
    // Put together last because the header's z range is known only after the body. The limits
    // follow in the order x, y, z, and the rows run from the lowest Y up, as the format wants.
    return "DSAA\n" + std::to_string(size.columns) + ' ' + std::to_string(size.rows) + '\n' +
           shortest_text(static_cast<double>(x0)) + ' ' + shortest_text(static_cast<double>(x1)) +
           '\n' + shortest_text(static_cast<double>(lo)) + ' ' +
           shortest_text(static_cast<double>(hi)) + '\n' +
           shortest_text(static_cast<double>(zmin)) + ' ' +
           shortest_text(static_cast<double>(zmax)) + '\n' + body;
}

}  // namespace vc::io

// What section writes beside its picture, for GIS, CAD, gridders and
// spreadsheets: the contour lines on the map (GeoJSON, RFC 7946), the
// stations and the line on the map, every contour vertex in the section
// plane (CSV, RFC 4180), and the field on a regular grid (Surfer 6 ASCII).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/contours.hpp"
#include "section/line_trace.hpp"
#include "section/section.hpp"

namespace vc::io {

// A point of a line on the map: WGS 84 degrees, and its elevation.
struct MapPoint {
    double lon = 0.0, lat = 0.0, z = 0.0;
    bool operator==(const MapPoint&) const = default;
};

// A line of WGS 84 points cut where it crosses the antimeridian, as RFC 7946
// (3.1.9) asks: each step goes the short way round, and a step across +-180
// ends one part at that meridian and begins the next on its other side, the
// cut's latitude and z linear in longitude between the step's ends. A point
// on the antimeridian ends one part and begins the next. The points keep
// their own coordinates; one part when nothing crosses.
std::vector<std::vector<MapPoint>> cut_at_antimeridian(const std::vector<MapPoint>& line);

// What the map does for the exports: the point between two rows of lon,lat
// along the geodesic, and points of the trace's CRS to WGS 84 in place. Each
// throws std::runtime_error when it cannot.
struct MapServices {
    section::GeodesicPoint geodesic;
    std::function<void(std::vector<double>& x, std::vector<double>& y)> to_wgs84;
};

// The contour lines in WGS 84, one Feature per level (LineString or
// MultiLineString, properties {"value": level}), each vertex
// [longitude, latitude, elevation - depth], placed on the line's map trace by
// its position; a line across the antimeridian is cut there.
std::string contours_geojson(const std::vector<section::Station>& stations,
                             const std::vector<section::SectionLine>& lines,
                             const core::ContourLevels& levels, const section::LineTrace& trace,
                             const MapServices& map);

// A station as the plan view shows it.
struct MapStation {
    std::string name;
    float position = 0.0f;
    float elevation = 0.0f;
    std::optional<double> misfit;  // the model's fit to the field data, where they are given
};

// The stations as Points (properties name, position, elevation, and misfit
// where known) and the line through every row of the line file as a
// LineString (properties name), in WGS 84; a MultiLineString when the line
// crosses the antimeridian.
std::string map_geojson(const std::vector<MapStation>& stations, const section::LineTrace& trace,
                        const MapServices& map, const std::string& line_name);

// Every contour vertex as the row level,piece,vertex,position,elevation,depth
// under that header, CR LF line ends: elevation is the vertex's own
// (the ground's elevation at its position less its depth), pieces of one
// level and vertices of one piece are numbered from 1. With the stations'
// depths of investigation (in order of position), a column resolved: true
// where the vertex lies above the depth of investigation there (linear in
// position between two stations that have one), false below it, empty where
// a station around it has none.
std::string contours_csv(const std::vector<section::Station>& stations,
                         const std::vector<section::SectionLine>& lines,
                         const core::ContourLevels& levels,
                         const std::vector<section::StationDoi>& dois = {});

struct GridSize {
    int columns = 200;
    int rows = 100;
};

// The value Surfer takes for a node with no value.
inline constexpr const char* kSurferBlank = "1.70141e38";

// The section on a regular grid, Surfer 6 ASCII (DSAA): columns evenly along
// position from the first station to the last; rows evenly along elevation
// (linear) or along minus log10 of the depth below the highest ground (log),
// from the deepest profile point (the first row, the lowest Y) up to the
// highest ground or the shallowest profile point. Each node holds log10 of
// resistivity; a node above the ground or below the line through the
// stations' deepest profile points (linear in position between neighbours)
// is blank.
std::string surfer_grid(const std::vector<section::Station>& stations,
                        const section::SectionGrid& grid, bool linear_depth, GridSize size);

}  // namespace vc::io

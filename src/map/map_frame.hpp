// Map coordinates with PROJ: the points of a line in a CRS that PROJ reads,
// or in WGS 84 longitude and latitude, to WGS 84, and the distance from one
// point to the next.
//
// The map is built as a module of its own that section loads when a line
// file has map coordinates (app/commands/map_line.hpp), so that PROJ and the
// libraries it pulls in never load for the report or the interactive program.
// As with the drawing, the module has its own C++ runtime: only plain
// numbers and characters cross.
#pragma once

#include <cstddef>

namespace vc::map {

// Why a call failed, as UTF-8 text.
struct MapError {
    char text[512] = {};
};

enum MapStatus : int {
    map_ok = 0,
    map_bad_crs = 1,    // the CRS cannot be read, or is not a projected one
    map_bad_point = 2,  // a point cannot be transformed (its index in *failed)
};

// What the module hands its loader. crs is the text PROJ reads (EPSG:32633,
// WKT, PROJJSON, a PROJ string), or null for WGS 84 longitude and latitude in
// degrees. Points are x = easting (or longitude), y = northing (or latitude),
// whatever the CRS's own order of axes.
struct MapFunctions {
    int version;  // kMapVersion of the module's build
    // The distance from each of n points to the next, n - 1 of them into
    // step: straight in the CRS's linear unit, or geodesic metres on the
    // WGS 84 ellipsoid for longitude and latitude.
    int (*steps)(const char* crs, std::size_t n, const double* x, const double* y, double* step,
                 std::size_t* failed, MapError* error);
    // n points to WGS 84 longitude and latitude, in place.
    int (*to_wgs84)(const char* crs, std::size_t n, double* x, double* y, std::size_t* failed,
                    MapError* error);
    // The point a fraction (0 to 1) of the way along the geodesic on the
    // WGS 84 ellipsoid from one longitude, latitude to another, its
    // longitude in [-180, 180]: across the antimeridian too, where a straight
    // line in degrees would go round the globe.
    int (*geodesic_point)(double lon1, double lat1, double lon2, double lat2, double fraction,
                          double* lon, double* lat, MapError* error);
};

// Changes whenever MapFunctions changes.
inline constexpr int kMapVersion = 2;

}  // namespace vc::map

// The module's one exported symbol.
extern "C" const vc::map::MapFunctions* vescontour_map_functions();

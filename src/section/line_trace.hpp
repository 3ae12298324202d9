// The trace of a line on the map, as geometry: its rows' points in their CRS
// (or WGS 84 degrees) and in WGS 84, in order of position. What needs PROJ
// (the geodesic between two points of lon,lat) the caller gives.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vc::section {

// The point at fraction t of the geodesic from lon1,lat1 to lon2,lat2, in
// degrees, into lon,lat; throws when it cannot be placed.
using GeodesicPoint = std::function<void(double lon1, double lat1, double lon2, double lat2,
                                         double t, double& lon, double& lat)>;

// The line's trace: every row of the line file, in order of position.
struct LineTrace {
    std::string crs;  // PROJ's text of the CRS of x,y; empty for lon,lat
    std::vector<float> position;
    std::vector<double> x, y;      // in the CRS (or lon,lat)
    std::vector<double> lon, lat;  // the same points in WGS 84

    bool empty() const { return position.empty(); }
    // The point at a position, as x,y: a row's own point at its position
    // (the first row's of equal positions), held at the trace's end outside
    // it, between two rows linear in position: straight in the CRS, or for
    // lon,lat along the geodesic (a line across the antimeridian stays on
    // it, and the positions are geodesic distances) by geodesic.
    void point_at(long double position, double& x, double& y, const GeodesicPoint& geodesic) const;
};

}  // namespace vc::section

#include "app/commands/map_coordinates.hpp"

#include <stdexcept>
#include <string>

namespace vc::app {

using namespace vc::core;
using namespace vc::section;
using namespace vc::io;
using namespace vc::host;
using namespace vc::map;

namespace {

const char* crs_of(const std::string& crs) {
    return crs.empty() ? nullptr : crs.c_str();
}

}  // namespace

MapServices MapTrace::services() const {
    MapServices out;
    out.geodesic = [this](double lon1, double lat1, double lon2, double lat2, double t, double& lon,
                          double& lat) {
        MapError error;
        if (functions->geodesic_point(lon1, lat1, lon2, lat2, t, &lon, &lat, &error) != map_ok) {
            throw std::runtime_error(std::string("a point between rows cannot be placed: ") +
                                     error.text);
        }
    };
    out.to_wgs84 = [this](std::vector<double>& px, std::vector<double>& py) {
        MapError error;
        std::size_t failed = 0;
        if (functions->to_wgs84(crs_of(crs), px.size(), px.data(), py.data(), &failed, &error) !=
            map_ok) {
            throw std::runtime_error(std::string("a point cannot be transformed to WGS 84: ") +
                                     error.text);
        }
    };
    return out;
}

}  // namespace vc::app

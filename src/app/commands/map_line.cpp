#include "app/commands/map_line.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

#include "app/commands/inputs.hpp"
#include "core/text.hpp"
#include "host/module_loader.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;
using namespace vc::io;
using namespace vc::host;
using namespace vc::map;

namespace {

const char* crs_of(const std::string& crs) {
    return crs.empty() ? nullptr : crs.c_str();
}

}  // namespace

MapModule load_map_module(const std::vector<std::string>& paths, std::string& error) {
    return load_functions<MapFunctions>(paths, "vescontour_map_functions", kMapVersion, "map",
                                        error);
}

Placed place_on_map(LineFile& line, const std::string& crs) {
    Placed out;
    const auto usage = [&](std::string e) {
        out.failure = PlaceFailure::usage;
        out.error = std::move(e);
        return std::move(out);
    };
    switch (line.coordinates) {
        case LineCoordinates::none:
            if (!crs.empty()) return usage("--crs names the CRS of x,y, and the line has none");
            return out;
        case LineCoordinates::projected:
            if (crs.empty()) return usage("the line's x,y need --crs naming their CRS");
            break;
        case LineCoordinates::lon_lat:
            if (!crs.empty()) return usage("--crs names the CRS of x,y; lon,lat are WGS 84");
            break;
    }
    std::string why;
    MapModule map = load_map_module(map_module_paths(), why);
    const MapFunctions* functions = map.functions;
    if (!functions) {
        out.failure = PlaceFailure::no_module;
        out.error = "cannot load the map: " + why;
        return out;
    }
    const std::size_t n = line.entries.size();
    std::vector<double> x(n), y(n), step(n > 0 ? n - 1 : 0);
    for (std::size_t i = 0; i < n; ++i) x[i] = line.entries[i].x, y[i] = line.entries[i].y;
    MapError error;
    std::size_t failed = 0;
    const auto failure = [&](int status) {
        if (status == map_bad_crs) return usage("--crs '" + crs + "': " + error.text);
        out.failure = PlaceFailure::points;
        out.error = "line " + std::to_string(failed < n ? line.entries[failed].line : 0) + ": " +
                    error.text;
        return std::move(out);
    };
    if (const int s =
            functions->steps(crs_of(crs), n, x.data(), y.data(), step.data(), &failed, &error);
        s != map_ok) {
        return failure(s);
    }
    if (!line.positions) {
        double along = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) along += step[i - 1];
            line.entries[i].position = static_cast<float>(along);
        }
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return line.entries[a].position < line.entries[b].position;
    });
    MapTrace& t = out.trace;
    t.module = std::move(map.module);
    t.functions = functions;
    t.crs = crs;
    for (const std::size_t i : order) {
        t.position.push_back(line.entries[i].position);
        t.x.push_back(x[i]);
        t.y.push_back(y[i]);
    }
    t.lon = t.x, t.lat = t.y;
    if (const int s =
            functions->to_wgs84(crs_of(crs), n, t.lon.data(), t.lat.data(), &failed, &error);
        s != map_ok) {
        failed = order[failed];
        return failure(s);
    }
    return out;
}

int read_line_on_map(const std::string& path, const std::string& crs, const char* command,
                     LineFile& line, Placed& placed, std::FILE* err) {
    try {
        line = read_line_file(path);
    } catch (const LineFileError& e) {
        line = {};
        std::fprintf(err, "vescontour: %s: %s\n", shown_name(path).c_str(),
                     shown_text(e.what()).c_str());
        return 1;
    }
    placed = place_on_map(line, crs);
    if (placed.failure == PlaceFailure::usage) return 2;
    if (placed.failure == PlaceFailure::no_module) {
        std::fprintf(err, "vescontour: %s: %s\n", command, shown_text(placed.error).c_str());
        return 1;
    }
    if (placed.failure != PlaceFailure::none) {
        std::fprintf(err, "vescontour: %s: %s\n", shown_name(path).c_str(),
                     shown_text(placed.error).c_str());
        return 1;
    }
    return 0;
}

}  // namespace vc::app

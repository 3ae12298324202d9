// The trace of a line on the map: its rows' points in their CRS (or WGS 84
// degrees) and in WGS 84, in order of position. PROJ does every
// transformation and distance, in the map module.
#pragma once

#include <vector>

#include "host/module_loader.hpp"
#include "io/section_exports.hpp"
#include "map/map_frame.hpp"
#include "section/line_trace.hpp"

namespace vc::app {

// The line's trace with the map module whose functions it uses.
struct MapTrace : section::LineTrace {
    host::Module module;
    const map::MapFunctions* functions = nullptr;

    // The module's geodesic and its transformation of the CRS to WGS 84
    // (by PROJ); each throws std::runtime_error when it cannot.
    io::MapServices services() const;
};

}  // namespace vc::app

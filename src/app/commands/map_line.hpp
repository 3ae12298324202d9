// The line of a line file on the map: its CRS checked against its columns,
// positions along it where the file gives none, and its trace, all through
// the map module (loaded when a line has map coordinates).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/commands/loaded_module.hpp"
#include "app/commands/map_coordinates.hpp"
#include "io/line_file.hpp"
#include "map/map_frame.hpp"

namespace vc::app {

using MapModule = LoadedModule<map::MapFunctions>;

// The map functions of the first module of paths that loads and is of this
// build; none (functions null) with error saying why when none is (every
// path, and why).
MapModule load_map_module(const std::vector<std::string>& paths, std::string& error);

// Why a line is not on the map.
enum class PlaceFailure {
    none,       // placed, or without map coordinates
    points,     // the file's points fail (error names the row)
    usage,      // --crs and the line's columns disagree, or PROJ refuses the CRS
    no_module,  // the map module does not load
};

struct Placed {
    PlaceFailure failure = PlaceFailure::none;
    std::string error;  // what failed, naming the row or the CRS
    MapTrace trace;     // empty when the line has no map coordinates
};

// Checks the CRS against the line's columns (x,y need one, lon,lat and no
// coordinates take none), fills in each row's position as its distance along
// the line through the rows before it where the file has no positions, and
// puts the rows on the map. crs is --crs as given, or empty.
Placed place_on_map(io::LineFile& line, const std::string& crs);

// The line file at path read and placed on the map, as section and invert
// --line take it: 0; 2, a usage error of the command's, with placed.error
// saying it; or 1 with the failure on err ("vescontour: PATH: TEXT", a map
// module that does not load named by command).
int read_line_on_map(const std::string& path, const std::string& crs, const char* command,
                     io::LineFile& line, Placed& placed, std::FILE* err);

}  // namespace vc::app

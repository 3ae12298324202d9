// The stations of a line, as a CSV file: a header naming its columns, then
// one row per sounding. The columns are file, and position or map
// coordinates or both (x,y in a CRS given apart, or lon,lat in WGS 84
// degrees), and elevation if wanted, in any order and letter case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vc {

struct LineEntry {
    std::string file;       // as written, relative to the line file's directory
    float position = 0.0f;  // 0 when the file has no position column
    float elevation = 0.0f;
    double x = 0.0, y = 0.0;  // x,y or lon,lat, as LineFile::coordinates says
};

enum class LineCoordinates { none, projected, lon_lat };

struct LineFile {
    std::vector<LineEntry> entries;
    bool positions = true;  // whether the rows give positions
    LineCoordinates coordinates = LineCoordinates::none;
    std::string error;  // what is wrong with the file, naming its row; empty when it is good
};

LineFile parse_line_file(std::string_view bytes);

}  // namespace vc

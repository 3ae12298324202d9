// The stations of a line, as a CSV file: a header naming its columns, then
// one row per sounding. The columns are file, and position or map
// coordinates or both (x,y in a CRS given apart, or lon,lat in WGS 84
// degrees), and elevation if wanted, in any order and letter case. A column
// "data" names each station's field-data file (or is empty); a column
// "ranges" likewise its ranges file of invert --ranges, a column "fix" the
// station's known values for invert --line.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vc::io {

struct LineEntry {
    std::string file;       // as written, relative to the line file's directory
    float position = 0.0f;  // 0 when the file has no position column
    float elevation = 0.0f;
    double x = 0.0, y = 0.0;  // x,y or lon,lat, as LineFile::coordinates says
    std::string data;         // the field-data file as written, or empty
    std::string ranges;       // invert's ranges file as written (a column "ranges"), or empty
    std::string fix;          // known values in the syntax of --fix (a column "fix"), or empty
    int line = 0;             // the line of the file its row starts on, from 1
};

enum class LineCoordinates { none, projected, lon_lat };

struct LineFile {
    std::vector<LineEntry> entries;
    bool positions = true;  // whether the rows give positions
    LineCoordinates coordinates = LineCoordinates::none;
};

// What is wrong with a line file: what() as "line 4: the position 'x' is not
// a number", or of the whole file ("the header has no column file"); line is
// the line of the fault (from 1), 0 where it is the whole file's.
struct LineFileError : std::runtime_error {
    int line;
    explicit LineFileError(const std::string& what, int at = 0)
        : std::runtime_error(what), line(at) {}
};

// The stations of a line file; throws LineFileError where it is none.
LineFile parse_line_file(std::string_view bytes);

// The most bytes a line file may have: hundreds of thousands of rows, and
// never a device read without end.
constexpr std::size_t kLineFileLimit = std::size_t{64} << 20;
// The most stations a line file may name, a thousand times a long survey's.
constexpr std::size_t kLineStationLimit = 100000;

}  // namespace vc::io

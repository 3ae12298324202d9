// The stations of a line, as a CSV file: the header "file,position" or
// "file,position,elevation", then one row per sounding. A column "data",
// anywhere, names each station's field-data file (or is empty).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vc {

struct LineEntry {
    std::string file;  // as written, relative to the line file's directory
    float position = 0.0f;
    float elevation = 0.0f;
    std::string data;  // the field-data file as written, or empty
};

struct LineFile {
    std::vector<LineEntry> entries;
    std::string error;  // what is wrong with the file, naming its row; empty when it is good
};

LineFile parse_line_file(std::string_view bytes);

}  // namespace vc

// The stations of a line, as a CSV file: the header "file,position" or
// "file,position,elevation", then one row per sounding. A column "data",
// anywhere, names each station's field-data file (or is empty); a column
// "ranges" likewise its ranges file of invert --ranges.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vc {

struct LineEntry {
    std::string file;  // as written, relative to the line file's directory
    float position = 0.0f;
    float elevation = 0.0f;
    std::string data;    // the field-data file as written, or empty
    std::string ranges;  // invert's ranges file as written (a column "ranges"), or empty
};

struct LineFile {
    std::vector<LineEntry> entries;
    std::string error;  // what is wrong with the file, naming its row; empty when it is good
};

LineFile parse_line_file(std::string_view bytes);

// The most bytes a line file may have: hundreds of thousands of rows, and
// never a device read without end.
constexpr std::size_t kLineFileLimit = std::size_t{64} << 20;

// Reads and parses the line file at a host path, reading at most limit bytes
// and one more; a failed read is the error as report names it ("File not
// found (error 53)"), a file above the limit one naming its size.
LineFile read_line_file(const std::string& path, std::size_t limit = kLineFileLimit);

}  // namespace vc

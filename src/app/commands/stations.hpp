// The stations a command is given: by their files, or by a line file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vc::app {

// A station's files: its model, and its field data's file or none.
struct StationFiles {
    std::string path;
    std::string data;
};

// The stations of the line file at line_path, its rows' files taken
// relative to its directory, added to wanted; false with the failure named
// on err ("vescontour: LINE.csv: row 3: ...").
bool line_stations(const std::string& line_path, std::vector<StationFiles>& wanted, std::FILE* err);

// A station's name from its file: the file's name without its directory and
// its last extension.
std::string stem(const std::string& path);

}  // namespace vc::app

// `vescontour picks`: the picks of layer-model files as data, one CSV row or
// JSON record per pick, for a spreadsheet or a gridder.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vc::app {

enum class PicksFormat { Csv, Json };

// CSV (RFC 4180, CR LF rows, UTF-8) with the header
// file,title,unit,pick,depth,contour,last_depth, one row per pick and one row
// with pick, depth and contour empty for a sounding without picks; or one JSON
// document {"soundings": [{"file", "title", "unit", "last_depth", "picks":
// [{"depth", "contour"}]}], "errors": [{"file", "error", "message"}]}.
// Titles and units are PC text, written as UTF-8; file names as given, bytes
// that are not UTF-8 written as U+FFFD. Numbers are the shortest decimal that
// reads back to the stored single-precision value. A file that fails is named
// on err as report names it. Returns 0 when every file was read, 1 when one
// failed or out could not be written.
int run_picks(const std::vector<std::string>& paths, PicksFormat format, std::FILE* out,
              std::FILE* err);

}  // namespace vc::app

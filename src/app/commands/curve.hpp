// `vescontour curve`: each model's apparent-resistivity curve as data, and
// beside it the field data and the misfit where they are given.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "forward/spacings.hpp"
#include "io/field_data.hpp"

namespace vc::app {

struct CurveOptions {
    forward::ArrayChoice array;
    bool array_given = false;  // --array named on the command line
    std::string data;          // FIELD.csv for every file, or empty
    std::string line;          // LINE.csv with file and data columns, or empty
    bool json = false;
    std::vector<std::string> files;  // without line
};

// CSV (RFC 4180, CR LF) with the header file,ab2,mn2,rhoa (Wenner file,a,rhoa),
// and data after rhoa where field data are given; one row per spacing. Or one
// JSON document {"curves": [{"file", "array", "points": [{"ab2", "mn2",
// "rhoa"[, "a"][, "data"]}][, "misfit": {"points", "rms_percent", "chi2"}]}],
// "errors": [{"file", "error", "message"}]}. Numbers are the shortest decimal
// that reads back to the double. A file that fails is named on err as report
// names it and the run goes on. Returns 0 when every curve was written, 1
// otherwise.
int run_curve(const CurveOptions& options, std::FILE* out, std::FILE* err);

}  // namespace vc::app

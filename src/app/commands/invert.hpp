// `vescontour invert`: a layered model from a sounding's field data, and with
// --ranges the models that fit as well and the depth band of every pick.
#pragma once

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "forward/inversion.hpp"

namespace vc::io {
struct FieldData;
}

namespace vc::app {

struct InvertOptions {
    std::string file;                     // the field data, CSV
    int layers = 0;                       // 2 .. 12; 0: the fewest that fit
    bool smooth = false;                  // 30 layers, the roughness penalised
    std::vector<std::string> fixes;       // rhoK=V, hK=V
    std::string title;                    // empty: the data file's name
    std::string unit;                     // empty: the field data's (M or FT), else M
    std::string output;                   // MODEL.lyr
    std::string ranges;                   // RANGES.json, or empty
    bool explore = false;                 // the ranges without a file (the module's)
    forward::RangeOptions range_options;  // the sampler's seed and models kept
};

// A bad combination of options: the command's usage error (exit status 2).
class InvertUsageError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// The data or the fit failed: the text follows "FILE: " in the message. When
// `assumed` holds, the readings were taken and that many were without an error.
class InvertDataError : public std::runtime_error {
  public:
    explicit InvertDataError(const std::string& text, std::optional<std::size_t> assumed = {})
        : std::runtime_error(text), assumed(assumed) {}
    std::optional<std::size_t> assumed;
};

// All that invert makes of a sounding, before anything is written.
struct InvertResult {
    forward::Fit fit;
    std::optional<forward::Ranges> ranges;  // with --ranges (or explore), its doi and below_doi set
    forward::DepthOfInvestigation doi;
    std::string unit;         // the model's, UTF-8
    std::size_t assumed = 0;  // readings without an error, taken at 3 %
    std::size_t readings = 0;
    std::string model_bytes;                // the model file
    std::string ranges_bytes;               // the ranges file, with ranges
    std::optional<std::string> unreadable;  // why the model file cannot be read back, if it cannot
    std::vector<std::string> open_ends;     // the ranges' open ends, one line each
};

// The fixed parameters of --fix, the options checked; InvertUsageError.
std::vector<forward::FixedParameter> invert_fixes(const InvertOptions& options);

// The fit of field data by options (options.file names the data for the
// title): InvertUsageError, InvertDataError.
InvertResult invert_sounding(const io::FieldData& field, const InvertOptions& options);

// A value for a message: 4 significant digits, thousands set apart by
// commas (2,279).
std::string shown_value(double v);

// What is wrong with a --layers given, if anything (0: not given, the count
// chosen by the data).
std::optional<std::string> layer_count_error(int layers);

// The outputs of one inversion checked before the work: none on the field
// data (a usage error, 2), each one's directory writable (else 1, named on
// err). 0 when they pass.
int check_invert_outputs(const InvertOptions& options, std::FILE* err);

// The unit of an inverted model: --unit as given, else the field data's
// spacings' (FT for spacings in feet), else M.
std::string model_unit(const std::string& given, const std::string& data_unit);

// Returns the exit status: 0 written, 1 the data or the fit failed or a file
// could not be written, 2 a usage error. Nothing is written unless all is.
int run_invert(const InvertOptions& options, std::FILE* err);

}  // namespace vc::app

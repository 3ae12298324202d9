#include "app/commands/invert.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "app/commands/inputs.hpp"
#include "app/commands/usage_error.hpp"
#include "core/cp437.hpp"
#include "core/error.hpp"
#include "core/layer_model.hpp"
#include "core/memory_files.hpp"
#include "core/number_text.hpp"
#include "core/sounding.hpp"
#include "core/text.hpp"
#include "forward/inversion.hpp"
#include "host/output_files.hpp"
#include "io/field_data.hpp"
#include "io/ranges_json.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::io;
using namespace vc::host;

namespace {

constexpr double kAssumedError = 0.03;

// What the program's own reader says of the model file's bytes: nothing
// when it reads them as the model (a model of two layers has no profile,
// which invert says apart), else why not, with the value at fault.
std::optional<std::string> read_back(const std::string& bytes, const EarthLayers& earth) {
    MemoryFiles files;
    files.open(1, bytes);
    Sounding s;
    try {
        if (earth.resistivity.size() < 3) {
            read_layer_model(files, 1, s.model);
        } else {
            ContourLevels levels;
            load_contour_levels(levels);
            process_sounding(files, 1, levels, s);
        }
    } catch (const RunTimeError& e) {
        const std::vector<double> depths = bottom_depths(earth);
        constexpr double kMostFloat = std::numeric_limits<float>::max();
        constexpr double kLeastFloat = std::numeric_limits<float>::min();
        std::string why;
        char text[200];
        if (depths.back() > kMostFloat) {
            std::snprintf(text, sizeof text,
                          ": its deepest depth, %g, is beyond %g, the largest a model file holds",
                          depths.back(), kMostFloat);
            why = text;
        } else if (depths.front() < kLeastFloat) {
            std::snprintf(text, sizeof text,
                          ": its first depth, %g, is below %g, the least a model file holds",
                          depths.front(), kLeastFloat);
            why = text;
        }
        return "the fitted model is one the program cannot read back: " +
               std::string(error_text(e.number())) + " (error " + std::to_string(e.number()) + ")" +
               why;
    }
    return std::nullopt;
}

}  // namespace

std::string shown_value(double v) {
    char buf[64];
    if (v >= 1000 && v < 1e15) {
        const double scale = std::pow(10.0, std::floor(std::log10(v)) - 3);
        const std::string digits = std::to_string(std::llround(v / scale) * std::llround(scale));
        std::string out;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
            out += digits[i];
        }
        return out;
    }
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

namespace {

// The ends that the data leave open, one line each: "layer 4: resistivity
// above 2,279 ohm-m fits as well; the data set no upper limit".
std::vector<std::string> open_ends(const Ranges& ranges, const std::string& unit) {
    std::vector<std::string> out;
    auto say = [&](const std::string& what, const Range& r, const std::string& in,
                   const char* above, const char* below) {
        if (r.open_lo && r.open_hi) {
            out.push_back(what + ": any value fits as well; the data set no limit");
        } else if (r.open_hi) {
            out.push_back(what + " " + above + " " + shown_value(r.lo) + in +
                          " fits as well; the data set no upper limit");
        } else if (r.open_lo) {
            out.push_back(what + " " + below + " " + shown_value(r.hi) + in +
                          " fits as well; the data set no lower limit");
        }
    };
    for (std::size_t k = 0; k < ranges.layers.size(); ++k) {
        const std::string layer = "layer " + std::to_string(k + 1) + ":";
        say(layer + " resistivity", ranges.layers[k].rho, " ohm-m", "above", "below");
        if (k + 1 < ranges.layers.size()) {
            say(layer + " thickness", ranges.layers[k].thickness, " " + unit, "above", "below");
        }
    }
    for (const PickRange& p : ranges.picks) {
        const std::string pick = "the " + shown_value(p.contour) + " ohm-m pick (crossing " +
                                 std::to_string(p.crossing) + ")";
        const Range& d = p.depth;
        if (d.open_lo && d.open_hi) {
            out.push_back(pick + " may lie at any depth; the data set no limit");
        } else if (d.open_hi) {
            out.push_back(pick + " may lie anywhere deeper than " + shown_value(d.lo) + " " + unit +
                          "; the data set no deepest depth");
        } else if (d.open_lo) {
            out.push_back(pick + " may lie anywhere shallower than " + shown_value(d.hi) + " " +
                          unit + "; the data set no shallowest depth");
        }
    }
    return out;
}

// The name of the file without its directories.
std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int check_invert_outputs(const InvertOptions& options, std::FILE* err) {
    std::vector<NamedFile> outputs = {{"-o", options.output}};
    if (!options.ranges.empty()) outputs.push_back({"--ranges", options.ranges});
    if (const auto e = output_clash(outputs, {{"the field data", options.file}})) {
        return usage_error(err, "invert", *e);
    }
    // Before the work: an output that could never be written fails now.
    std::vector<std::string> output_paths;
    for (const NamedFile& n : outputs) output_paths.push_back(n.path);
    if (const auto e = check_outputs(output_paths)) {
        std::fprintf(err, "vescontour: cannot write %s; nothing written\n", e->text.c_str());
        return 1;
    }
    return 0;
}

std::string model_unit(const std::string& given, const std::string& data_unit) {
    // Spacings in feet make a model in feet.
    return !given.empty() ? given : !data_unit.empty() ? data_unit : "M";
}

std::optional<std::string> layer_count_error(int layers) {
    if (layers == 0 || (layers >= 2 && layers <= 12)) return std::nullopt;
    return "--layers wants 2 to 12, not " + std::to_string(layers);
}

namespace {

// The options that go together, before -o and the fixes are looked at.
void check_choices(const InvertOptions& options) {
    const bool ranges = options.explore || !options.ranges.empty();
    if (options.smooth && options.layers != 0) {
        throw InvertUsageError("--smooth takes no --layers");
    }
    if (const auto e = layer_count_error(options.layers)) throw InvertUsageError(*e);
    if (options.smooth && (!options.fixes.empty() || ranges)) {
        throw InvertUsageError("--fix and --ranges go with a layered fit, not --smooth");
    }
}

}  // namespace

std::vector<FixedParameter> invert_fixes(const InvertOptions& options) {
    check_choices(options);
    std::vector<FixedParameter> fixes;
    try {
        for (const std::string& f : options.fixes) fixes.push_back(parse_fix(f, FixDepths::taken));
    } catch (const InversionError& e) {
        throw InvertUsageError(e.what());
    }
    for (std::size_t a = 0; a < fixes.size(); ++a) {
        for (std::size_t b = 0; b < a; ++b) {
            if (fixes[a].kind == fixes[b].kind && fixes[a].layer == fixes[b].layer) {
                throw InvertUsageError("--fix " + shown_text(options.fixes[b]) + " and --fix " +
                                       shown_text(options.fixes[a]) +
                                       " hold the same parameter; give it once");
            }
        }
    }
    return fixes;
}

InvertResult invert_sounding(const FieldData& field, const InvertOptions& options) {
    const std::vector<FixedParameter> fixes = invert_fixes(options);
    InvertResult out;
    out.unit = model_unit(options.unit, field.unit);
    if (const std::string given = ascii_upper(options.unit);
        !field.unit.empty() && (given == "M" || given == "FT") && given != field.unit) {
        throw InvertDataError("the data give their spacings in " + field.unit + ", not in " +
                              given + " (--unit)");
    }
    for (const FieldReading& r : field.readings) {
        if (r.rhoa < kLeastResistivity || r.rhoa > kMostResistivity) {
            char text[400];
            std::snprintf(text, sizeof text,
                          "%s: the apparent resistivity %g ohm-m lies %s "
                          "%g ohm-m, the %s resistivity the fit takes; nothing written",
                          r.where.c_str(), r.rhoa, r.rhoa < kLeastResistivity ? "below" : "above",
                          r.rhoa < kLeastResistivity ? kLeastResistivity : kMostResistivity,
                          r.rhoa < kLeastResistivity ? "least" : "most");
            throw InvertDataError(text);
        }
    }
    SoundingData data;
    for (const FieldReading& r : field.readings) {
        data.spreads.push_back(r.electrodes);
        data.rhoa.push_back(r.rhoa);
        data.error.push_back(r.error > 0 ? r.error : kAssumedError);
        out.assumed += r.error > 0 ? 0 : 1;
    }
    out.readings = field.readings.size();
    try {
        if (options.smooth) {
            out.fit = fit_smooth(data);
        } else if (options.layers != 0) {
            out.fit = fit_layers(data, options.layers, fixes);
        } else {
            out.fit = fit_layer_count(data, fixes);
        }
        out.doi = depth_of_investigation(data);
        if (options.explore || !options.ranges.empty()) {
            out.ranges = explore_ranges(data, out.fit, fixes, options.range_options);
            set_depth_of_investigation(*out.ranges, out.doi.depth);
        }
    } catch (const std::invalid_argument& e) {
        // The fit's own failures, and a spread the response refuses.
        throw InvertDataError(shown_text(e.what()), out.assumed);
    }
    const std::string title =
        utf8_to_cp437(options.title.empty() ? base_name(options.file) : options.title);
    out.model_bytes = write_layer_model(bottom_depths(out.fit.earth), out.fit.earth.resistivity,
                                        title, utf8_to_cp437(out.unit));
    out.unreadable = read_back(out.model_bytes, out.fit.earth);
    if (out.ranges) {
        out.ranges_bytes = ranges_json(*out.ranges);
        out.open_ends = open_ends(*out.ranges, shown_text(out.unit));
    }
    return out;
}

namespace {

// The note on readings without an error.
void say_assumed(std::FILE* err, const std::string& shown, std::size_t assumed,
                 std::size_t readings) {
    if (assumed == readings && assumed > 0) {
        std::fprintf(err, "vescontour: %s: no errors given; 3 %% assumed\n", shown.c_str());
    } else if (assumed > 0) {
        std::fprintf(err, "vescontour: %s: %zu readings without an error; 3 %% assumed for them\n",
                     shown.c_str(), assumed);
    }
}

}  // namespace

int run_invert(const InvertOptions& options, std::FILE* err) {
    try {
        check_choices(options);
        if (options.output.empty())
            return usage_error(err, "invert", "-o wants a file name, not ''");
        invert_fixes(options);
    } catch (const InvertUsageError& e) {
        return usage_error(err, "invert", e.what());
    }
    if (const int status = check_invert_outputs(options, err)) return status;

    const std::string shown = shown_name(options.file);
    FieldData field;
    if (!read_field_data_file(options.file, field, err)) return 1;
    InvertResult r;
    try {
        r = invert_sounding(field, options);
    } catch (const InvertDataError& e) {
        if (e.assumed) say_assumed(err, shown, *e.assumed, field.readings.size());
        std::fprintf(err, "vescontour: %s: %s\n", shown.c_str(), e.what());
        return 1;
    }
    say_assumed(err, shown, r.assumed, r.readings);
    const Fit& fit = r.fit;
    const std::size_t layers = fit.earth.resistivity.size();
    std::fprintf(
        err, "vescontour: %s: %zu layers, chi2 %.3g, RMS %.3g %%, %d iterations%s\n", shown.c_str(),
        layers, fit.misfit.chi2, fit.misfit.rms_percent, fit.iterations,
        fit.misfit.chi2 > 1.0 ? " (chi2 above 1: the data are not fitted to their errors)" : "");
    if (fit.free == 0) {
        std::fprintf(err,
                     "vescontour: %s: every parameter is held by --fix: the model as given, "
                     "not fitted\n",
                     shown.c_str());
    }
    std::fprintf(err,
                 "vescontour: %s: depth of investigation %s %s (Oldenburg & Li index 0.1): "
                 "below it the data no longer decide the model\n",
                 shown.c_str(), shown_value(r.doi.depth).c_str(), shown_text(r.unit).c_str());
    if (layers < 3) {
        std::fprintf(err,
                     "vescontour: %s: a model of 2 layers has no profile for report (error 5); "
                     "--layers 3 gives one\n",
                     shown.c_str());
    }
    if (r.unreadable) {
        std::fprintf(err, "vescontour: %s: %s; nothing written\n", shown.c_str(),
                     r.unreadable->c_str());
        return 1;
    }
    std::vector<OutputFile> files = {{options.output, std::move(r.model_bytes)}};
    if (r.ranges) {
        std::fprintf(err,
                     "vescontour: %s: %d models accepted, total chi2 at most %.4g (best %.4g)\n",
                     shown.c_str(), r.ranges->models, r.ranges->chi2_limit, r.ranges->chi2_best);
        for (const std::string& line : r.open_ends) {
            std::fprintf(err, "vescontour: %s: %s\n", shown.c_str(), line.c_str());
        }
        files.push_back({options.ranges, std::move(r.ranges_bytes)});
    }
    if (const auto failed = write_files_whole(files)) {
        std::fprintf(err, "vescontour: cannot write %s\n", failed->text.c_str());
        return 1;
    }
    return 0;
}

}  // namespace vc::app

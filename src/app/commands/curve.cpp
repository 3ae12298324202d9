#include "app/commands/curve.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "app/commands/batch.hpp"
#include "app/commands/inputs.hpp"
#include "app/commands/stations.hpp"
#include "app/commands/stdout_sink.hpp"
#include "app/commands/usage_error.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "forward/misfit.hpp"
#include "host/output_files.hpp"
#include "io/table_text.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::io;
using namespace vc::host;

namespace {

using Wanted = StationFiles;

// One curve, whole.
struct Curve {
    std::vector<Electrodes> spreads;
    std::vector<double> rhoa;
    const FieldData* data = nullptr;
};

class CurveWriter {
  public:
    CurveWriter(const CurveOptions& options, bool with_data, std::FILE* out)
        : options_(options), with_data_(with_data), out_(out) {}

    void begin() {
        if (options_.json) {
            write("{\"curves\": [");
        } else {
            write(options_.array.wenner ? "file,a,rhoa" : "file,ab2,mn2,rhoa");
            write(with_data_ ? ",data\r\n" : "\r\n");
        }
    }

    void curve(const std::string& path, const Curve& c) {
        const bool wenner = options_.array.wenner;
        std::string text;
        if (options_.json) {
            text = first_ ? "\n" : ",\n";
            text += "{\"file\": " + json_string(utf8_text(path)) + ", \"array\": \"" +
                    (wenner ? "wenner" : "schlumberger") + "\", \"points\": [";
            for (std::size_t i = 0; i < c.spreads.size(); ++i) {
                text += i == 0 ? "\n{" : ",\n{";
                if (wenner) text += "\"a\": " + json_number(2.0 * c.spreads[i].mn2) + ", ";
                text += "\"ab2\": " + json_number(c.spreads[i].ab2) +
                        ", \"mn2\": " + json_number(c.spreads[i].mn2) +
                        ", \"rhoa\": " + json_number(c.rhoa[i]);
                if (c.data) text += ", \"data\": " + json_number(c.data->readings[i].rhoa);
                text += "}";
            }
            text += "]";
            if (c.data) {
                std::vector<double> data, error;
                for (const FieldReading& r : c.data->readings) {
                    data.push_back(r.rhoa);
                    error.push_back(r.error);
                }
                const Misfit m = misfit_of(c.rhoa, data, error);
                text += ", \"misfit\": {\"points\": " + std::to_string(m.points) +
                        ", \"rms_percent\": " + json_number(m.rms_percent) +
                        ", \"chi2\": " + (m.chi2 ? json_number(*m.chi2) : "null") + "}";
            }
            text += "}";
            first_ = false;
        } else {
            std::string file;
            append_csv(file, utf8_text(path));
            for (std::size_t i = 0; i < c.spreads.size(); ++i) {
                text += file + ',';
                // Wenner's a is 2 b exactly, as b = a / 2 was.
                text += wenner ? shortest_text(2.0 * c.spreads[i].mn2)
                               : shortest_text(c.spreads[i].ab2) + ',' +
                                     shortest_text(c.spreads[i].mn2);
                text += ',' + shortest_text(c.rhoa[i]);
                if (with_data_)
                    text += ',' + (c.data ? shortest_text(c.data->readings[i].rhoa) : "");
                text += "\r\n";
            }
        }
        write(text);
    }

    void failed(const std::string& path, std::optional<int> number, const std::string& message) {
        nlohmann::ordered_json e = {{"file", utf8_text(path)}};
        e["error"] = number ? nlohmann::ordered_json(*number) : nlohmann::ordered_json(nullptr);
        e["message"] = message;
        errors_.push_back(std::move(e));
    }

    // The end of the output: the status of the run.
    int end(std::FILE* err, int status) {
        if (options_.json) write("\n],\n\"errors\": " + errors_.dump() + "}\n");
        if (const int e = out_.flush(); e != 0) {
            std::fprintf(err, "vescontour: cannot write the curves: %s\n", std::strerror(e));
            return 1;
        }
        return status;
    }

    bool broken() const { return out_.broken(); }

  private:
    void write(std::string_view bytes) { out_.write(bytes); }

    const CurveOptions& options_;
    bool with_data_;
    StdoutSink out_;
    bool first_ = true;
    nlohmann::ordered_json errors_ = nlohmann::ordered_json::array();
};

// Standard output on one of the files would add the curves to it: the usage
// error on err, or 0.
int check_curve_output(const CurveOptions& options, const std::vector<Wanted>& wanted,
                       std::FILE* out, std::FILE* err) {
    std::vector<NamedFile> inputs;
    if (!options.line.empty()) inputs.push_back({"--line", options.line});
    if (!options.data.empty()) inputs.push_back({"the field data", options.data});
    for (const Wanted& w : wanted) {
        inputs.push_back({"the sounding", w.path});
        if (!w.data.empty() && w.data != options.data) inputs.push_back({"the field data", w.data});
    }
    if (const auto e = output_clash({{kStandardOutput, "-"}}, inputs, fileno(out))) {
        return usage_error(err, "curve", *e);
    }
    return 0;
}

// Why the field data at path cannot give the curve of the array asked for,
// if it cannot.
std::optional<std::string> array_problem(const std::string& path, const FieldData& data,
                                         const CurveOptions& options) {
    if (data.wenner == options.array.wenner) return std::nullopt;
    return shown_name(path) + " holds " +
           (data.wenner ? "Wenner spacings (a); give --array wenner"
                        : "Schlumberger spacings (ab2); give --array schlumberger");
}

// The curve of the model over the spacings of its field data (read from
// data_path), or else of --array; invalid_argument with the reason where the
// model gives none.
Curve curve_of(const Sounding& s, const CurveOptions& options, const FieldData* data,
               const std::string& data_path) {
    const EarthLayers earth = earth_layers_of(s.model);
    Curve c;
    c.data = data;
    if (data) {
        if (const auto clash = unit_clash(*data, data_path, s.model.unit))
            throw std::invalid_argument(*clash);
        for (const FieldReading& r : data->readings) c.spreads.push_back(r.electrodes);
    } else {
        c.spreads = spreads_of(options.array, earth);
        if (c.spreads.empty()) {
            const std::vector<double> usual = usual_spacings(earth);
            throw std::invalid_argument(
                "MN/2 " + shortest_text(options.array.mn2) +
                " is not below any of the usual spacings AB/2 (the last is " +
                shortest_text(usual.empty() ? 0.0 : usual.back()) + "); MN/2 must be below AB/2");
        }
    }
    c.rhoa = apparent_resistivity(earth, c.spreads);
    return c;
}

// The curve of the model read from w.path written; false, said on err and in
// the output's errors, where the model gives none.
bool write_curve(const Wanted& w, const Sounding& s, const FieldData* data,
                 const CurveOptions& options, CurveWriter& writer, std::FILE* err) {
    try {
        if (data) {
            if (const std::optional<std::string> problem = array_problem(w.data, *data, options)) {
                throw std::invalid_argument(*problem);
            }
        }
        writer.curve(w.path, curve_of(s, options, data, w.data));
        return true;
    } catch (const std::invalid_argument& e) {
        std::fprintf(err, "vescontour: %s: no curve: %s\n", shown_name(w.path).c_str(),
                     shown_text(e.what()).c_str());
        writer.failed(w.path, std::nullopt, e.what());
        return false;
    }
}

}  // namespace

int run_curve(const CurveOptions& given, std::FILE* out, std::FILE* err) {
    CurveOptions options = given;
    std::vector<Wanted> wanted;
    if (!options.line.empty()) {
        if (!line_stations(options.line, wanted, err)) return 1;
    } else {
        for (const std::string& f : options.files) wanted.push_back({f, options.data});
    }
    if (const int status = check_curve_output(options, wanted, out, err)) return status;
    bool with_data = false;
    for (const Wanted& w : wanted) with_data = with_data || !w.data.empty();

    // One field-data file for every model is read once, and a failure ends the run.
    FieldData shared;
    if (!options.data.empty()) {
        if (!read_field_data_file(options.data, shared, err)) return 1;
        if (!options.array_given) options.array.wenner = shared.wenner;
    }

    CurveWriter writer(options, with_data, out);
    writer.begin();
    int status = 0;
    for (const Wanted& w : wanted) {
        FieldData own;
        const FieldData* data = nullptr;
        if (!w.data.empty()) {
            std::string fault;
            if (!options.data.empty()) {
                data = &shared;
            } else if (read_field_data_file(w.data, own, err, &fault)) {
                data = &own;
            } else {
                writer.failed(w.path, std::nullopt, shown_name(w.data) + ": " + fault);
                status = 1;
                continue;
            }
        }
        const std::optional<Sounding> s =
            read_sounding(w.path, err, [&](const std::string& path, int number) {
                writer.failed(path, number, std::string(error_text(number)));
            });
        if (!s || !write_curve(w, *s, data, options, writer, err)) status = 1;
        if (writer.broken()) {
            status = 1;
            break;
        }
    }
    return writer.end(err, status);
}

}  // namespace vc::app

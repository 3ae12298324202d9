#include "app/section_command.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/batch.hpp"
#include "app/cli.hpp"
#include "app/draw_module.hpp"
#include "app/line_file.hpp"
#include "app/pseudo_section.hpp"
#include "core/cp437.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "host/file_table.hpp"
#include "host/output_files.hpp"
#include "section/section.hpp"

namespace vc {

namespace {

namespace fs = std::filesystem;

struct Wanted {
    std::string path;  // the sounding's file on the host
    std::string name;
    float position = 0.0f;
    float elevation = 0.0f;
    std::string data;  // the station's field data, or empty
};

// The whole file at path, or nothing with the failure named on err.
bool read_bytes(const std::string& path, std::string& bytes, std::FILE* err) {
    FileTable files;
    try {
        files.open_host(1, path);
        ByteSource* in = files.file(1);
        while (const std::optional<std::uint8_t> b = in->peek()) {
            bytes += static_cast<char>(*b);
            in->advance();
        }
        return true;
    } catch (const RunTimeError& e) {
        std::fprintf(err, "vescontour: %s: %s (error %d)\n", shown_name(path).c_str(),
                     std::string(error_text(e.number())).c_str(), e.number());
        return false;
    }
}

// A value as the shortest decimal text that reads back to it: the float's
// when it is one, else the double's.
std::string number_text(long double v) {
    char buf[64];
    const double d = static_cast<double>(v);
    const float f = static_cast<float>(d);
    const auto r = static_cast<double>(f) == d ? std::to_chars(buf, buf + sizeof buf, f)
                                               : std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

double json_number(long double v) {
    return std::stod(number_text(v));
}

std::string geojson_text(const std::vector<Station>& stations,
                         const std::vector<SectionLine>& lines, const ContourLevels& levels) {
    nlohmann::json features = nlohmann::json::array();
    for (int k = 1; k <= levels.count; ++k) {
        nlohmann::json parts = nlohmann::json::array();
        for (const SectionLine& line : lines) {
            if (line.value != levels.value[k]) continue;
            nlohmann::json coords = nlohmann::json::array();
            for (const SectionPoint& p : line.points) {
                coords.push_back({json_number(p.position),
                                  json_number(elevation_at(stations, p.position) - p.depth)});
            }
            parts.push_back(std::move(coords));
        }
        if (parts.empty()) continue;
        nlohmann::json geometry;
        if (parts.size() == 1) {
            geometry = {{"type", "LineString"}, {"coordinates", std::move(parts[0])}};
        } else {
            geometry = {{"type", "MultiLineString"}, {"coordinates", std::move(parts)}};
        }
        features.push_back({{"type", "Feature"},
                            {"geometry", std::move(geometry)},
                            {"properties", {{"value", json_number(levels.value[k])}}}});
    }
    const nlohmann::json doc = {{"type", "FeatureCollection"}, {"features", std::move(features)}};
    return doc.dump() + "\n";
}

std::string xyz_text(const std::vector<Station>& stations, const SectionGrid& grid) {
    std::string out;
    const RectGrid& f = grid.field;
    for (std::size_t r = 0; r < f.y.size(); ++r) {
        for (std::size_t c = 0; c < f.x.size(); ++c) {
            out += number_text(f.x[c]) + ' ' +
                   number_text(elevation_at(stations, f.x[c]) - grid.depth(r)) + ' ' +
                   number_text(grid.resistivity(r, c)) + '\n';
        }
    }
    return out;
}

std::string stem(const std::string& path) {
    return fs::path(path).stem().string();
}

// A unit as written, for comparison: no blanks around it, any letter case.
std::string unit_key(const std::string& unit) {
    const std::size_t first = unit.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return ascii_upper(unit.substr(first, unit.find_last_not_of(' ') - first + 1));
}

// A file of the command line: what it is ("--xyz", "the sounding") and its path.
struct Named {
    std::string what;
    std::string path;
};

// The first output that is another output or one of the inputs, named; empty
// when there is none.
std::string clash(const std::vector<Named>& outputs, const std::vector<Named>& inputs) {
    const auto named = [](const Named& n) { return n.what + " " + quoted_name(n.path); };
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (same_file(outputs[j].path, outputs[i].path)) {
                return named(outputs[j]) + " and " + named(outputs[i]) + " are the same file";
            }
        }
        for (const Named& in : inputs) {
            if (same_file(outputs[i].path, in.path)) {
                return named(outputs[i]) + " would overwrite " + named(in);
            }
        }
    }
    return {};
}

int usage_error(std::FILE* err, const std::string& error) {
    std::fputs(usage_error_text("vescontour section", "section: " + error).c_str(), err);
    return 2;
}

}  // namespace

int run_section(const SectionOptions& options, std::FILE* err) {
    if (options.line.empty() == options.files.empty()) {
        return usage_error(err, options.line.empty()
                                    ? "give the soundings, or --line LINE.csv"
                                    : "give the soundings or --line LINE.csv, not both");
    }
    const std::optional<ImageFormat> format = image_format_of(options.output);
    if (!format) {
        return usage_error(
            err, "the output " + quoted_name(options.output) + " must end in .svg, .png or .pdf");
    }
    if (options.apparent && options.linear_depth) {
        return usage_error(err, "--apparent draws AB/2 on a log axis, not --depth-axis linear");
    }
    std::vector<Named> output_names = {{"-o", options.output}};
    if (!options.geojson.empty()) output_names.push_back({"--geojson", options.geojson});
    if (!options.xyz.empty()) output_names.push_back({"--xyz", options.xyz});
    std::vector<Named> inputs;
    for (const std::string& f : options.files) inputs.push_back({"the sounding", f});
    if (!options.line.empty()) inputs.push_back({"--line", options.line});
    if (std::string e = clash(output_names, inputs); !e.empty()) return usage_error(err, e);

    std::vector<Wanted> wanted;
    if (!options.line.empty()) {
        std::string bytes;
        if (!read_bytes(options.line, bytes, err)) return 1;
        const LineFile line = parse_line_file(bytes);
        if (!line.error.empty()) {
            std::fprintf(err, "vescontour: %s: %s\n", shown_name(options.line).c_str(),
                         shown_text(line.error).c_str());
            return 1;
        }
        const fs::path dir = fs::path(options.line).parent_path();
        inputs.clear();
        for (const LineEntry& e : line.entries) {
            wanted.push_back({(dir / e.file).string(), stem(e.file), e.position, e.elevation,
                              e.data.empty() ? "" : (dir / e.data).string()});
            inputs.push_back({"the sounding", wanted.back().path});
        }
        // The soundings of the line are known now, before any is read.
        if (std::string e = clash(output_names, inputs); !e.empty()) return usage_error(err, e);
    } else {
        for (std::size_t i = 0; i < options.files.size(); ++i) {
            wanted.push_back(
                {options.files[i], stem(options.files[i]), static_cast<float>(i), 0, {}});
        }
    }

    ContourLevels levels;
    load_contour_levels(levels);
    int status = 0;
    std::vector<Station> stations;
    std::string unit, unit_from;  // the first usable sounding's unit of depth, and its file
    for (const Wanted& w : wanted) {
        // Read as report reads it: its notes and its failure named the same way.
        Sounding s;
        const int failed = run_batch({w.path}, err, [&](const std::string&, const Sounding& read) {
            s = read;
            return true;
        });
        if (failed != 0) {
            status = 1;
            continue;
        }
        std::optional<Station> apparent;
        if (options.apparent) {
            apparent = apparent_station(w.path, s, w.data, w.name, w.position, err);
            if (!apparent) {
                status = 1;
                continue;
            }
        } else if (!profile_depths_increase(s.profile)) {
            std::fprintf(err,
                         "vescontour: %s: warning: the profile's depths do not increase; "
                         "left out of the section\n",
                         shown_name(w.path).c_str());
            status = 1;
            continue;
        }
        // Soundings in other units are drawn as they are (the unit may be
        // spelt two ways), but the user is told.
        const std::string u = cp437_to_utf8(s.model.unit);
        if (stations.empty()) {
            unit = u, unit_from = w.path;
        } else if (unit_key(u) != unit_key(unit)) {
            std::fprintf(err, "vescontour: %s: warning: depths in %s, but in %s in %s\n",
                         shown_name(w.path).c_str(), shown_text(u).c_str(),
                         shown_text(unit).c_str(), shown_name(unit_from).c_str());
        }
        stations.push_back(apparent ? std::move(*apparent)
                                    : station_of(s.profile, w.name, w.position, w.elevation));
    }
    std::stable_sort(stations.begin(), stations.end(),
                     [](const Station& a, const Station& b) { return a.position < b.position; });
    for (std::size_t i = 1; i < stations.size(); ++i) {
        if (stations[i].position == stations[i - 1].position) {
            std::fprintf(err, "vescontour: %s and %s stand at the same position; nothing written\n",
                         shown_name(stations[i - 1].name).c_str(),
                         shown_name(stations[i].name).c_str());
            return 1;
        }
    }
    if (stations.size() < 2) {
        std::fprintf(err,
                     "vescontour: a section needs two usable soundings or more, and %zu %s; "
                     "nothing written\n",
                     stations.size(), stations.size() == 1 ? "is usable" : "are usable");
        return 1;
    }

    std::string error;
    const DrawFunctions* draw = draw_functions(error);
    if (!draw) {
        std::fprintf(err, "vescontour: section: cannot load the drawing: %s\n",
                     shown_text(error).c_str());
        return 1;
    }
    std::vector<OutputFile> outputs;
    try {
        const SectionGrid grid = build_section_grid(stations);
        const std::vector<SectionLine> lines = contour_section(grid, levels);
        SectionStyle style;
        style.title = options.line.empty()
                          ? "Resistivity section"
                          : "Resistivity section, " + fs::path(options.line).filename().string();
        style.unit = unit;
        style.linear_depth = options.linear_depth;
        if (options.apparent) {
            style.title.replace(0, std::string("Resistivity section").size(),
                                "Apparent-resistivity pseudo-section");
            style.depth_word = "AB/2";
        }
        style.numbered = options.line.empty();
        outputs.push_back({options.output, collect_drawing([&](const DrawSink& sink) {
                               draw->section(stations, grid, lines, levels, style, *format, sink);
                           })});
        if (!options.geojson.empty()) {
            outputs.push_back({options.geojson, geojson_text(stations, lines, levels)});
        }
        if (!options.xyz.empty()) outputs.push_back({options.xyz, xyz_text(stations, grid)});
    } catch (const std::runtime_error& e) {
        std::fprintf(err, "vescontour: cannot draw %s: %s\n", shown_name(options.output).c_str(),
                     shown_text(e.what()).c_str());
        return 1;
    }
    error = write_files_whole(outputs);
    if (!error.empty()) {
        std::fprintf(err, "vescontour: cannot write %s; nothing written\n", error.c_str());
        return 1;
    }
    return status;
}

}  // namespace vc

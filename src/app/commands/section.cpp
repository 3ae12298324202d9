#include "app/commands/section.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "app/commands/batch.hpp"
#include "app/commands/inputs.hpp"
#include "app/commands/map_line.hpp"
#include "app/commands/picture_output.hpp"
#include "app/commands/pseudo_section.hpp"
#include "app/commands/stations.hpp"
#include "app/commands/usage_error.hpp"
#include "core/cp437.hpp"
#include "core/number_text.hpp"
#include "core/text.hpp"
#include "host/output_files.hpp"
#include "io/line_file.hpp"
#include "io/ranges_file.hpp"
#include "io/section_exports.hpp"
#include "section/section.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;
using namespace vc::io;
using namespace vc::host;
using namespace vc::draw;
using namespace vc::map;

namespace {

namespace fs = std::filesystem;

struct Wanted {
    std::string path;  // the sounding's file on the host
    std::string name;
    float position = 0.0f;
    float elevation = 0.0f;
    std::string data;    // the station's field data, or empty
    std::string ranges;  // its ranges file of invert --ranges, or empty
    std::string row;     // "LINE.csv: row N" of the line file's row, or empty
};

std::string xyz_text(const std::vector<Station>& stations, const SectionGrid& grid) {
    std::string out;
    for_each_node(grid, [&](const SectionNode& n) {
        out += narrowest_text(n.position) + ' ' +
               narrowest_text(elevation_at(stations, n.position) - n.depth) + ' ' +
               narrowest_text(n.resistivity) + '\n';
    });
    return out;
}

// A unit as written, for comparison: no blanks around it, any letter case.
std::string unit_key(const std::string& unit) {
    const std::size_t first = unit.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return ascii_upper(unit.substr(first, unit.find_last_not_of(' ') - first + 1));
}

// Where the soundings of the section come from and where they stand.
struct Line {
    std::vector<Wanted> wanted;
    MapTrace trace;         // the line on the map, when its file gives map coordinates
    bool measured = false;  // the positions are distances along the line on the map
};

// The rows of --line, each file of the line checked against the outputs
// before any is read; 0, or the exit status with the failure on err.
int line_stations(const SectionOptions& options, const PictureOutput& pictures,
                  std::vector<NamedFile>& inputs, Line& out, std::FILE* err) {
    LineFile line;
    Placed placed;
    if (const int status =
            read_line_on_map(options.line, options.crs, "section", line, placed, err))
        return status == 2 ? usage_error(err, "section", placed.error) : status;
    out.trace = std::move(placed.trace);
    out.measured = !line.positions;
    const fs::path dir = fs::path(options.line).parent_path();
    for (const LineEntry& e : line.entries) {
        out.wanted.push_back({(dir / e.file).string(), stem(e.file), e.position, e.elevation,
                              e.data.empty() ? "" : (dir / e.data).string(),
                              e.ranges.empty() ? "" : (dir / e.ranges).string(),
                              shown_name(options.line) + ": line " + std::to_string(e.line)});
        const Wanted& w = out.wanted.back();
        inputs.push_back({"the sounding", w.path});
        if (!w.data.empty()) inputs.push_back({"the field data", w.data});
        if (!w.ranges.empty()) inputs.push_back({"the ranges", w.ranges});
    }
    // Every file of the line is known now, before any is read.
    if (const auto e = pictures.clash(inputs)) return usage_error(err, "section", *e);
    return 0;
}

// The station drawn of a sounding read: its pseudo-section under --apparent,
// else its profile; none, with the reason on err, when it is left out.
std::optional<Station> station_drawn(const SectionOptions& options, const Wanted& w,
                                     const Sounding& s, std::FILE* err) {
    if (options.apparent) {
        std::optional<Station> apparent =
            apparent_station(w.path, s, w.data, w.name, w.position, err);
        if (apparent) return apparent;
        if (w.row.empty()) {
            std::fprintf(err, "vescontour: %s: left out of the pseudo-section\n",
                         shown_name(w.path).c_str());
        } else {
            std::fprintf(err,
                         "vescontour: %s: the station %s (%s) is left out of the "
                         "pseudo-section\n",
                         w.row.c_str(), shown_name(w.name).c_str(), shown_name(w.path).c_str());
        }
        return std::nullopt;
    }
    if (!profile_depths_increase(s.profile)) {
        std::fprintf(err,
                     "vescontour: %s: warning: the profile's depths do not increase; "
                     "left out of the section\n",
                     shown_name(w.path).c_str());
        return std::nullopt;
    }
    return station_of(s.profile, w.name, w.position, w.elevation);
}

// The section's unit of depth: --unit, else the first usable sounding's
// (from says which).
struct SectionUnit {
    std::optional<DepthUnit> target;
    std::string name, from;
};

// One unit for the whole section: M and FT are converted to it, any other
// unit is drawn only in a section of its own (spelt in any case). False, with
// the warning on err, when the station's depths cannot be drawn in it;
// converted_from is the station's own unit when its depths were converted.
bool into_section_unit(SectionUnit& unit, const std::string& path, const Sounding& s,
                       Station& station, std::optional<DepthUnit>& converted_from, std::FILE* err) {
    const std::string u = cp437_to_utf8(s.model.unit);
    const std::optional<DepthUnit> own = depth_unit_of(u);
    if (unit.from.empty()) {
        unit.target = own;
        unit.name = own ? depth_unit_name(*own) : u;
        unit.from = "the unit of " + shown_name(path);
    }
    const bool convert = own && unit.target && *own != *unit.target;
    if (!convert && !(own && unit.target) && unit_key(u) != unit_key(unit.name)) {
        std::fprintf(err,
                     "vescontour: %s: warning: depths in %s cannot be drawn in %s (%s); "
                     "left out of the section\n",
                     shown_name(path).c_str(), shown_text(u).c_str(), shown_text(unit.name).c_str(),
                     unit.from.c_str());
        return false;
    }
    if (!convert) return true;
    if (!convert_depths(station, *own, *unit.target)) {
        std::fprintf(err,
                     "vescontour: %s: warning: its depths in %s do not stay apart in "
                     "%s; left out of the section\n",
                     shown_name(path).c_str(), depth_unit_name(*own),
                     depth_unit_name(*unit.target));
        return false;
    }
    std::fprintf(err, "vescontour: %s: depths in %s, drawn in %s (1 ft = 0.3048 m)\n",
                 shown_name(path).c_str(), depth_unit_name(*own), depth_unit_name(*unit.target));
    converted_from = own;
    return true;
}

// What the soundings give the section.
struct Read {
    std::vector<Station> stations;  // in order of position
    std::vector<SectionStyle::StationBands> bands;
    std::vector<SectionStyle::StationDoi> dois;  // in order of position
    SectionUnit unit;
    int status = 0;  // 1 when a station is left out or its ranges fail
};

// The bands and the depth of investigation of the station's ranges file, in
// the section's unit; false, said on err, when the file cannot be read (the
// station is drawn without them).
bool add_ranges(const Wanted& w, std::optional<DepthUnit> converted_from, Read& read,
                std::FILE* err) {
    RangesOverlay overlay;
    if (!read_ranges_file(w.ranges, overlay, err)) return false;
    if (converted_from) {
        const DepthUnit own = *converted_from, target = *read.unit.target;
        for (RangesOverlay::Band& b : overlay.bands) {
            b.shallowest = static_cast<double>(depth_in(b.shallowest, own, target));
            b.deepest = static_cast<double>(depth_in(b.deepest, own, target));
        }
        if (overlay.doi > 0) overlay.doi = static_cast<double>(depth_in(overlay.doi, own, target));
    }
    read.bands.push_back({w.position, bands_above(overlay.bands, overlay.doi)});
    if (overlay.doi > 0) read.dois.push_back({w.position, overlay.doi});
    return true;
}

// Each sounding read as report reads it, its notes and its failure named the
// same way, and made a station of the section, or left out with the reason.
Read read_stations(const SectionOptions& options, const std::vector<Wanted>& wanted,
                   std::FILE* err) {
    Read read;
    if (!options.unit.empty()) {
        read.unit.target = depth_unit_of(options.unit);
        read.unit.name = depth_unit_name(*read.unit.target);
        read.unit.from = "given by --unit";
    }
    for (const Wanted& w : wanted) {
        const std::optional<Sounding> s = read_sounding(w.path, err);
        std::optional<Station> station;
        if (s) station = station_drawn(options, w, *s, err);
        std::optional<DepthUnit> converted_from;
        if (!station || !into_section_unit(read.unit, w.path, *s, *station, converted_from, err)) {
            read.status = 1;
            continue;
        }
        read.stations.push_back(std::move(*station));
        if (!w.ranges.empty() && !options.apparent && !add_ranges(w, converted_from, read, err))
            read.status = 1;
    }
    std::stable_sort(read.dois.begin(), read.dois.end(),
                     [](const auto& a, const auto& b) { return a.position < b.position; });
    std::stable_sort(read.stations.begin(), read.stations.end(),
                     [](const Station& a, const Station& b) { return a.position < b.position; });
    return read;
}

// Whether the stations make a section: two or more, no two at one position;
// if not, said on err.
bool stations_make_a_section(const std::vector<Station>& stations, std::FILE* err) {
    for (std::size_t i = 1; i < stations.size(); ++i) {
        if (stations[i].position == stations[i - 1].position) {
            std::fprintf(err, "vescontour: %s and %s stand at the same position; nothing written\n",
                         shown_name(stations[i - 1].name).c_str(),
                         shown_name(stations[i].name).c_str());
            return false;
        }
    }
    if (stations.size() < 2) {
        std::fprintf(err,
                     "vescontour: a section needs two usable soundings or more, and %zu %s; "
                     "nothing written\n",
                     stations.size(), stations.size() == 1 ? "is usable" : "are usable");
        return false;
    }
    return true;
}

// The style of the picture, but for its stations' bands.
SectionStyle section_style(const SectionOptions& options, const Read& read, bool linear,
                           bool measured) {
    SectionStyle style;
    style.title = options.line.empty()
                      ? "Resistivity section"
                      : "Resistivity section, " + fs::path(options.line).filename().string();
    style.unit = read.unit.name;
    style.linear_depth = linear;
    style.position_labels = position_labels(read.stations, measured);
    if (options.apparent) {
        style.title.replace(0, std::string("Resistivity section").size(),
                            "Apparent-resistivity pseudo-section");
        style.depth_word = "AB/2";
    }
    style.numbered = options.line.empty();
    style.max_depth = options.max_depth;
    if (options.colour_range) {
        style.colour_lo = std::log10(options.colour_range->first);
        style.colour_hi = std::log10(options.colour_range->second);
    }
    style.dois = read.dois;
    return style;
}

// The picture and each export asked for, made and written whole; the exit
// status.
int write_section(const SectionOptions& options, ImageFormat format, PictureOutput& pictures,
                  Read& read, const Line& line) {
    const std::vector<Station>& stations = read.stations;
    // With elevations the vertical axis is elevation, linear, unless asked.
    const bool elevations = std::any_of(stations.begin(), stations.end(),
                                        [](const Station& s) { return s.elevation != 0.0f; });
    const bool linear =
        options.depth_axis_given ? options.linear_depth : elevations && !options.apparent;

    const DrawFunctions* draw = pictures.drawing();
    if (!draw) return 1;
    ContourLevels levels;
    load_contour_levels(levels);
    const bool made = pictures.produce([&] {
        const SectionGrid grid = build_section_grid(stations);
        const std::vector<SectionLine> lines = contour_section(grid, levels);
        SectionStyle style = section_style(options, read, linear, line.measured);
        style.bands = std::move(read.bands);
        // On the log axis of depth the ground is drawn flat, and the picture
        // says that the elevations are left out; the other outputs keep them.
        std::vector<Station> drawn;
        if (!linear && elevations) {
            drawn = stations;
            for (Station& s : drawn) s.elevation = 0.0f;
            style.note =
                "Elevations left out on the logarithmic depth axis "
                "(--depth-axis linear draws them)";
        }
        pictures.add(options.output, collect_drawing([&](const DrawSink& sink) {
                         draw->section(drawn.empty() ? stations : drawn, grid, lines, levels, style,
                                       format, sink);
                     }));
        if (!options.geojson.empty()) {
            pictures.add(options.geojson, contours_geojson(stations, lines, levels, line.trace,
                                                           line.trace.services()));
        }
        if (!options.xyz.empty()) pictures.add(options.xyz, xyz_text(stations, grid));
        if (!options.map.empty()) {
            std::vector<MapStation> on_map;
            // The misfit joins them once field data come with the line.
            for (const Station& s : stations)
                on_map.push_back({s.name, s.position, s.elevation, {}});
            pictures.add(options.map, map_geojson(on_map, line.trace, line.trace.services(),
                                                  stem(options.line)));
        }
        if (!options.contours.empty()) {
            pictures.add(options.contours, contours_csv(stations, lines, levels, read.dois));
        }
        if (!options.grid.empty()) {
            pictures.add(options.grid, surfer_grid(stations, grid, linear,
                                                   {options.grid_columns, options.grid_rows}));
        }
    });
    if (!made || !pictures.write()) return 1;
    return read.status;
}

}  // namespace

int run_section(const SectionOptions& options, std::FILE* err) {
    const std::optional<ImageFormat> format = picture_format(options.output);
    if (!format) return usage_error(err, "section", picture_format_error(options.output));
    if (options.apparent && options.linear_depth) {
        return usage_error(err, "section",
                           "--apparent draws AB/2 on a log axis, not --depth-axis linear");
    }
    PictureOutput pictures("section", "; nothing written", err);
    pictures.name_output("-o", options.output);
    if (!options.geojson.empty()) pictures.name_output("--geojson", options.geojson);
    if (!options.xyz.empty()) pictures.name_output("--xyz", options.xyz);
    if (!options.map.empty()) pictures.name_output("--map", options.map);
    if (!options.contours.empty()) pictures.name_output("--contours", options.contours);
    if (!options.grid.empty()) pictures.name_output("--grid", options.grid);
    if (!options.crs.empty() && options.line.empty()) {
        return usage_error(err, "section",
                           "--crs names the CRS of a line file's x,y; give --line LINE.csv");
    }
    std::vector<NamedFile> inputs;
    for (const std::string& f : options.files) inputs.push_back({"the sounding", f});
    if (!options.line.empty()) inputs.push_back({"--line", options.line});
    if (const auto e = pictures.clash(inputs)) return usage_error(err, "section", *e);

    Line line;
    if (!options.line.empty()) {
        if (const int status = line_stations(options, pictures, inputs, line, err)) return status;
    } else {
        for (std::size_t i = 0; i < options.files.size(); ++i) {
            line.wanted.push_back(
                {options.files[i], stem(options.files[i]), static_cast<float>(i), 0, {}, {}, {}});
        }
    }
    if (line.trace.empty() && (!options.geojson.empty() || !options.map.empty())) {
        return usage_error(err, "section",
                           std::string(options.geojson.empty() ? "--map" : "--geojson") +
                               " needs map coordinates, x,y with --crs or lon,lat, in "
                               "--line LINE.csv; --contours writes the contour lines in "
                               "the section's own positions and elevations");
    }
    // Before the work: an output that could never be written fails now.
    if (!pictures.check()) return 1;

    Read read = read_stations(options, line.wanted, err);
    if (!stations_make_a_section(read.stations, err)) return 1;
    return write_section(options, *format, pictures, read, line);
}

}  // namespace vc::app

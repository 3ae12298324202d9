#include "app/commands/section.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "app/commands/batch.hpp"
#include "app/commands/line_file.hpp"
#include "app/commands/map_line.hpp"
#include "app/commands/picture_output.hpp"
#include "app/commands/pseudo_section.hpp"
#include "app/commands/ranges_file.hpp"
#include "app/commands/section_exports.hpp"
#include "app/commands/stations.hpp"
#include "app/commands/usage_error.hpp"
#include "core/cp437.hpp"
#include "core/text.hpp"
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

}  // namespace

int run_section(const SectionOptions& options, std::FILE* err) {
    if (options.line.empty() == options.files.empty()) {
        return usage_error(err, "section",
                           options.line.empty()
                               ? "give the soundings, or --line LINE.csv"
                               : "give the soundings or --line LINE.csv, not both");
    }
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
    if (std::string e = pictures.clash(inputs); !e.empty()) return usage_error(err, "section", e);

    std::vector<Wanted> wanted;
    MapTrace trace;         // the line on the map, when its file gives map coordinates
    bool measured = false;  // the positions are distances along the line on the map
    if (!options.line.empty()) {
        LineFile line = read_line_file(options.line);
        Placed placed;
        if (line.error.empty()) placed = place_on_map(line, options.crs);
        if (placed.failure == PlaceFailure::usage) return usage_error(err, "section", placed.error);
        if (placed.failure == PlaceFailure::no_module) {
            std::fprintf(err, "vescontour: section: %s\n", shown_text(placed.error).c_str());
            return 1;
        }
        if (!line.error.empty() || placed.failure != PlaceFailure::none) {
            std::fprintf(err, "vescontour: %s: %s\n", shown_name(options.line).c_str(),
                         shown_text(line.error.empty() ? placed.error : line.error).c_str());
            return 1;
        }
        trace = std::move(placed.trace);
        measured = !line.positions;
        const fs::path dir = fs::path(options.line).parent_path();
        for (const LineEntry& e : line.entries) {
            wanted.push_back({(dir / e.file).string(), stem(e.file), e.position, e.elevation,
                              e.data.empty() ? "" : (dir / e.data).string(),
                              e.ranges.empty() ? "" : (dir / e.ranges).string(),
                              shown_name(options.line) + ": line " + std::to_string(e.line)});
            const Wanted& w = wanted.back();
            inputs.push_back({"the sounding", w.path});
            if (!w.data.empty()) inputs.push_back({"the field data", w.data});
            if (!w.ranges.empty()) inputs.push_back({"the ranges", w.ranges});
        }
        // Every file of the line is known now, before any is read.
        if (std::string e = pictures.clash(inputs); !e.empty())
            return usage_error(err, "section", e);
    } else {
        for (std::size_t i = 0; i < options.files.size(); ++i) {
            wanted.push_back(
                {options.files[i], stem(options.files[i]), static_cast<float>(i), 0, {}, {}, {}});
        }
    }

    if (trace.empty() && (!options.geojson.empty() || !options.map.empty())) {
        return usage_error(err, "section",
                           std::string(options.geojson.empty() ? "--map" : "--geojson") +
                               " needs map coordinates, x,y with --crs or lon,lat, in "
                               "--line LINE.csv; --contours writes the contour lines in "
                               "the section's own positions and elevations");
    }
    // Before the work: an output that could never be written fails now.
    if (!pictures.check()) return 1;

    ContourLevels levels;
    load_contour_levels(levels);
    int status = 0;
    std::vector<Station> stations;
    std::vector<SectionStyle::StationBands> bands;
    std::vector<SectionStyle::StationDoi> dois;
    // The section's unit of depth: --unit, else the first usable sounding's
    // (unit_from says which).
    std::optional<DepthUnit> target;
    std::string unit, unit_from;
    if (!options.unit.empty()) {
        target = depth_unit_of(options.unit);
        unit = depth_unit_name(*target);
        unit_from = "given by --unit";
    }
    for (const Wanted& w : wanted) {
        // Read as report reads it: its notes and its failure named the same way.
        const std::optional<Sounding> read = read_sounding(w.path, err);
        if (!read) {
            status = 1;
            continue;
        }
        const Sounding& s = *read;
        std::optional<Station> apparent;
        if (options.apparent) {
            apparent = apparent_station(w.path, s, w.data, w.name, w.position, err);
            if (!apparent) {
                if (w.row.empty()) {
                    std::fprintf(err, "vescontour: %s: left out of the pseudo-section\n",
                                 shown_name(w.path).c_str());
                } else {
                    std::fprintf(err,
                                 "vescontour: %s: the station %s (%s) is left out of the "
                                 "pseudo-section\n",
                                 w.row.c_str(), shown_name(w.name).c_str(),
                                 shown_name(w.path).c_str());
                }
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
        Station station = apparent ? std::move(*apparent)
                                   : station_of(s.profile, w.name, w.position, w.elevation);
        // One unit for the whole section: M and FT are converted to it, any
        // other unit is drawn only in a section of its own (spelt in any case).
        const std::string u = cp437_to_utf8(s.model.unit);
        const std::optional<DepthUnit> own = depth_unit_of(u);
        if (unit_from.empty()) {
            target = own;
            unit = own ? depth_unit_name(*own) : u;
            unit_from = "the unit of " + shown_name(w.path);
        }
        const bool convert = own && target && *own != *target;
        if (!convert && !(own && target) && unit_key(u) != unit_key(unit)) {
            std::fprintf(err,
                         "vescontour: %s: warning: depths in %s cannot be drawn in %s (%s); "
                         "left out of the section\n",
                         shown_name(w.path).c_str(), shown_text(u).c_str(),
                         shown_text(unit).c_str(), unit_from.c_str());
            status = 1;
            continue;
        }
        if (convert) {
            if (!convert_depths(station, *own, *target)) {
                std::fprintf(err,
                             "vescontour: %s: warning: its depths in %s do not stay apart in "
                             "%s; left out of the section\n",
                             shown_name(w.path).c_str(), depth_unit_name(*own),
                             depth_unit_name(*target));
                status = 1;
                continue;
            }
            std::fprintf(err, "vescontour: %s: depths in %s, drawn in %s (1 ft = 0.3048 m)\n",
                         shown_name(w.path).c_str(), depth_unit_name(*own),
                         depth_unit_name(*target));
        }
        stations.push_back(std::move(station));
        if (!w.ranges.empty() && !options.apparent) {
            // A station whose bands cannot be read is drawn without them.
            RangesOverlay overlay;
            if (read_ranges_file(w.ranges, overlay, err)) {
                if (convert) {
                    for (RangesOverlay::Band& b : overlay.bands) {
                        b.shallowest = static_cast<double>(depth_in(b.shallowest, *own, *target));
                        b.deepest = static_cast<double>(depth_in(b.deepest, *own, *target));
                    }
                    if (overlay.doi > 0)
                        overlay.doi = static_cast<double>(depth_in(overlay.doi, *own, *target));
                }
                bands.push_back({w.position, bands_above(overlay.bands, overlay.doi)});
                if (overlay.doi > 0) dois.push_back({w.position, overlay.doi});
            } else {
                status = 1;
            }
        }
    }
    std::stable_sort(dois.begin(), dois.end(),
                     [](const auto& a, const auto& b) { return a.position < b.position; });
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

    // With elevations the vertical axis is elevation, linear, unless asked.
    const bool elevations = std::any_of(stations.begin(), stations.end(),
                                        [](const Station& s) { return s.elevation != 0.0f; });
    const bool linear =
        options.depth_axis_given ? options.linear_depth : elevations && !options.apparent;

    const DrawFunctions* draw = pictures.drawing();
    if (!draw) return 1;
    const bool made = pictures.produce([&] {
        const SectionGrid grid = build_section_grid(stations);
        const std::vector<SectionLine> lines = contour_section(grid, levels);
        SectionStyle style;
        style.title = options.line.empty()
                          ? "Resistivity section"
                          : "Resistivity section, " + fs::path(options.line).filename().string();
        style.unit = unit;
        style.linear_depth = linear;
        style.position_labels = position_labels(stations, measured);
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
        style.bands = std::move(bands);
        style.dois = dois;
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
                                       *format, sink);
                     }));
        if (!options.geojson.empty()) {
            pictures.add(options.geojson, contours_geojson(stations, lines, levels, trace));
        }
        if (!options.xyz.empty()) pictures.add(options.xyz, xyz_text(stations, grid));
        if (!options.map.empty()) {
            std::vector<MapStation> on_map;
            // The misfit joins them once field data come with the line.
            for (const Station& s : stations)
                on_map.push_back({s.name, s.position, s.elevation, {}});
            pictures.add(options.map, map_geojson(on_map, trace, stem(options.line)));
        }
        if (!options.contours.empty()) {
            pictures.add(options.contours, contours_csv(stations, lines, levels, dois));
        }
        if (!options.grid.empty()) {
            pictures.add(options.grid, surfer_grid(stations, grid, linear,
                                                   {options.grid_columns, options.grid_rows}));
        }
    });
    if (!made || !pictures.write()) return 1;
    return status;
}

}  // namespace vc

/*
 * Turns the bytes of a comma-separated table into the stations of a line, one row at a time. The
 * first row goes through read_header, which notes in a Columns where each known name stands; later
 * rows go through read_row, which uses those indices to fill a LineEntry. Both helpers hand back a
 * fault as text, or nothing when the row is good, and parse_line_file turns that text into a
 * LineFileError. The first fault ends the reading, so a caller gets either the whole list or an
 * exception.
 */
#include "io/line_file.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

#include "core/number_text.hpp"
#include "core/text.hpp"
#include "io/csv.hpp"

namespace vc::io {

using namespace vc::core;

namespace {

// The columns a header may name, and where each stands in it (or -1).
struct Columns {
    int file = -1, position = -1, elevation = -1, x = -1, y = -1, lon = -1, lat = -1;
    int data = -1, ranges = -1;  // a station's field-data file and its ranges file
    int fix = -1;                // its known values
};

// The header's columns, or what is wrong with it.
std::optional<std::string> read_header(const std::vector<std::string>& header, Columns& c) {
    // Each name is paired with the address of its index in c, so one loop does the lookup, the
    // check for duplicates and the store. The names must stay in upper case, since a header cell
    // is compared after ascii_upper.
    const std::pair<const char*, int*> known[] = {{"FILE", &c.file},
                                                  {"POSITION", &c.position},
                                                  {"ELEVATION", &c.elevation},
                                                  {"X", &c.x},
                                                  {"Y", &c.y},
                                                  {"LON", &c.lon},
                                                  {"LAT", &c.lat},
                                                  {"DATA", &c.data},
                                                  {"RANGES", &c.ranges},
                                                  {"FIX", &c.fix}};
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string name = ascii_upper(header[i]);
        int* column = nullptr;
        for (const auto& [n, at] : known) {
            if (name == n) column = at;
        }
        if (!column) return "the header names an unknown column '" + text_prefix(header[i]) + "'";
        if (*column >= 0)
            return "the header names the column '" + text_prefix(header[i]) + "' twice";
        *column = static_cast<int>(i);
    }
    // These checks wait for the whole header because the columns may stand in any order. read_row
    // leans on them: it tests c.x alone before it reads y, and c.lon alone before lat.
    if (c.file < 0) return "the header has no column file";
    if ((c.x < 0) != (c.y < 0)) return "the header names one of x,y without the other";
    if ((c.lon < 0) != (c.lat < 0)) return "the header names one of lon,lat without the other";
    if (c.x >= 0 && c.lon >= 0) return "the header names both x,y and lon,lat; give one pair";
    if (c.position < 0 && c.x < 0 && c.lon < 0) {
        return "the header needs position, or the map coordinates x,y or lon,lat";
    }
    return std::nullopt;
}

// The station of a row under the header's columns (fields of them), or the
// first of the row's faults; stations is how many the file has given so far.
std::optional<std::string> read_row(std::vector<std::string>& row, const Columns& c,
                                    std::size_t fields, std::size_t stations, LineEntry& e) {
    // Tested before the row is looked at: station 100000 is still taken, and the next row is
    // refused whatever it holds.
    if (stations == kLineStationLimit) {
        return "more than " + std::to_string(kLineStationLimit) +
               " stations, more than a line file may have";
    }
    // An equal count makes each index in Columns valid for this row too; the accessor below does
    // no check of its own.
    if (row.size() != fields) {
        return "wants " + std::to_string(fields) + " fields, not " + std::to_string(row.size());
    }
    // Call it only for a column the header has: -1 would turn into a huge index.
    const auto at = [&](int column) -> std::string& {
        return row[static_cast<std::size_t>(column)];
    };
    const auto shown = [&](int column) { return text_prefix(at(column)); };
    if (at(c.file).empty()) return "the file name is empty";
    if (at(c.file).find('\0') != std::string::npos) return "the file name has a NUL byte";
    if (c.position >= 0 && !parse_number(at(c.position), e.position)) {
        return "the position '" + shown(c.position) + "' is not a number";
    }
    if (c.elevation >= 0 && !parse_number(at(c.elevation), e.elevation)) {
        return "the elevation '" + shown(c.elevation) + "' is not a number";
    }
    if (c.x >= 0 && !parse_number(at(c.x), e.x)) return "x '" + shown(c.x) + "' is not a number";
    if (c.x >= 0 && !parse_number(at(c.y), e.y)) return "y '" + shown(c.y) + "' is not a number";
    // Longitude and latitude share e.x and e.y with the projected pair, which the header check
    // keeps from occurring together. The bounds are inclusive: 180 passes, 180.5 does not, and a
    // NaN fails the comparison as well.
    if (c.lon >= 0 && !(parse_number(at(c.lon), e.x) && std::fabs(e.x) <= 180)) {
        return "the longitude '" + shown(c.lon) + "' is not a number from -180 to 180";
    }
    if (c.lon >= 0 && !(parse_number(at(c.lat), e.y) && std::fabs(e.y) <= 90)) {
        return "the latitude '" + shown(c.lat) + "' is not a number from -90 to 90";
    }
    // The strings are moved out only after the last check, so the caller's row is spent once this
    // returns without a fault.
    e.file = std::move(at(c.file));
    if (c.data >= 0) e.data = std::move(at(c.data));
    if (c.ranges >= 0) e.ranges = std::move(at(c.ranges));
    if (c.fix >= 0) e.fix = std::move(at(c.fix));
    return std::nullopt;
}

}  // namespace

LineFile parse_line_file(std::string_view bytes) {
    LineFile out;
    Columns c;
    std::size_t fields = 0;  // the header's
    // Still true after the reading only if no row came at all, which is how an empty file is told
    // below.
    bool header = true;
    // The rows are read as they come, so that only the stations are held.
    try {
        read_csv_rows(bytes, ',', [&](std::vector<std::string>& row, int line) {
            if (header) {
                header = false;
                fields = row.size();
                // Thrown without a line, so the error's line stays 0, the mark of a fault of the
                // whole file. A LineFileError is no CsvError and so passes the catch below
                // unchanged.
                if (std::optional<std::string> f = read_header(row, c)) throw LineFileError(*f);
                out.positions = c.position >= 0;
                out.coordinates = c.x >= 0     ? LineCoordinates::projected
                                  : c.lon >= 0 ? LineCoordinates::lon_lat
                                               : LineCoordinates::none;
                return true;
            }
            LineEntry e;
            e.line = line;
            if (std::optional<std::string> f = read_row(row, c, fields, out.entries.size(), e)) {
                throw LineFileError("line " + std::to_string(line) + ": " + *f, line);
            }
            out.entries.push_back(std::move(e));
            return true;
        });
    } catch (const CsvError& e) {
        throw LineFileError(e.what(), e.line);
    }
    if (header) {
        throw LineFileError("empty; it needs a header such as file,position,elevation or file,x,y");
    }
    return out;
}

}  // namespace vc::io

#include "app/line_file.hpp"

#include <csv.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/text.hpp"

namespace vc {

namespace {

struct Rows {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
};

void on_field(void* text, std::size_t length, void* data) {
    static_cast<Rows*>(data)->row.emplace_back(static_cast<const char*>(text), length);
}

void on_row(int, void* data) {
    Rows& r = *static_cast<Rows*>(data);
    r.rows.push_back(std::move(r.row));
    r.row.clear();
}

bool number(const std::string& field, float& out) {
    const char* end = field.data() + field.size();
    const auto [ptr, ec] = std::from_chars(field.data(), end, out);
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

}  // namespace

LineFile parse_line_file(std::string_view bytes) {
    LineFile out;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);  // a spreadsheet's BOM
    Rows rows;
    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
        out.error = "out of memory";
        return out;
    }
    const bool parsed =
        csv_parse(&parser, bytes.data(), bytes.size(), on_field, on_row, &rows) == bytes.size() &&
        csv_fini(&parser, on_field, on_row, &rows) == 0;
    if (!parsed) out.error = std::string("not a CSV file: ") + csv_strerror(csv_error(&parser));
    csv_free(&parser);
    if (!parsed) return out;

    if (rows.rows.empty()) {
        out.error = "empty; it needs the header file,position or file,position,elevation";
        return out;
    }
    std::vector<std::string> header;
    for (const std::string& f : rows.rows[0]) header.push_back(ascii_upper(f));
    const auto data_column = std::find(header.begin(), header.end(), "DATA");
    const std::size_t data_at = static_cast<std::size_t>(data_column - header.begin());
    if (data_column != header.end()) header.erase(data_column);
    const bool with_elevation = header == std::vector<std::string>{"FILE", "POSITION", "ELEVATION"};
    if (!with_elevation && header != std::vector<std::string>{"FILE", "POSITION"}) {
        out.error = "the header must be file,position or file,position,elevation";
        return out;
    }
    for (std::size_t i = 1; i < rows.rows.size(); ++i) {
        std::vector<std::string> row = rows.rows[i];
        std::string data;
        if (data_at < row.size() && row.size() == rows.rows[0].size()) {
            data = std::move(row[data_at]);
            row.erase(row.begin() + static_cast<std::ptrdiff_t>(data_at));
        }
        const std::string where = "row " + std::to_string(i + 1) + ": ";
        LineEntry e;
        if (rows.rows[i].size() != rows.rows[0].size()) {
            out.error = where + "wants " + std::to_string(rows.rows[0].size()) + " fields, not " +
                        std::to_string(rows.rows[i].size());
        } else if (row[0].empty()) {
            out.error = where + "the file name is empty";
        } else if (!number(row[1], e.position)) {
            out.error = where + "the position '" + row[1] + "' is not a number";
        } else if (with_elevation && !number(row[2], e.elevation)) {
            out.error = where + "the elevation '" + row[2] + "' is not a number";
        }
        if (!out.error.empty()) {
            out.entries.clear();
            return out;
        }
        e.file = row[0];
        e.data = std::move(data);
        out.entries.push_back(std::move(e));
    }
    return out;
}

}  // namespace vc

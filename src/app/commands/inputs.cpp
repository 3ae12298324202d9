#include "app/commands/inputs.hpp"

#include <optional>

#include "app/commands/xlsx_sheet.hpp"
#include "core/text.hpp"
#include "host/whole_file.hpp"
#include "io/ranges_file.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::io;
using namespace vc::host;

bool read_field_data_file(const std::string& path, FieldData& out, std::FILE* err,
                          std::string* fault) {
    out = {};
    const XlsxName workbook = xlsx_name_of(path);
    try {
        if (!workbook.workbook.empty()) {
            out = read_xlsx_field_data(workbook);
        } else {
            std::string bytes;
            try {
                bytes = read_whole_file(path, kFieldDataLimit, "a field-data file");
            } catch (const ReadError& e) {
                throw FieldDataError(e.what());
            }
            out = parse_field_data(bytes);
        }
    } catch (const FieldDataError& e) {
        out = {};
        const std::string& file = workbook.workbook.empty() ? path : workbook.workbook;
        std::fprintf(err, "vescontour: %s: %s\n", shown_name(file).c_str(),
                     shown_text(e.what()).c_str());
        if (fault) *fault = e.what();
        return false;
    }
    return true;
}

LineFile read_line_file(const std::string& path, std::size_t limit) {
    std::string bytes;
    try {
        bytes = read_whole_file(path, limit, "a line file");
    } catch (const ReadError& e) {
        throw LineFileError(e.what());
    }
    return parse_line_file(bytes);
}

bool read_ranges_file(const std::string& path, RangesOverlay& out, std::FILE* err) {
    std::optional<std::string> error;
    try {
        out = parse_ranges_file(read_whole_file(path, kRangesFileLimit, "a ranges file"));
    } catch (const ReadError& e) {
        error = e.what();
    } catch (const RangesFileError& e) {
        error = e.what();
    }
    if (error) {
        out = {};
        std::fprintf(err, "vescontour: %s: %s\n", shown_name(path).c_str(),
                     shown_text(*error).c_str());
        return false;
    }
    return true;
}

std::optional<std::string> unit_clash(const FieldData& data, const std::string& data_path,
                                      const std::string& model_unit) {
    // The model's unit as it is compared: blanks dropped, in capitals.
    std::string unit;
    for (const char c : model_unit) {
        if (c != ' ' && c != '\t') unit += ascii_upper(c);
    }
    if (data.unit.empty() || (unit != "M" && unit != "FT") || unit == data.unit) return {};
    return shown_name(data_path) + " gives its spacings in " + data.unit +
           ", the model its depths in " + unit;
}

}  // namespace vc::app

#include "app/commands/xlsx_sheet.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/commands/loaded_module.hpp"
#include "host/module_loader.hpp"
#include "host/whole_file.hpp"
#include "xlsx/xlsx_book.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::io;
using namespace vc::host;
using namespace vc::xlsx;

namespace {

bool ends_with_xlsx(std::string_view s) {
    if (s.size() < 5) return false;
    std::string tail(s.substr(s.size() - 5));
    for (char& c : tail) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return tail == ".xlsx";
}

// Loaded when a workbook is first read, and held for the rest of the run.
const XlsxFunctions* xlsx_functions(std::string& error) {
    static std::string failure;
    static const LoadedModule<XlsxFunctions> loaded = load_functions<XlsxFunctions>(
        xlsx_module_paths(), "vescontour_xlsx_functions", kXlsxVersion, "workbook", failure);
    error = failure;
    return loaded.functions;
}

struct Reading {
    FieldTable table;
    const char* sheet;  // the sheet's name, as the reader found it
    bool header = true;
    std::size_t width = 0;  // the header's cells
};

int take_row(void* context, long row, const XlsxCell* cells, std::size_t count) {
    Reading& r = *static_cast<Reading*>(context);
    try {
        std::vector<std::string> fields;
        for (std::size_t k = 0; k < count; ++k) fields.emplace_back(cells[k].text, cells[k].size);
        const auto where = [&r, row](std::size_t column) {
            return "sheet '" + std::string(r.sheet) + "', cell " + column_letters(column) +
                   std::to_string(row);
        };
        if (r.header) {
            r.header = false;
            while (!fields.empty() && fields.back().empty()) fields.pop_back();
            r.width = fields.size();
            return r.table.header(fields, where) ? 1 : 0;
        }
        // Cells beyond the header's are other columns, passed over.
        fields.resize(r.width);
        return r.table.row(fields, where) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

}  // namespace

XlsxName xlsx_name_of(const std::string& path) {
    if (ends_with_xlsx(path)) return {path, ""};
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return {};
    for (std::size_t at = path.rfind(':'); at != std::string::npos && at > 0;
         at = path.rfind(':', at - 1)) {
        if (ends_with_xlsx(std::string_view(path).substr(0, at))) {
            return {path.substr(0, at), path.substr(at + 1)};
        }
    }
    return {};
}

std::string column_letters(std::size_t column) {
    std::string out;
    for (std::size_t c = column + 1; c > 0; c = (c - 1) / 26) {
        out.insert(out.begin(), static_cast<char>('A' + (c - 1) % 26));
    }
    return out;
}

FieldData xlsx_field_data(const std::string& bytes, const std::string& sheet,
                          const XlsxFunctions& reader) {
    char name[256] = {};
    Reading r{FieldTable(), name};
    XlsxError error;
    const int status =
        reader.read_sheet(bytes.data(), bytes.size(), sheet.c_str(), kWorkbookPartLimit, &r,
                          take_row, name, sizeof name, &error);
    if (status != 0) throw FieldDataError(error.text);
    try {
        return r.table.finish();
    } catch (const FieldDataError& e) {
        // A fault of the whole table names the sheet; one of a cell names it already.
        const std::string fault = e.what();
        if (fault == "no readings below the header" || fault.starts_with("empty; it needs")) {
            throw FieldDataError("sheet '" + std::string(name) + "': " + fault);
        }
        throw;
    }
}

FieldData read_xlsx_field_data(const XlsxName& name) {
    std::string bytes;
    try {
        bytes = read_whole_file(name.workbook, kWorkbookLimit, "a workbook");
    } catch (const ReadError& e) {
        throw FieldDataError(e.what());
    }
    std::string error;
    const XlsxFunctions* reader = xlsx_functions(error);
    if (!reader) throw FieldDataError("the workbook module cannot be loaded: " + error);
    return xlsx_field_data(bytes, name.sheet, *reader);
}

}  // namespace vc::app

// Field data from an Excel workbook: FILE.xlsx (its first sheet) or
// FILE.xlsx:SHEET, read by the module vescontour-xlsx.so with the header
// rules of a CSV file; messages name the sheet and the cell ("B7").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "io/field_data.hpp"

namespace vc::xlsx {
struct XlsxFunctions;
}

namespace vc::app {

// The bounds of a workbook: the file, and what each of its parts unpacks to.
constexpr std::size_t kWorkbookLimit = std::size_t{16} << 20;
constexpr std::size_t kWorkbookPartLimit = std::size_t{16} << 20;

struct XlsxName {
    std::string workbook;  // the file, or empty when the path names no workbook
    std::string sheet;     // empty: the first
};

// Whether a path names a workbook: it ends in .xlsx (in any case), or in
// .xlsx:SHEET where no file has the whole path as its name.
XlsxName xlsx_name_of(const std::string& path);

// The letters of a column, from 0 for A ("A", "Z", "AA").
std::string column_letters(std::size_t column);

// The field data of the workbook's sheet; error says what is wrong, naming
// the sheet and the cell (without the file's name).
io::FieldData read_xlsx_field_data(const XlsxName& name);

// The same of the workbook's bytes, with the reader given (the module's, or
// the library's in tests and fuzzing).
io::FieldData xlsx_field_data(const std::string& bytes, const std::string& sheet,
                              const xlsx::XlsxFunctions& reader);

}  // namespace vc::app

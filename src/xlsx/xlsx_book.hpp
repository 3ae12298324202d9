// Excel workbooks (.xlsx, a zip of XML parts: the workbook, its relations,
// the shared strings and each sheet) read with libzip and pugixml: the only
// folder that includes them.
//
// The reader is built as a module of its own, vescontour-xlsx.so, that the
// commands load when field data come from a workbook (app/xlsx_sheet.hpp),
// so that libzip and the libraries it pulls in never load for the report.
// As with the map, only plain numbers and characters cross.
#pragma once

#include <cstddef>

namespace vc::xlsx {

// Why a call failed, as UTF-8 text.
struct XlsxError {
    char text[512] = {};
};

// One cell's text as the sheet holds it: a number as written in the part
// ("1.47"), a string, or a formula's cached value; empty when absent.
struct XlsxCell {
    const char* text;
    std::size_t size;
};

// Takes one row of a sheet (its number, from 1, and its cells, column A
// first); returns 0 to stop the reading.
using XlsxRow = int (*)(void* context, long row, const XlsxCell* cells, std::size_t count);

// Reads the sheet named sheet (the first when it is empty) of the workbook
// of size bytes; no part may unpack to more than part_limit bytes (a zip
// bomb is refused before it fills the memory). Writes the sheet's name into
// name (UTF-8, cut to name_size - 1 bytes) before it hands each row that has
// a cell that is not empty to row, in order. Returns 0, or 1 with error.
int read_xlsx_sheet(const char* bytes, std::size_t size, const char* sheet, std::size_t part_limit,
                    void* context, XlsxRow row, char* name, std::size_t name_size,
                    XlsxError* error);

// What the module hands its loader.
struct XlsxFunctions {
    int version;  // kXlsxVersion of the module's build
    int (*read_sheet)(const char* bytes, std::size_t size, const char* sheet,
                      std::size_t part_limit, void* context, XlsxRow row, char* name,
                      std::size_t name_size, XlsxError* error);
};

// Changes whenever XlsxFunctions changes.
inline constexpr int kXlsxVersion = 1;

}  // namespace vc::xlsx

// The module's one exported symbol.
extern "C" const vc::xlsx::XlsxFunctions* vescontour_xlsx_functions();

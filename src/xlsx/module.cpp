// The module's entry: the reader of xlsx_book.cpp.
#include "xlsx/xlsx_book.hpp"

extern "C" __attribute__((visibility("default"))) const vc::xlsx::XlsxFunctions*
vescontour_xlsx_functions() {
    static const vc::xlsx::XlsxFunctions functions{vc::xlsx::kXlsxVersion,
                                                   &vc::xlsx::read_xlsx_sheet};
    return &functions;
}

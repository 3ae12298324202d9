// An Excel workbook from arbitrary bytes: the xlsx reader, then the field
// data's header rules on its first sheet, with the invariants the commands
// rest on (readings or an error, never both; every reading within its
// bounds; a short message).
//
// Bytes that begin with "PK" are the workbook itself. Any others are its
// parts, parted by NUL bytes: the first sheet's XML, then the shared strings,
// then the workbook's XML and its relations (the usual ones where not given),
// zipped here, so that the fuzzing reaches the XML rather than stopping at
// the zip's checksums.
#include <zip.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/xlsx_sheet.hpp"
#include "xlsx/xlsx_book.hpp"

using namespace vc::core;
using namespace vc::forward;
using namespace vc::io;
using namespace vc::xlsx;
using namespace vc::app;

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_xlsx: %s\n", what);
        std::abort();
    }
}

constexpr const char* kWorkbook =
    "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
    "</sheets></workbook>";
constexpr const char* kRelations =
    "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"x/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/></Relationships>";

// The parts zipped, stored as they are.
std::string zipped(const std::vector<std::string_view>& parts) {
    const char* const names[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml",
                                 "xl/workbook.xml", "xl/_rels/workbook.xml.rels"};
    const std::string_view usual[] = {"", "", kWorkbook, kRelations};
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    check(z != nullptr, "a zip in memory");
    zip_source_keep(out);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string_view part = i < parts.size() ? parts[i] : usual[i];
        zip_source_t* s = zip_source_buffer(z, part.data(), part.size(), 0);
        const zip_int64_t k = zip_file_add(z, names[i], s, ZIP_FL_OVERWRITE);
        check(k >= 0, "a part added");
        zip_set_file_compression(z, static_cast<zip_uint64_t>(k), ZIP_CM_STORE, 0);
    }
    check(zip_close(z) == 0, "the zip written");
    std::string bytes;
    zip_source_open(out);
    char buffer[4096];
    for (zip_int64_t n; (n = zip_source_read(out, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    zip_source_close(out);
    zip_source_free(out);
    zip_error_fini(&error);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string bytes;
    if (input.starts_with("PK")) {
        bytes = input;
    } else {
        std::vector<std::string_view> parts;
        for (std::size_t at = 0; parts.size() < 4;) {
            const std::size_t nul = input.find('\0', at);
            parts.push_back(input.substr(at, nul == std::string_view::npos ? nul : nul - at));
            if (nul == std::string_view::npos) break;
            at = nul + 1;
        }
        bytes = zipped(parts);
    }
    const vc::xlsx::XlsxFunctions reader{vc::xlsx::kXlsxVersion, &vc::xlsx::read_xlsx_sheet};
    vc::io::FieldData d;
    try {
        d = vc::app::xlsx_field_data(bytes, "", reader);
    } catch (const vc::io::FieldDataError& e) {
        check(std::string_view(e.what()).size() < 4000, "a short message");  // as fuzz_field_data's
        return 0;
    }
    check(!d.readings.empty(), "readings where there is no error");
    for (const vc::io::FieldReading& r : d.readings) {
        check(r.electrodes.ab2 > 0 && std::isfinite(r.electrodes.ab2), "AB/2 above 0");
        check(r.electrodes.mn2 >= 0 && r.electrodes.mn2 < r.electrodes.ab2, "MN/2 below AB/2");
        check(r.rhoa >= vc::io::kSmallestReading && r.rhoa <= vc::io::kLargestReading,
              "rhoa in range");
        check(r.error >= 0 && std::isfinite(r.error), "error from 0 up");
    }
    check(d.readings.size() <= vc::io::kFieldReadingLimit, "the readings within their bound");
    return 0;
}

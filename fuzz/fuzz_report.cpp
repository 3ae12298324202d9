// Arbitrary bytes as a layer-model file through the whole batch road: reader,
// profile, picks and report. A run-time error is an answer the program gives;
// anything else (a crash, undefined behaviour, a leak, another exception) is a
// finding.
//
// The bytes after the first Ctrl-Z, which the reader never looks at, are read
// as a second file into the same records, so that a sounding that follows a
// longer one is covered too. Each input starts with fresh records.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/memory_files.hpp"
#include "core/sounding.hpp"

using namespace vc::core;

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_report: %s\n", what);
        std::abort();
    }
}

// The same file read again while taking notes: the same report, or the same
// error, and every note on a line of the file.
void with_notes(const vc::core::ContourLevels& levels, vc::core::Sounding s,
                const std::string& bytes, int error, const std::string& report) {
    vc::core::MemoryFiles files;
    files.open(1, bytes);
    vc::core::ReadNotes notes;
    try {
        vc::core::process_sounding(files, 1, levels, s, &notes);
        check(error == 0 && vc::core::report_bytes(s) == report, "notes changed the report");
    } catch (const vc::core::RunTimeError& e) {
        check(e.number() == error, "notes changed the error");
    }
    const long lines = 1 + std::count(bytes.begin(), bytes.end(), '\r') +
                       std::count(bytes.begin(), bytes.end(), '\n');
    for (const vc::core::ReadNote& note : notes) {
        check(note.line >= 1 && note.line <= lines && !note.text.empty(), "a note off the file");
    }
}

void one_file(const vc::core::ContourLevels& levels, vc::core::Sounding& s, std::string bytes) {
    const vc::core::Sounding before = s;
    vc::core::MemoryFiles files;
    files.open(1, bytes);
    try {
        vc::core::process_sounding(files, 1, levels, s);
        const std::string report = vc::core::report_bytes(s);
        with_notes(levels, before, bytes, 0, report);
        check(!files.is_open(1), "a file read to its end stays open");
        check(report.starts_with("\r\n\r\n    "), "a report that does not begin with its title");
        check(report.ends_with("\r\n"), "a report that does not end with a line end");
    } catch (const vc::core::RunTimeError& e) {
        check(vc::core::error_text(e.number()) != "Unprintable error",
              "an error outside the table");
        with_notes(levels, before, bytes, e.number(), "");
    }
    check(vc::core::current_module() == vc::core::Module::Main &&
              vc::core::current_operation() == "main",
          "a module scope outlived its operation");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    vc::core::ContourLevels levels;
    vc::core::load_contour_levels(levels);
    vc::core::Sounding s;
    const std::size_t ctrl_z = bytes.find('\x1a');
    one_file(levels, s, std::string(bytes));
    if (ctrl_z != std::string_view::npos) {
        one_file(levels, s, std::string(bytes.substr(ctrl_z + 1)));
    }
    return 0;
}

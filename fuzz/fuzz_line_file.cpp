// A line file from arbitrary bytes through its reader, with what the section
// and curve commands rest on: stations or an error, never both; every station
// names a file; coordinates within their ranges; and an error that names its
// line and quotes at most a short prefix of a value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "io/line_file.hpp"

using namespace vc::io;

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_line_file: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    vc::io::LineFile line;
    try {
        line = vc::io::parse_line_file(bytes);
    } catch (const vc::io::LineFileError& e) {
        const std::string_view error = e.what();
        // A message quotes 40 characters of a value at most (4 bytes each).
        check(error.size() < 400, "a short message");
        if (error.starts_with("line ")) {
            const long at = std::strtol(e.what() + 5, nullptr, 10);
            long lines = 1;
            for (const char c : bytes) lines += c == '\n' || c == '\r';
            check(at >= 1 && at <= lines, "the line named is a line of the file");
            check(e.line == at, "the line held is the line named");
        }
        return 0;
    }
    for (const vc::io::LineEntry& e : line.entries) {
        check(!e.file.empty() && e.file.find('\0') == std::string::npos, "a file name");
        check(std::isfinite(e.position) && std::isfinite(e.elevation), "finite numbers");
        if (line.coordinates == vc::io::LineCoordinates::lon_lat) {
            check(std::fabs(e.x) <= 180 && std::fabs(e.y) <= 90, "degrees in their ranges");
        }
    }
    check(line.entries.size() <= vc::io::kLineStationLimit, "the stations within their bound");
    return 0;
}

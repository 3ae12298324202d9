// A ranges file of invert --ranges from arbitrary bytes through its reader,
// with what the pictures rest on: an overlay or an error, never both; every
// depth and resistivity a finite number above 0; a short message.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "io/ranges_file.hpp"

using namespace vc::forward;
using namespace vc::io;

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_ranges_file: %s\n", what);
        std::abort();
    }
}

bool positive(double v) {
    return std::isfinite(v) && v > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vc::forward::RangesOverlay r;
    try {
        r = vc::io::parse_ranges_file(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const vc::io::RangesFileError& e) {
        check(std::string_view(e.what()).size() < 400, "a short message");
        return 0;
    }
    check(r.depth.size() == r.lo.size() && r.depth.size() == r.hi.size(), "whole envelope points");
    for (std::size_t i = 0; i < r.depth.size(); ++i) {
        check(positive(r.depth[i]) && positive(r.lo[i]) && positive(r.hi[i]), "envelope above 0");
    }
    for (const vc::forward::RangesOverlay::Band& b : r.bands) {
        check(positive(b.contour) && positive(b.shallowest) && positive(b.deepest),
              "bands above 0");
    }
    return 0;
}

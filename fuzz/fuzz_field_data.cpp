// A field-data file from arbitrary bytes: the reader, then the forward
// response at every reading, with the invariants the curve command rests on.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "forward/response.hpp"
#include "io/field_data.hpp"

using namespace vc::core;
using namespace vc::forward;
using namespace vc::io;

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_field_data: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vc::io::FieldData d;
    try {
        d = vc::io::parse_field_data(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const vc::io::FieldDataError& e) {
        // A message quotes at most 40 characters of a value and ten header names,
        // each character at most 4 bytes (or an escape of 4 characters).
        check(std::string_view(e.what()).size() < 4000, "a short message");
        return 0;
    }
    check(!d.readings.empty(), "readings where there is no error");
    std::vector<vc::forward::Electrodes> spreads;
    for (const vc::io::FieldReading& r : d.readings) {
        check(r.electrodes.ab2 > 0 && std::isfinite(r.electrodes.ab2), "AB/2 above 0");
        check(r.electrodes.mn2 >= 0 && r.electrodes.mn2 < r.electrodes.ab2, "MN/2 below AB/2");
        check(r.rhoa > 0 && std::isfinite(r.rhoa), "rhoa above 0");
        check(r.error >= 0 && std::isfinite(r.error), "error from 0 up");
        spreads.push_back(r.electrodes);
    }
    // The response refuses only spacings outside its range, and is finite
    // and above 0 everywhere else.
    bool outside = false;
    for (const vc::forward::Electrodes& e : spreads)
        outside = outside || e.ab2 < 1e-100 || e.ab2 > 1e100;
    const vc::forward::EarthLayers earth{{100.0, 10.0, 1000.0}, {2.0, 8.0}};
    try {
        const std::vector<double> rhoa = vc::forward::apparent_resistivity(earth, spreads);
        check(!outside, "a spacing outside the range taken");
        check(rhoa.size() == spreads.size(), "one rhoa a reading");
        for (double v : rhoa)
            check(std::isfinite(v) && v > 0, "the response is finite and above 0");
    } catch (const std::invalid_argument&) {
        check(outside, "a reading refused");
    }
    return 0;
}

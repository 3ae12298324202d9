// A line of soundings from arbitrary bytes: the line file's parser, then the
// section's grid and contour lines, with the invariant the pictures rest on.
//
// The input is split at the first NUL byte: before it, a line file for
// parse_line_file; after it, stations, each one byte for the number of
// profile points (2 .. 9) and then, per point, a byte for the step of log
// depth (1 .. 64 hundredths) and a byte for log resistivity (-1 .. 4.1,
// coarse, so that values repeat and land on the levels and on each other).
// Every pick of every station must be a vertex of its level's line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/numeric.hpp"
#include "io/line_file.hpp"
#include "section/section.hpp"

using namespace vc::core;
using namespace vc::section;
using namespace vc::io;

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_section: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = bytes.find('\0');
    try {
        vc::io::parse_line_file(bytes.substr(0, nul));
    } catch (const vc::io::LineFileError&) {
    }
    if (nul == std::string_view::npos) return 0;

    std::vector<vc::section::Station> stations;
    for (std::size_t i = nul + 1; i < size && stations.size() < 6;) {
        const int points = 2 + data[i++] % 8;
        if (i + 2 * static_cast<std::size_t>(points) > size) break;
        vc::section::Station s;
        s.position = static_cast<float>(stations.size() * 10);
        long double z = -1.0L;
        for (int j = 0; j < points; ++j, i += 2) {
            z += (1 + data[i] % 64) / 100.0L;
            s.depth.push_back(static_cast<float>(vc::core::power_of_ten(z)));
            s.resistivity.push_back(
                static_cast<float>(vc::core::power_of_ten(-1.0L + (data[i + 1] % 52) / 10.0L)));
        }
        bool increasing = true;
        for (std::size_t j = 1; j < s.depth.size(); ++j) {
            increasing =
                increasing && vc::core::log10_of(s.depth[j]) > vc::core::log10_of(s.depth[j - 1]);
        }
        if (increasing) stations.push_back(std::move(s));
    }
    if (stations.size() < 2) return 0;

    vc::core::ContourLevels levels;
    vc::core::load_contour_levels(levels);
    const vc::section::SectionGrid grid = vc::section::build_section_grid(stations, {3, 0.1L});
    const std::vector<vc::section::SectionLine> lines = vc::section::contour_section(grid, levels);
    const long double x0 = stations.front().position, x1 = stations.back().position;
    for (const vc::section::SectionLine& l : lines) {
        check(l.points.size() >= 2, "a line of fewer than two vertices");
        for (const vc::section::SectionPoint& p : l.points) {
            check(p.position >= x0 && p.position <= x1, "a vertex outside the stations");
            check(p.depth > 0 && std::isfinite(static_cast<double>(p.depth)),
                  "a vertex at no depth");
        }
    }
    // Every pick of every station is a vertex of its level's line on the
    // station's column, at the pick's depth bit for bit.
    for (const vc::section::Station& s : stations) {
        vc::core::Profile profile;
        profile.count = static_cast<int>(s.depth.size());
        for (int j = 1; j <= profile.count; ++j) {
            profile.set_depth(j, s.depth[j - 1]);
            profile.set_resistivity(j, s.resistivity[j - 1]);
        }
        vc::core::PickList picks;
        try {
            vc::core::pick_contours(profile, levels, picks);
        } catch (const vc::core::RunTimeError&) {
            continue;
        }
        for (int p = 1; p <= picks.count; ++p) {
            const vc::core::Pick pick = picks.pick(p);
            bool found = false;
            for (const vc::section::SectionLine& l : lines) {
                if (l.value != pick.value) continue;
                for (const vc::section::SectionPoint& q : l.points) {
                    found = found || (q.position == s.position && q.depth == pick.depth);
                }
            }
            check(found, "a pick that is no vertex of its level's line");
        }
    }
    return 0;
}

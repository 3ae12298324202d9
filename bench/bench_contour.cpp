// The section's own work on a line of soundings, without reading or drawing:
// the panels (build_section_grid) and the contour lines of the 24 levels
// (contour_section), each the best of five runs, and the panels' nodes and
// the lines' vertices. bench/contourpy_peer.py times contourpy on the same
// nodes, read from the XYZ file of the same line.
// Usage: bench_contour SOUNDING... (positions 0, 10, 20, ... as make_line.py)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/sounding.hpp"
#include "host/file_table.hpp"
#include "section/section.hpp"

using namespace vc::core;
using namespace vc::section;
using namespace vc::host;

int main(int argc, char** argv) {
    vc::core::ContourLevels levels;
    vc::core::load_contour_levels(levels);
    std::vector<vc::section::Station> stations;
    for (int i = 1; i < argc; ++i) {
        vc::host::FileTable files;
        files.open_host(1, argv[i]);
        vc::core::Sounding s;
        vc::core::process_sounding(files, 1, levels, s);
        stations.push_back(vc::section::station_of(s.profile, argv[i], 10.0f * (i - 1), 0));
    }
    using Clock = std::chrono::steady_clock;
    double build = 1e9, contour = 1e9;
    std::size_t nodes = 0, vertices = 0, lines = 0;
    for (int run = 0; run < 5; ++run) {
        const auto t0 = Clock::now();
        const vc::section::SectionGrid grid = vc::section::build_section_grid(stations);
        const auto t1 = Clock::now();
        const std::vector<vc::section::SectionLine> out =
            vc::section::contour_section(grid, levels);
        const auto t2 = Clock::now();
        build = std::min(build, std::chrono::duration<double>(t1 - t0).count());
        contour = std::min(contour, std::chrono::duration<double>(t2 - t1).count());
        nodes = 0;
        for (const vc::section::SectionPanel& p : grid.panels) nodes += p.field.value.size();
        vertices = 0;
        for (const vc::section::SectionLine& l : out) vertices += l.points.size();
        lines = out.size();
    }
    std::printf(
        "section, %zu stations: panels %.3f s, contour lines %.3f s "
        "(%zu panel nodes, %zu lines, %zu vertices)\n",
        stations.size(), build, contour, nodes, lines, vertices);
}

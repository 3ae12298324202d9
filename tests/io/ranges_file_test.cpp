#include "io/ranges_file.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace vc {

using namespace vc::forward;
using namespace vc::io;
namespace {

using Band = RangesOverlay::Band;

// The fields that tell one band from another, for the comparisons.
std::vector<std::vector<double>> spans(const std::vector<Band>& bands) {
    std::vector<std::vector<double>> out;
    for (const Band& b : bands) {
        out.push_back({b.contour, b.shallowest, b.deepest, b.open_shallow ? 1.0 : 0.0,
                       b.open_deep ? 1.0 : 0.0});
    }
    return out;
}

struct Cut {
    const char* what;
    std::vector<Band> bands;
    double doi;
    std::vector<Band> kept;
};

// gtest names a case by this, not by its bytes (padding included).
void PrintTo(const Cut& c, std::ostream* os) {
    *os << c.what;
}

class BandsAbove : public ::testing::TestWithParam<Cut> {};

// What the section draws of a station's bands: only what lies above its
// depth of investigation, the band across it ending there.
TEST_P(BandsAbove, LeavesOutAndCutsAtTheDepth) {
    const Cut& c = GetParam();
    EXPECT_EQ(spans(bands_above(c.bands, c.doi)), spans(c.kept)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Bands, BandsAbove,
    ::testing::Values(Cut{"above it, kept whole",
                          {{30, 2, 5, 1, false, false}},
                          80,
                          {{30, 2, 5, 1, false, false}}},
                      Cut{"below it, left out", {{30, 90, 120, 1, false, false}}, 80, {}},
                      Cut{"from it down, left out", {{30, 80, 120, 1, false, false}}, 80, {}},
                      Cut{"across it, cut and closed",
                          {{30, 40, 500, 1, false, true}},
                          80,
                          {{30, 40, 80, 1, false, false}}},
                      Cut{"no depth given keeps all",
                          {{30, 90, 120, 1, false, true}},
                          0,
                          {{30, 90, 120, 1, false, true}}},
                      Cut{"the order kept",
                          {{10, 1, 3, 1, false, false},
                           {100, 50, 900, 1, true, false},
                           {20, 300, 400, 2, false, false},
                           {30, 5, 6, 1, false, false}},
                          80,
                          {{10, 1, 3, 1, false, false},
                           {100, 50, 80, 1, true, false},
                           {30, 5, 6, 1, false, false}}}));

}  // namespace
}  // namespace vc

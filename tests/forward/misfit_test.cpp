#include "forward/misfit.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vc {

using namespace vc::forward;
namespace {

TEST(MisfitOf, RmsAndChi2OfEachReading) {
    const struct {
        const char* name;
        std::vector<double> model, data, error;
        std::size_t points;
        double rms_percent;
        std::optional<double> chi2;
    } cases[] = {
        // r = 1/4 and -1/4; r / e = 1/2 and -1: binary fractions, exact.
        {"two", {5, 6}, {4, 8}, {0.5, 0.25}, 2, 25, 0.625},
        {"one", {3}, {2}, {0.25}, 1, 50, 4},
        {"fitted", {7, 9}, {7, 9}, {0.03, 0.03}, 2, 0, 0},
        {"an error missing", {5, 6}, {4, 8}, {0.5, 0}, 2, 25, std::nullopt},
        {"the first missing", {5, 6}, {4, 8}, {0, 0.25}, 2, 25, std::nullopt},
        {"none", {}, {}, {}, 0, 0, std::nullopt},
        // 100 sqrt((0.1^2 + 0.07^2) / 2), each step rounded; chi2 of (r / e)^2.
        {"rounded",
         {110, 93},
         {100, 100},
         {0.03, 0.07},
         2,
         0x1.1433ec467effcp+3,
         0x1.838e38e38e38fp+2},
    };
    for (const auto& c : cases) {
        const Misfit m = misfit_of(c.model, c.data, c.error);
        EXPECT_EQ(m.points, c.points) << c.name;
        EXPECT_EQ(m.rms_percent, c.rms_percent) << c.name;
        EXPECT_EQ(m.chi2, c.chi2) << c.name;
    }
}

// The inversion's chi2 takes r^2 / e^2: for these readings one bit above
// the curve's (r / e)^2, and each keeps its figures.
TEST(MisfitOf, TheInversionsTermRoundsAsItAlwaysHas) {
    const std::vector<double> model = {110, 93}, data = {100, 100}, error = {0.03, 0.07};
    const Misfit curve = misfit_of(model, data, error, ChiTerm::ratio_squared);
    const Misfit inversion = misfit_of(model, data, error, ChiTerm::square_over_square);
    EXPECT_EQ(curve.chi2, 0x1.838e38e38e38fp+2);
    EXPECT_EQ(inversion.chi2, 0x1.838e38e38e39p+2);
    EXPECT_EQ(inversion.rms_percent, curve.rms_percent);
}

}  // namespace
}  // namespace vc

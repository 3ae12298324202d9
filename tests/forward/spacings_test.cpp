/*
 * Checks which electrode spacings are chosen for a model and how they become AB/2 and MN/2 pairs.
 * The usual grid follows from the layer depths, a chosen array turns it or a given list into
 * spreads, and curves take a finer grid of their own. The comparisons are exact, so the last bit
 * of each double counts.
 */
#include "forward/spacings.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vc {

using namespace vc::core;
using namespace vc::forward;
namespace {

TEST(UsualSpacings, OneLayerRunsFromATenthToTen) {
    // With no boundary to scale by, the range is that of a depth of 1.
    const EarthLayers e{{100}, {}};
    const std::vector<double> want = {0.1,  0.147, 0.215, 0.316, 0.464, 0.681, 1,
                                      1.47, 2.15,  3.16,  4.64,  6.81,  10};
    EXPECT_EQ(usual_spacings(e), want);
}

TEST(UsualSpacings, SixADecadeFromATenthOfTheFirstDepthToTenTimesTheLastBoundary) {
    const EarthLayers e{{100, 10, 1000}, {2, 8}};  // depths 2 and 10
    // A tenth of 2 is 0.2, so the first grid value kept is 0.215; ten times 10 is 100, itself
    // kept.
    const std::vector<double> want = {0.215, 0.316, 0.464, 0.681, 1,    1.47, 2.15, 3.16, 4.64,
                                      6.81,  10,    14.7,  21.5,  31.6, 46.4, 68.1, 100};
    EXPECT_EQ(usual_spacings(e), want);
    // The limit is strict: 10 is on the grid but is passed over.
    EXPECT_EQ(usual_spacings(e, 10).front(), 14.7);  // above an MN/2 of 10
}

std::vector<std::vector<double>> pairs(const std::vector<Electrodes>& spreads) {
    std::vector<std::vector<double>> out;
    for (const Electrodes& e : spreads) out.push_back({e.ab2, e.mn2});
    return out;
}

TEST(SpreadsOf, WennerSchlumbergerAndTheUsualSpacings) {
    const EarthLayers three{{100, 10, 1000}, {2, 8}};
    const struct {
        ArrayChoice choice;
        std::vector<std::vector<double>> want;  // AB/2, MN/2
    } cases[] = {
        {{true, 0.0, {1, 2, 10}}, {{1.5, 0.5}, {3, 1}, {15, 5}}},  // L = 1.5 a, b = a / 2
        {{false, 0.5, {1, 2}}, {{1, 0.5}, {2, 0.5}}},
        {{false, 0.0, {3}}, {{3, 0}}},
        // No spacings: the usual ones above MN/2 (Wenner's from the first).
        {{false, 50.0, {}}, {{68.1, 50}, {100, 50}}},
        {{true, 50.0, {}}, {{0.3225, 0.1075}, {0.474, 0.158}}},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<double>> got = pairs(spreads_of(c.choice, three));
        // Wenner takes the usual spacings as a, whatever MN/2 was given: 0.215 becomes 1.5 * 0.215
        // = 0.3225 and 0.215 / 2 = 0.1075. Two pairs suffice to show it, so the rest are cut.
        if (c.choice.wenner && c.choice.spacings.empty()) got.resize(2);
        EXPECT_EQ(got, c.want) << "wenner " << c.choice.wenner << ", MN/2 " << c.choice.mn2;
    }
}

TEST(CurveSpacings, TwentyADecadeFromLoToTheFirstAtOrBeyondHi) {
    const std::vector<double> v = curve_spacings(2, 20);
    // One decade is 20 steps, hence 21 points with both ends.
    ASSERT_EQ(v.size(), 21u);
    EXPECT_EQ(v.front(), 2);
    EXPECT_EQ(v[10], 2 * 3.1622776601683795);  // 10^(1/2)
    EXPECT_EQ(v.back(), 20);
    // Equal ends give a single spacing, not a repeated one.
    EXPECT_EQ(curve_spacings(2, 2), std::vector<double>{2});
    const std::vector<double> past = curve_spacings(1, 1.05);  // one step past hi
    EXPECT_EQ(past, (std::vector<double>{1, 1.1220184543019633}));
}

}  // namespace
}  // namespace vc

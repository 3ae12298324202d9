/*
 * Checks the path from a layer model to contour picks: build_profile makes a profile from bottom
 * depths and resistivities, and pick_contours lists the depths where it meets the loaded levels. A
 * helper runs both steps and turns a RunTimeError into data, so tests can check picks and error
 * numbers alike. The expected depths fit straight lines in log depth and log resistivity between
 * one point per layer.
 */
#include "core/contours.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/error.hpp"

namespace vc {

using namespace vc::core;
namespace {

// After an error picks stays empty. The module has a meaning only when error is not 0, as it reads
// Main after a success too.
struct Picked {
    std::vector<Pick> picks;
    int error = 0;
    Module module = Module::Main;
};

// The loop indexes both vectors by the depth count, so res must not be shorter than depths.
Picked pick(const std::vector<float>& depths, const std::vector<float>& res) {
    LayerModel m;
    m.layer_count = static_cast<std::int16_t>(depths.size());
    for (std::size_t i = 0; i < depths.size(); ++i) {
        m.set_bottom_depth(static_cast<int>(i + 1), depths[i]);
        m.set_resistivity(static_cast<int>(i + 1), res[i]);
    }
    ContourLevels levels;
    load_contour_levels(levels);
    Profile profile;
    PickList list;
    Picked out;
    try {
        build_profile(m, profile);
        pick_contours(profile, levels, list);
    } catch (const RunTimeError& e) {
        out.error = e.number();
        out.module = e.module();
        return out;
    }
    for (int p = 1; p <= list.count; ++p) out.picks.push_back(list.pick(p));
    return out;
}

// Depths are compared exactly, so a change in rounding or in the order of float operations can
// fail these tests.
void expect_picks(const Picked& got, const std::vector<Pick>& want) {
    ASSERT_EQ(got.error, 0);
    ASSERT_EQ(got.picks.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got.picks[i].depth, want[i].depth) << "pick " << i + 1;
        EXPECT_EQ(got.picks[i].value, want[i].value) << "pick " << i + 1;
    }
}

TEST(ContourLevels, TwentyFourLevelsSixToADecade) {
    ContourLevels levels;
    load_contour_levels(levels);
    EXPECT_EQ(levels.count, 24);
    EXPECT_EQ(levels.value[0], 0.0f);
    EXPECT_EQ(levels.value[1], 1.0f);
    EXPECT_EQ(levels.value[5], 4.5f);
    EXPECT_EQ(levels.value[24], 7000.0f);
    EXPECT_EQ(levels.value[25], 0.0f);
    // Slots 0 and 25 hold 0 and lie outside the rising levels, so the loop compares 1 to 24 only.
    for (int k = 2; k <= 24; ++k) EXPECT_LT(levels.value[k - 1], levels.value[k]);
}

TEST(PickContours, FallingFirstSegmentStartsFromTheTopLevel) {
    // The middle layer's 10 falls at sqrt(2 * 10) = 4.472136. The first layer's 100 would lie at 2
    // / sqrt(10 / 2) = 0.894; it is a level but gives no pick, so the list opens with 70.
    expect_picks(pick({2, 10, 50}, {100, 10, 1000}), {{1.1476696f, 70},
                                                      {1.5629282f, 45},
                                                      {2.0750167f, 30},
                                                      {2.7548885f, 20},
                                                      {3.3684683f, 15},
                                                      {4.472136f, 10},
                                                      {5.152954f, 15},
                                                      {5.697974f, 20},
                                                      {6.5654078f, 30},
                                                      {7.5648966f, 45},
                                                      {8.828035f, 70},
                                                      {10, 100},
                                                      {11.522354f, 150},
                                                      {12.741056f, 200},
                                                      {14.6807f, 300},
                                                      {16.915623f, 450},
                                                      {19.74009f, 700},
                                                      {22.360682f, 1000}});
}

TEST(PickContours, RisingFirstSegmentStartsFromTheBottomLevel) {
    // The last layer's point lies at 20 * sqrt(20 / 5) = 40, not at its bottom depth of 100; float
    // rounding makes it 40.000008.
    expect_picks(pick({5, 20, 100}, {10, 100, 10}), {{3.191226f, 15},
                                                     {3.794706f, 20},
                                                     {4.843905f, 30},
                                                     {6.183198f, 45},
                                                     {8.067513f, 70},
                                                     {10, 100},
                                                     {12.395393f, 70},
                                                     {16.172863f, 45},
                                                     {20.644503f, 30},
                                                     {26.352505f, 20},
                                                     {31.335926f, 15},
                                                     {40.000008f, 10}});
}

TEST(PickContours, TurningLevelIsPickedOnce) {
    // The profile turns at 500, between levels 450 and 700, so 700 is met once going down and once
    // going up, and 450 never.
    Picked got = pick({1, 4, 10}, {10000, 500, 20000});
    ASSERT_EQ(got.error, 0);
    const float values[] = {7000, 4500, 3000, 2000, 1500, 1000, 700,
                            700,  1000, 1500, 2000, 3000, 4500, 7000};
    ASSERT_EQ(got.picks.size(), std::size(values));
    for (std::size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(got.picks[i].value, values[i]);
    EXPECT_EQ(got.picks.front().depth, 0.5897282f);
    EXPECT_EQ(got.picks.back().depth, 5.3919897f);
}

TEST(PickContours, ProfilesThatReachNoLevel) {
    const std::vector<float> res_cases[] = {{8000, 9000, 10000}, {0.5f, 0.8f, 0.6f}, {7, 7, 7}};
    for (const auto& res : res_cases) {
        Picked got = pick({3, 12, 40}, res);
        EXPECT_EQ(got.error, 0);
        EXPECT_TRUE(got.picks.empty());
    }
}

TEST(PickContours, ZeroSlopeOnlyFailsWhereAPickFalls) {
    // The flat stretch at 15 comes first here and the pick fails. In the next case 15 is already
    // picked where the falling segment ends, and the flat segment after it adds nothing.
    EXPECT_EQ(pick({2, 10, 50}, {15, 15, 100}).error, 6);
    Picked got = pick({2, 10, 50}, {100, 15, 15});
    ASSERT_EQ(got.error, 0);
    ASSERT_EQ(got.picks.size(), 5u);
    EXPECT_EQ(got.picks.back().depth, 4.472136f);
    EXPECT_EQ(got.picks.back().value, 15.0f);
}

TEST(PickContours, RepeatedDepthDividesByZeroInMain) {
    Picked a = pick({5, 5, 100}, {10, 100, 10});
    EXPECT_EQ(a.error, 11);
    EXPECT_EQ(a.module, Module::Main);
    EXPECT_EQ(pick({5, 5, 100}, {10, 10, 10}).error, 6);
}

TEST(PickContours, AlternatingLayersGiveMoreThanAHundredPicks) {
    // Resistivity swings between 0.5 and 10000, so each step to the next layer crosses all 24
    // levels: 5 * 24 = 120 and 39 * 24 = 936.
    for (auto [layers, expected] : {std::pair{6, 120u}, std::pair{40, 936u}}) {
        std::vector<float> d, r;
        for (int i = 1; i <= layers; ++i) {
            d.push_back(static_cast<float>(i * 10));
            r.push_back(i % 2 ? 0.5f : 10000.0f);
        }
        Picked got = pick(d, r);
        ASSERT_EQ(got.error, 0);
        EXPECT_EQ(got.picks.size(), expected) << layers << " layers";
    }
}

}  // namespace
}  // namespace vc

/*
 * Checks the single-precision arithmetic and the build_profile step that turns a layer model into
 * points of depth and resistivity. Inputs go through model_of into a LayerModel, build_profile
 * fills a Profile, and the points are compared by exact equality, so a change of rounding or of
 * the order of operations shows up. Failures arrive as RunTimeError, which error_of turns into a
 * value whose number, module and operation path can be compared.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/error.hpp"
#include "core/numeric.hpp"
#include "core/profile.hpp"

namespace vc {

using namespace vc::core;
namespace {

// Layers count from 1 while the vectors count from 0, hence i + 1. res must hold at least as many
// values as depths, since only the length of depths bounds the loop.
LayerModel model_of(const std::vector<float>& depths, const std::vector<float>& res) {
    LayerModel m;
    m.layer_count = static_cast<std::int16_t>(depths.size());
    for (std::size_t i = 0; i < depths.size(); ++i) {
        m.set_bottom_depth(static_cast<int>(i + 1), depths[i]);
        m.set_resistivity(static_cast<int>(i + 1), res[i]);
    }
    return m;
}

// Runs f and returns the error it raised (number 0 when it raised none).
template <class F>
RunTimeError error_of(F f) {
    // An exception of another type is not caught here; it leaves the helper and fails the test.
    try {
        f();
    } catch (const RunTimeError& e) {
        return e;
    }
    return RunTimeError(0, Module::Main, "none");
}

TEST(Numeric, GeometricMeansGoThroughSinglePrecisionLogarithms) {
    // The last digits matter: sqrt(4 * 4) would give exactly 4, so a shortcut through a square
    // root fails here.
    EXPECT_EQ(geometric_mean(4, 4), 4.0000005f);
    EXPECT_EQ(geometric_mean(7, 7), 6.9999995f);
    EXPECT_EQ(geometric_mean(5, 5), 5.0f);
    EXPECT_EQ(log10_of(1000), 3.0f);
}

TEST(Numeric, LogarithmOfZeroOrNegativeIsIllegalInAtosub) {
    for (float x : {0.0f, -0.0f, -1.0f}) {
        RunTimeError e = error_of([&] { log10_of(x); });
        EXPECT_EQ(e.number(), 5);
        EXPECT_EQ(e.module(), Module::ATOSUB);
        EXPECT_EQ(e.operation(), "log10_of");
    }
    EXPECT_EQ(current_module(), Module::Main);  // the scope was left on the way out
    EXPECT_EQ(current_operation(), "main");

    // The module is that of the inner call that failed, while the operation text joins both names,
    // outermost first.
    Profile p;
    RunTimeError nested = error_of([&] { build_profile(LayerModel{}, p); });
    EXPECT_EQ(nested.module(), Module::ATOSUB);
    EXPECT_EQ(nested.operation(), "build_profile > log10_of");
}

TEST(Numeric, DivisionFailures) {
    EXPECT_EQ(error_of([] { quotient(1, 0); }).number(), 11);
    EXPECT_EQ(error_of([] { quotient(0, 0); }).number(), 6);
    // 1e39 lies above the largest float, about 3.4e38, and raises error 6; 1e-50 lies below the
    // smallest subnormal and becomes 0 without an error.
    EXPECT_EQ(error_of([] { store_single(1e39L); }).number(), 6);
    EXPECT_EQ(store_single(1e-50L), 0.0f);
}

// depths and res hold one entry a layer, d and r one a point: n layers give 2n - 1 points. Cases
// that must fail leave d and r empty.
struct ProfileCase {
    std::vector<float> depths, res;
    std::vector<float> d, r;  // expected points
};

TEST(BuildProfile, PointsAreThoseOfTheLogarithmicRoute) {
    // Depths 2, 10, 50 show the pattern. Point 2 is the boundary at 2 with the geometric mean of
    // 100 and 10, 31.62; point 3 is the mean of 2 and 10, 4.47, with that layer's own 10. The end
    // points mirror their neighbours on a log scale: 2 * 2 / 4.47 = 0.894 and 10 * 10 / 4.47 =
    // 22.36.
    const ProfileCase cases[] = {
        {{2, 10, 50},
         {100, 10, 1000},
         {0.89442724f, 2, 4.472136f, 10, 22.36068f},
         {100, 31.622776f, 10, 100, 1000}},
        // The last bottom depth has no effect.
        {{2, 10, 1000},
         {100, 10, 1000},
         {0.89442724f, 2, 4.472136f, 10, 22.36068f},
         {100, 31.622776f, 10, 100, 1000}},
        {{3, 12, 40},
         {7, 7, 7},
         {1.5000001f, 3, 5.9999995f, 12, 23.999996f},
         {7, 6.9999995f, 7, 6.9999995f, 7}},
        {{3, 12, 40, 41},
         {7, 7, 7, 7},
         {1.5000001f, 3, 5.9999995f, 12, 21.9089f, 40, 73.02967f},
         {7, 6.9999995f, 7, 6.9999995f, 7, 6.9999995f, 7}},
        {{5, 20, 100},
         {10, 100, 10},
         {2.5f, 5, 10.000001f, 20, 40.000004f},
         {10, 31.622776f, 100, 31.622776f, 10}},
    };
    for (const ProfileCase& c : cases) {
        Profile p;
        build_profile(model_of(c.depths, c.res), p);
        // A wrong count must end the test here, because the loop below indexes d and r up to
        // p.count.
        ASSERT_EQ(p.count, static_cast<int>(c.d.size()));
        for (int j = 1; j <= p.count; ++j) {
            EXPECT_EQ(p.depth(j), c.d[j - 1]) << "depth of point " << j;
            EXPECT_EQ(p.resistivity(j), c.r[j - 1]) << "resistivity of point " << j;
        }
    }
}

TEST(BuildProfile, FirstAndLastDepthsOfOneFourTen) {
    Profile p;
    build_profile(model_of({1, 4, 10}, {1, 2, 3}), p);
    EXPECT_EQ(p.depth(1), 0.49999997f);
    EXPECT_EQ(p.depth(5), 8.000001f);
}

TEST(BuildProfile, ModelsWithoutPositiveLogarithmsEndInAtosub) {
    const ProfileCase cases[] = {
        {{2, 10, 50}, {100, 0, 1000}, {}, {}},    // a zero resistivity
        {{2, 10, 0}, {100, 10, 1000}, {}, {}},    // a zero last depth, otherwise without effect
        {{2, -10, 50}, {100, 10, 1000}, {}, {}},  // a negative depth
        {{2, 10}, {100, 10}, {}, {}},             // two layers
        {{2}, {100}, {}, {}},                     // one layer
    };
    for (const ProfileCase& c : cases) {
        Profile p;
        RunTimeError e = error_of([&] { build_profile(model_of(c.depths, c.res), p); });
        EXPECT_EQ(e.number(), 5);
        EXPECT_EQ(e.module(), Module::ATOSUB);
    }
}

TEST(BuildProfile, CountsBelowOneStillEndInAtosub) {
    // An earlier, longer model leaves positive values above the count.
    for (std::int16_t n : {0, -1, -32768}) {
        LayerModel m = model_of({2, 10, 50}, {100, 10, 1000});
        // For -32768, the lowest int16_t, 2n - 1 no longer fits in 16 bits.
        m.layer_count = n;
        Profile p;
        RunTimeError e = error_of([&] { build_profile(m, p); });
        EXPECT_EQ(e.number(), 5);
        EXPECT_EQ(e.module(), Module::ATOSUB);
    }
}

TEST(BuildProfile, OneLayerAfterALongerModelFailsAtTheLastPoint) {
    LayerModel m = model_of({2, 10, 50}, {100, 10, 1000});
    m.layer_count = 1;
    Profile p;
    EXPECT_EQ(error_of([&] { build_profile(m, p); }).number(), 5);
}

TEST(BuildProfile, LastDepthBeyondSingleRangeOverflowsInMain) {
    Profile p;
    RunTimeError e = error_of([&] {
        // The middle point is sqrt(1e-30 * 1e30) = 1, so the last depth would be 1e30 * 1e30 / 1 =
        // 1e60, far beyond a float.
        build_profile(model_of({1e-30f, 1e30f, 1e31f}, {1, 2, 3}), p);
    });
    EXPECT_EQ(e.number(), 6);
    EXPECT_EQ(e.module(), Module::Main);
}

TEST(BuildProfile, ManyLayersAreProfiledWhole) {
    std::vector<float> d, r;
    for (int i = 1; i <= 300; ++i) {
        d.push_back(static_cast<float>(i));
        r.push_back(static_cast<float>(10 + i % 7));
    }
    Profile p;
    build_profile(model_of(d, r), p);
    EXPECT_EQ(p.count, 599);
    // Point 598 = 2 * 299 is the bottom of layer 299; the 300th depth itself appears at no point.
    EXPECT_EQ(p.depth(598), 300.0f - 1.0f);
    EXPECT_EQ(p.resistivity(599), r.back());
}

}  // namespace
}  // namespace vc

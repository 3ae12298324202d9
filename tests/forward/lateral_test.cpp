#include "forward/lateral.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "forward/synthetic_line.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::forward;
namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// What the measurements of the line's middle layer come to.
struct Middle {
    double thickness_error, resistivity_error, conductance_error;  // median |log10| against truth
    double thickness_step, resistivity_step;  // median |log10| between neighbours
};

Middle middle_layer(const std::vector<EarthLayers>& fitted, const std::vector<EarthLayers>& truth) {
    std::vector<double> h, r, c, dh, dr;
    for (std::size_t s = 0; s < fitted.size(); ++s) {
        const EarthLayers& f = fitted[s];
        const EarthLayers& t = truth[s];
        h.push_back(std::fabs(std::log10(f.thickness[1] / t.thickness[1])));
        r.push_back(std::fabs(std::log10(f.resistivity[1] / t.resistivity[1])));
        c.push_back(std::fabs(
            std::log10(f.thickness[1] / f.resistivity[1] / (t.thickness[1] / t.resistivity[1]))));
        if (s > 0) {
            dh.push_back(std::fabs(std::log10(f.thickness[1] / fitted[s - 1].thickness[1])));
            dr.push_back(std::fabs(std::log10(f.resistivity[1] / fitted[s - 1].resistivity[1])));
        }
    }
    return {median(h), median(r), median(c), median(dh), median(dr)};
}

class SyntheticLineFit : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        line_ = new test::SyntheticLine(test::synthetic_line());
        independent_ = new std::vector<EarthLayers>();
        for (const LateralStation& s : line_->stations) {
            independent_->push_back(fit_layers(s.data, 3).earth);
        }
    }
    static void TearDownTestSuite() {
        delete line_;
        delete independent_;
    }
    static test::SyntheticLine* line_;
    static std::vector<EarthLayers>* independent_;
};
test::SyntheticLine* SyntheticLineFit::line_ = nullptr;
std::vector<EarthLayers>* SyntheticLineFit::independent_ = nullptr;

// Tied to its neighbours, the line agrees with itself where each station
// alone picks its own point along the thin layer's equivalence, and its
// conductance, which the data decide, is found at least as well.
TEST_F(SyntheticLineFit, TheTiesMakeTheLineConsistent) {
    const Middle alone = middle_layer(*independent_, line_->truth);
    const LateralFit fit = fit_lateral(line_->stations, *independent_);
    const Middle m = middle_layer(fit.earth, line_->truth);
    double thinnest = 1e9, thickest = 0;
    for (const EarthLayers& e : *independent_) {
        thinnest = std::min(thinnest, e.thickness[1]);
        thickest = std::max(thickest, e.thickness[1]);
    }
    std::printf("alone: the thin layer %.2f to %.2f m\n", thinnest, thickest);
    std::printf(
        "alone: h %.3f rho %.3f S %.3f steps %.3f %.3f; lateral: chi2 %.3f h %.3f "
        "rho %.3f S %.3f steps %.3f %.3f\n",
        alone.thickness_error, alone.resistivity_error, alone.conductance_error,
        alone.thickness_step, alone.resistivity_step, fit.chi2, m.thickness_error,
        m.resistivity_error, m.conductance_error, m.thickness_step, m.resistivity_step);
    EXPECT_GT(alone.thickness_step, 0.2);  // the fault the ties remove
    EXPECT_LE(m.thickness_step, 0.05);
    EXPECT_LE(m.resistivity_step, 0.05);
    EXPECT_LE(m.conductance_error, alone.conductance_error);
    EXPECT_LE(fit.chi2, 1.2);
    for (std::size_t s = 0; s < fit.misfit.size(); ++s) EXPECT_LE(fit.misfit[s].chi2, 2.0) << s;
}

// One borehole's depth in the middle of the line decides the thin layer's
// thickness there, and the ties carry it along the whole line.
TEST_F(SyntheticLineFit, OneBoreholeDecidesTheLine) {
    std::vector<LateralStation> stations = line_->stations;
    const EarthLayers& t = line_->truth[15];
    const double depth = t.thickness[0] + t.thickness[1];
    stations[15].fixes.push_back({LineFix::Kind::depth, 2, depth});
    const LateralFit fit = fit_lateral(stations, *independent_);
    const Middle m = middle_layer(fit.earth, line_->truth);
    std::printf("borehole: chi2 %.3f h %.3f rho %.3f S %.3f\n", fit.chi2, m.thickness_error,
                m.resistivity_error, m.conductance_error);
    EXPECT_LE(m.thickness_error, 0.1);
    EXPECT_LE(m.resistivity_error, 0.1);
    EXPECT_LE(fit.chi2, 1.2);
    const EarthLayers& held = fit.earth[15];
    EXPECT_NEAR(held.thickness[0] + held.thickness[1], depth, 2e-3 * depth);

    // The ranges of the joint problem: the conductance, which the data
    // decide, holds the truth at nearly every station (a 90 % region); the
    // thickness is narrowest at the borehole and widens with the distance
    // from it, as the ties' variance grows.
    const std::vector<Ranges> ranges = lateral_ranges(stations, fit);
    ASSERT_EQ(ranges.size(), stations.size());
    int inside = 0;
    std::vector<double> width;  // of the thin layer's thickness range, as a factor
    for (std::size_t s = 0; s < stations.size(); ++s) {
        const LayerRanges& l = ranges[s].layers[1];
        const double c = line_->truth[s].thickness[1] / line_->truth[s].resistivity[1];
        inside += l.conductance.lo <= c && c <= l.conductance.hi;
        width.push_back(l.thickness.hi / l.thickness.lo);
        EXPECT_LE(l.thickness.lo, fit.earth[s].thickness[1]);
        EXPECT_GE(l.thickness.hi, fit.earth[s].thickness[1]);
        EXPECT_EQ(ranges[s].models, 1000);
        EXPECT_FALSE(ranges[s].picks.empty());
        for (const PickRange& p : ranges[s].picks) {
            EXPECT_LE(p.depth.lo, p.depth.best);
            EXPECT_GE(p.depth.hi, p.depth.best);
        }
    }
    std::printf("conductance inside its range at %d of %zu stations\n", inside, stations.size());
    EXPECT_GE(inside, 24);
    EXPECT_LT(width[15], 2.5);
    for (std::size_t s = 1; s < width.size(); ++s) {
        EXPECT_EQ(width[s] > width[s - 1], s > 15) << s;
    }
}

// Noise-free data of a line whose layers the data decide, from starts a
// factor of 1.5 away: the fit gives the very models, whatever the ties, and
// a held resistivity stays as it was given.
TEST(LateralFit, FindsTheModelsOfNoiseFreeData) {
    const EarthLayers truth{{80, 15, 600}, {4, 20}};
    std::vector<LateralStation> stations;
    std::vector<EarthLayers> starts;
    for (int s = 0; s < 6; ++s) {
        LateralStation st;
        st.position = 40.0 * s;
        for (int i = 0; i < 25; ++i) st.data.spreads.push_back({std::pow(500.0, i / 24.0), 0.0});
        st.data.rhoa = apparent_resistivity(truth, st.data.spreads);
        st.data.error.assign(25, 0.03);
        stations.push_back(st);
        starts.push_back({{120, 10, 400}, {6, 14}});
    }
    stations[2].fixes.push_back({LineFix::Kind::resistivity, 1, 80.0});
    for (const double factor : {1.05, 1.2, 2.0}) {
        LateralOptions o;
        o.factor = factor;
        const LateralFit fit = fit_lateral(stations, starts, o);
        EXPECT_LT(fit.chi2, 1e-6) << factor;
        for (const EarthLayers& e : fit.earth) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(e.resistivity[k] / truth.resistivity[k], 1, 1e-3);
            for (int k = 0; k < 2; ++k) EXPECT_NEAR(e.thickness[k] / truth.thickness[k], 1, 1e-3);
        }
        EXPECT_EQ(fit.earth[2].resistivity[0], 80.0);
    }
}

TEST(LineFixes, ReadEachKindAndNameABadOne) {
    const std::vector<LineFix> f = parse_line_fixes("  rho2=15 h1=1.5\td3=40.5 ");
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].kind, LineFix::Kind::resistivity);
    EXPECT_EQ(f[0].layer, 2);
    EXPECT_EQ(f[0].value, 15.0);
    EXPECT_EQ(f[1].kind, LineFix::Kind::thickness);
    EXPECT_EQ(f[2].kind, LineFix::Kind::depth);
    EXPECT_EQ(f[2].layer, 3);
    EXPECT_EQ(f[2].value, 40.5);
    EXPECT_TRUE(parse_line_fixes(" ").empty());
    for (const char* bad : {"d0=3", "d2=", "d2=-1", "dx=3", "d=3", "q1=2", "d2=3m"}) {
        try {
            parse_fix(bad, FixDepths::taken);
            ADD_FAILURE() << bad;
        } catch (const InversionError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("'") + bad + "'"), std::string::npos)
                << e.what();
        }
    }
    // A depth below the model's layers is named when the line is fitted.
    std::vector<LateralStation> one(1);
    for (int i = 0; i < 25; ++i) one[0].data.spreads.push_back({std::pow(500.0, i / 24.0), 0.0});
    one[0].data.rhoa.assign(25, 100.0);
    one[0].data.error.assign(25, 0.03);
    one[0].fixes.push_back({LineFix::Kind::depth, 3, 10.0});
    const std::vector<EarthLayers> start = {{{100, 100, 100}, {5, 10}}};
    EXPECT_THROW(fit_lateral(one, start), InversionError);
}

}  // namespace
}  // namespace vc

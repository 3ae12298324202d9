#include "forward/inversion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/contours.hpp"
#include "core/layer_model.hpp"
#include "core/profile.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::forward;
namespace {

// 24 spacings from 1, each 1.45 times the one before: about the field's six
// a decade, three steps of the forward response's filter apart, so that the
// curve takes one pass of its kernel (the tests stay quick).
std::vector<Electrodes> filter_step_spacings() {
    std::vector<Electrodes> s;
    for (int i = 0; i < 24; ++i) s.push_back({std::exp(3 * 0.124 * i), 0.0});
    return s;
}

// The model's curve with 3 % Gaussian noise of the seed, errors of 3 %.
SoundingData synthetic(const EarthLayers& truth, std::uint64_t seed,
                       std::vector<Electrodes> spreads = filter_step_spacings()) {
    SoundingData d;
    d.spreads = std::move(spreads);
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.03);
    for (const double v : apparent_resistivity(truth, d.spreads)) {
        d.rhoa.push_back(v * (1 + noise(rng)));
        d.error.push_back(0.03);
    }
    return d;
}

// Models of three and four layers, contrasts at least 3, thicknesses growing
// down.
const std::vector<EarthLayers> kTruths = {
    {{100, 20, 300}, {2, 8}},         {{30, 300, 10}, {3, 12}},
    {{200, 40, 1000}, {1.5, 10}},     {{50, 10, 60, 500}, {1.5, 6, 20}},
    {{500, 50, 200, 20}, {2, 8, 30}}, {{10, 100, 20, 1000}, {1, 5, 25}},
};

// The field's spacings, 6 a decade from 1 to 681: Schlumberger on MN/2
// segments of 0.5, 5 and 25 (each segment's first spacing read on the one
// before it too), or Wenner.
std::vector<Electrodes> field_spacings(bool wenner) {
    std::vector<Electrodes> s;
    const double m[] = {1.0, 1.47, 2.15, 3.16, 4.64, 6.81};
    for (int k = 0; k < 18; ++k) {
        const double l = m[k % 6] * std::pow(10.0, k / 6);
        if (wenner) {
            s.push_back(wenner_electrodes(l));
            continue;
        }
        const double mn2 = l < 10 ? 0.5 : l < 100 ? 5 : 25;
        if (l == 10 || l == 100) s.push_back({l, l == 10 ? 0.5 : 5});
        s.push_back({l, mn2});
    }
    return s;
}

// A model of 3 or 4 layers whose layers the data resolve: each layer at
// least half as thick as its depth, neighbouring resistivities 3 to 10
// times apart, the contrasts turning at every boundary (in a sequence that
// only rises or only falls, the middle layer is suppressed: the curve of
// fewer layers fits it as well).
EarthLayers resolvable_model(std::mt19937_64& rng, int n) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    EarthLayers e;
    double rho = std::pow(10.0, 1.5 + u(rng));
    e.resistivity.push_back(rho);
    bool up = u(rng) < 0.5;
    for (int k = 1; k < n; ++k, up = !up) {
        const double ratio = 3 * std::pow(10.0 / 3, u(rng));
        rho = up ? rho * ratio : rho / ratio;
        e.resistivity.push_back(rho);
    }
    double depth = 2.0 + 3 * u(rng);
    e.thickness.push_back(depth);
    for (int k = 1; k < n - 1; ++k) {
        const double h = depth * (0.5 + 1.5 * u(rng));
        e.thickness.push_back(h);
        depth += h;
    }
    return e;
}

// The automatic count charges for parameters: on resolvable soundings it
// finds the true count nearly always and never more than one layer too many.
TEST(FitLayerCount, FindsTheTrueCountOfResolvableLayers) {
    std::mt19937_64 rng(2026);
    int right = 0, total = 0;
    for (int k = 0; k < 20; ++k) {
        const int n = 3 + k % 2;
        const bool wenner = k % 4 >= 2;
        const EarthLayers truth = resolvable_model(rng, n);
        const SoundingData data = synthetic(truth, 500 + k, field_spacings(wenner));
        const Fit fit = fit_layer_count(data);
        const int found = static_cast<int>(fit.earth.resistivity.size());
        EXPECT_LE(found, n + 1) << "sounding " << k;
        EXPECT_LE(2 * fit.free, static_cast<int>(data.rhoa.size()));
        right += found == n;
        ++total;
        if (found != n) {
            std::printf("sounding %d (%s): %d layers for %d, chi2 %.3g\n", k,
                        wenner ? "Wenner" : "Schlumberger", found, n, fit.misfit.chi2);
        }
    }
    EXPECT_GE(right, 17) << right << " of " << total;
    std::printf("the true count in %d of %d\n", right, total);
}

// The depth of investigation lies within the reach of the spacings, and
// shallower when the longest third of them is not read.
TEST(DepthOfInvestigation, LiesWithinTheSpreadsAndRisesWithoutTheLongest) {
    for (std::size_t k = 0; k < kTruths.size(); ++k) {
        for (const bool wenner : {false, true}) {
            const std::vector<Electrodes> all = field_spacings(wenner);
            std::vector<Electrodes> short_ones;
            for (const Electrodes& e : all) {
                if (e.ab2 < (wenner ? 1.5 * 100 : 100)) short_ones.push_back(e);
            }
            ASSERT_LE(short_ones.size(), all.size() * 2 / 3 + 1);
            const SoundingData data = synthetic(kTruths[k], 70 + k, all);
            const SoundingData fewer = synthetic(kTruths[k], 70 + k, short_ones);
            double largest = 0.0;
            for (const Electrodes& e : all) largest = std::max(largest, e.ab2 / (wenner ? 1.5 : 1));
            const double doi = depth_of_investigation(data).depth;
            EXPECT_GE(doi, 0.1 * largest) << k << " " << wenner;
            EXPECT_LE(doi, largest) << k << " " << wenner;
            EXPECT_LT(depth_of_investigation(fewer).depth, doi) << k << " " << wenner;
        }
    }
}

// The distribution function in closed form: for even dof a finite sum, for
// one degree of freedom the error function.
double chi_square_cdf(double x, int dof) {
    if (dof == 1) return std::erf(std::sqrt(x / 2));
    double term = 1.0, sum = 0.0;
    for (int j = 0; j < dof / 2; ++j) {
        sum += term;
        term *= x / 2 / (j + 1);
    }
    return 1 - std::exp(-x / 2) * sum;
}

TEST(ChiSquareQuantile, InvertsTheClosedForms) {
    for (const int dof : {1, 2, 4, 6, 8, 10, 24, 40}) {
        for (const double p : {0.5, 0.9, 0.99}) {
            const double q = chi_square_quantile(p, dof);
            EXPECT_NEAR(chi_square_cdf(q, dof), p, 1e-12) << p << " " << dof;
        }
    }
    EXPECT_NEAR(chi_square_quantile(0.9, 7), 12.017, 1e-3);  // as printed tables give it
}

TEST(FitLayers, ReachesTheNoiseOnEverySyntheticSounding) {
    for (std::size_t k = 0; k < kTruths.size(); ++k) {
        const EarthLayers& truth = kTruths[k];
        const SoundingData data = synthetic(truth, 100 + k);
        const Fit fit = fit_layers(data, static_cast<int>(truth.resistivity.size()));
        EXPECT_LE(fit.misfit.chi2, 1.5) << "case " << k;
        EXPECT_LE(fit.misfit.chi2, weighted_misfit(data, truth).chi2 + 1e-6) << "case " << k;
        const Fit automatic = fit_layer_count(data);
        EXPECT_LE(automatic.misfit.chi2, 1.5) << "case " << k;
    }
}

TEST(FitLayers, HoldsTheFixedValues) {
    const EarthLayers& truth = kTruths[3];
    const SoundingData data = synthetic(truth, 7);
    const std::vector<FixedParameter> fixes = {parse_fix("rho2=10", FixDepths::taken),
                                               parse_fix("h1=1.5", FixDepths::taken)};
    const Fit fit = fit_layers(data, 4, fixes);
    EXPECT_DOUBLE_EQ(fit.earth.resistivity[1], 10.0);
    EXPECT_DOUBLE_EQ(fit.earth.thickness[0], 1.5);
    EXPECT_LE(fit.misfit.chi2, 1.5);
}

// A borehole's depth, held as a prior: the fit honours it to 0.1 % although
// the data alone would put it elsewhere, and the ranges keep to it.
TEST(FitLayers, HoldsADepthAsAPrior) {
    const EarthLayers& truth = kTruths[3];
    const SoundingData data = synthetic(truth, 7);
    double depth = 0.0;
    for (int k = 0; k < 2; ++k) depth += truth.thickness[k];
    const std::vector<FixedParameter> fixes = {
        parse_fix("d2=" + std::to_string(1.3 * depth), FixDepths::taken)};
    const Fit fit = fit_layers(data, 4, fixes);
    EXPECT_NEAR((fit.earth.thickness[0] + fit.earth.thickness[1]) / (1.3 * depth), 1.0, 2e-3);
    const Ranges r = explore_ranges(data, fit, fixes);
    for (const double v : {r.layers[0].thickness.lo, r.layers[0].thickness.hi})
        EXPECT_LT(v, 1.3 * depth);
}

// Every parameter held is a forward run of the held model; all but one held
// still has its ranges.
TEST(FitLayers, HoldsEveryParameterOrAllButOne) {
    const SoundingData data = synthetic({{150, 15}, {1.8}}, 3);
    const std::vector<FixedParameter> all = {parse_fix("rho1=150", FixDepths::taken),
                                             parse_fix("rho2=15", FixDepths::taken),
                                             parse_fix("h1=1.8", FixDepths::taken)};
    const Fit held = fit_layers(data, 2, all);
    EXPECT_EQ(held.free, 0);
    EXPECT_EQ(held.iterations, 0);
    EXPECT_NEAR(held.misfit.chi2, weighted_misfit(data, {{150, 15}, {1.8}}).chi2, 1e-12);
    const Ranges point = explore_ranges(data, held, all);
    EXPECT_EQ(point.models, 1);
    EXPECT_EQ(point.chi2_limit, point.chi2_best);
    EXPECT_EQ(point.layers[0].thickness.lo, point.layers[0].thickness.hi);

    const std::span<const FixedParameter> two(all.data(), 2);
    const Fit one = fit_layers(data, 2, two);
    EXPECT_EQ(one.free, 1);
    EXPECT_NEAR(one.earth.thickness[0], 1.8, 0.1);
    const Ranges r = explore_ranges(data, one, two);
    EXPECT_DOUBLE_EQ(r.layers[1].rho.lo, 15.0);
    EXPECT_DOUBLE_EQ(r.layers[1].rho.hi, 15.0);
    EXPECT_LT(r.layers[0].thickness.lo, one.earth.thickness[0]);
    EXPECT_GT(r.layers[0].thickness.hi, one.earth.thickness[0]);
}

TEST(FitLayers, NamesWhatItCannotDo) {
    SoundingData few = synthetic(kTruths[0], 1);
    few.spreads.resize(5);
    few.rhoa.resize(5);
    few.error.resize(5);
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* said;
    };
    const std::vector<FixedParameter> beyond = {parse_fix("h3=2", FixDepths::taken)};
    const std::vector<FixedParameter> decided = {parse_fix("h1=2", FixDepths::taken),
                                                 parse_fix("h2=3", FixDepths::taken),
                                                 parse_fix("d2=9.5", FixDepths::taken)};
    const std::vector<FixedParameter> no_room = {parse_fix("h1=12", FixDepths::taken),
                                                 parse_fix("d2=9.5", FixDepths::taken)};
    const std::vector<FixedParameter> deeper = {parse_fix("d3=2", FixDepths::taken)};
    const Case cases[] = {
        {"too few readings", [&] { fit_layers(few, 4); }, "5 readings are too few for 7"},
        {"a fixed layer beyond", [&] { fit_layers(few, 3, beyond); }, "the model has 2 thick"},
        {"a depth beyond", [&] { fit_layers(few, 3, deeper); }, "d3: the model has 2 boundaries"},
        {"a depth held thicknesses decide", [&] { fit_layers(few, 3, decided); },
         "--fix d2=9.5: the thicknesses held above it put that depth at 5"},
        {"a depth held thicknesses pass", [&] { fit_layers(few, 3, no_room); },
         "--fix d2=9.5: the thicknesses held above it already reach 12"},
        {"layers", [&] { fit_layers(few, 13); }, "2 to 12, not 13"},
    };
    for (const Case& c : cases) {
        try {
            c.run();
            ADD_FAILURE() << c.what;
        } catch (const InversionError& e) {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
        }
    }
}

TEST(ParseFix, ReadsResistivitiesAndThicknessesAndNamesTheRest) {
    const FixedParameter r = parse_fix("rho12=0.5", FixDepths::taken);
    EXPECT_EQ(r.kind, FixedParameter::Kind::resistivity);
    EXPECT_EQ(r.layer, 12);
    EXPECT_EQ(r.value, 0.5);
    const FixedParameter h = parse_fix("h1=1e1", FixDepths::taken);
    EXPECT_EQ(h.kind, FixedParameter::Kind::thickness);
    EXPECT_EQ(h.value, 10.0);
    for (const char* bad : {"", "rho", "rho2", "rho=3", "rho0=3", "x1=3", "h1=", "h1=-2", "h1=0",
                            "h1=2m", "rho2=nan", "h1=inf", "rho-1=3", "h 1=3"}) {
        EXPECT_THROW(parse_fix(bad, FixDepths::taken), InversionError) << bad;
    }
}

// The one reading of --fix: each form with and without depths, and the whole
// message of each fault (a depth's fault names the depth's form too).
TEST(ParseFix, ReadsEachFormAndSaysEachFault) {
    using K = LineFix::Kind;
    struct Good {
        const char* text;
        FixDepths depths;
        K kind;
        int layer;
        double value;
    };
    for (const Good& c :
         std::vector<Good>{{"rho12=0.5", FixDepths::refused, K::resistivity, 12, 0.5},
                           {"h1=1e1", FixDepths::refused, K::thickness, 1, 10.0},
                           {"rho2=15", FixDepths::taken, K::resistivity, 2, 15.0},
                           {"h3=2.25", FixDepths::taken, K::thickness, 3, 2.25},
                           {"d3=40.5", FixDepths::taken, K::depth, 3, 40.5}}) {
        const LineFix f = parse_fix(c.text, c.depths);
        EXPECT_EQ(f.kind, c.kind) << c.text;
        EXPECT_EQ(f.layer, c.layer) << c.text;
        EXPECT_EQ(f.value, c.value) << c.text;
    }
    const std::string two =
        "--fix wants rhoK=VALUE or hK=VALUE with K a layer from 1 and VALUE above 0, not '";
    const std::string three =
        "--fix wants rhoK=VALUE, hK=VALUE or dK=VALUE with K a layer from 1 and VALUE above 0, not "
        "'";
    struct Bad {
        const char* text;
        FixDepths depths;
        const std::string& said;
    };
    for (const Bad& c : std::vector<Bad>{{"d2=12", FixDepths::refused, two},
                                         {"", FixDepths::taken, two},
                                         {"x1=3", FixDepths::taken, two},
                                         {"rho0=3", FixDepths::taken, two},
                                         {"h1=-2", FixDepths::taken, two},
                                         {"rho2=nan", FixDepths::refused, two},
                                         {"d0=3", FixDepths::taken, three},
                                         {"d=3", FixDepths::taken, three},
                                         {"d2=", FixDepths::taken, three},
                                         {"d2=inf", FixDepths::taken, three},
                                         {"d2=3m", FixDepths::taken, three}}) {
        try {
            parse_fix(c.text, c.depths);
            ADD_FAILURE() << c.text;
        } catch (const InversionError& e) {
            EXPECT_EQ(std::string(e.what()), c.said + c.text + "'");
        }
    }
}

TEST(FitSmooth, BringsChi2ToOne) {
    const SoundingData data = synthetic(kTruths[0], 11);
    const Fit fit = fit_smooth(data);
    ASSERT_EQ(fit.earth.resistivity.size(), 30u);
    EXPECT_NEAR(fit.misfit.chi2, 1.0, 0.05);
    EXPECT_GT(fit.roughness, 0.0);
    // Below the first layer, thicknesses grow downward.
    for (std::size_t k = 2; k < fit.earth.thickness.size(); ++k) {
        EXPECT_GT(fit.earth.thickness[k], fit.earth.thickness[k - 1]);
    }
}

// The picks of a model as the core finds them, with the crossing of each.
struct TruePick {
    float contour, depth;
    int crossing;
};
std::vector<TruePick> true_picks(const EarthLayers& earth) {
    const std::vector<double> d = bottom_depths(earth);
    LayerModel model;
    model.layer_count = static_cast<std::int16_t>(d.size());
    for (std::size_t i = 0; i < d.size(); ++i) {
        model.set_bottom_depth(static_cast<int>(i + 1), static_cast<float>(d[i]));
        model.set_resistivity(static_cast<int>(i + 1), static_cast<float>(earth.resistivity[i]));
    }
    ContourLevels levels;
    load_contour_levels(levels);
    Profile profile;
    PickList picks;
    build_profile(model, profile);
    pick_contours(profile, levels, picks);
    std::vector<TruePick> out;
    for (int p = 1; p <= picks.count; ++p) {
        int crossing = 1;
        for (int q = 1; q < p; ++q) crossing += picks.pick(q).value == picks.pick(p).value;
        out.push_back({picks.pick(p).value, picks.pick(p).depth, crossing});
    }
    return out;
}

bool inside(const Range& r, double v) {
    return r.lo <= v && v <= r.hi;
}

// The region is a 90 % one: the true model lies inside the ranges, and its
// picks inside their bands, for about nine soundings in ten.
TEST(ExploreRanges, HoldsTheTrueModelAndItsPicksNineTimesInTen) {
    RangeOptions options;
    options.models = 1000;  // fewer than the command's 1,000: the bounds of a test
    int soundings = 0, model_inside = 0, picks_inside = 0;
    for (std::size_t k = 0; k < kTruths.size(); ++k) {
        const EarthLayers& truth = kTruths[k];
        const int n = static_cast<int>(truth.resistivity.size());
        const std::vector<TruePick> truth_picks = true_picks(truth);
        for (std::uint64_t seed = 0; seed < 5; ++seed) {
            const SoundingData data = synthetic(truth, 1000 * k + seed);
            const Fit fit = fit_layers(data, n);
            options.seed = seed + 1;
            const Ranges r = explore_ranges(data, fit, {}, options);
            ++soundings;
            ASSERT_GE(r.models, 1000);
            ASSERT_EQ(r.layers.size(), truth.resistivity.size());
            EXPECT_NEAR(r.chi2_limit - r.chi2_best, chi_square_quantile(0.9, 2 * n - 1), 1e-9);
            bool in = true;
            for (int l = 0; l < n; ++l) {
                const LayerRanges& lr = r.layers[l];
                in = in && inside(lr.rho, truth.resistivity[l]);
                EXPECT_TRUE(inside(lr.rho, fit.earth.resistivity[l]));
                if (l == n - 1) continue;
                const double h = truth.thickness[l], rho = truth.resistivity[l];
                in = in && inside(lr.thickness, h) && inside(lr.conductance, h / rho) &&
                     inside(lr.transverse_resistance, h * rho);
            }
            model_inside += in;
            bool picks_in = true;
            for (const TruePick& t : truth_picks) {
                for (const PickRange& p : r.picks) {
                    if (p.contour == t.contour && p.crossing == t.crossing) {
                        picks_in = picks_in && inside(p.depth, t.depth);
                    }
                }
            }
            picks_inside += picks_in;
            for (const PickRange& p : r.picks) {
                EXPECT_GT(p.share, 0.0);
                EXPECT_LE(p.share, 1.0);
            }
        }
    }
    // 29 and 28 of 30 when this was written.
    EXPECT_GE(model_inside, soundings * 9 / 10) << model_inside << " of " << soundings;
    EXPECT_GE(picks_inside, soundings * 9 / 10) << picks_inside << " of " << soundings;
    std::printf("true model inside %d of %d, true picks inside %d of %d\n", model_inside, soundings,
                picks_inside, soundings);
}

// The same sounding at k times the spacings is the same problem at k times
// the scale, and at k times the readings the same at k times the
// resistivities: the ends of the ranges are the extremes of the region, not
// where a sampler stopped, and scale with it.
TEST(ExploreRanges, EndsScaleWithTheSounding) {
    const EarthLayers truth{{50, 10, 60, 500}, {1.5, 6, 20}};
    const SoundingData data = synthetic(truth, 41, field_spacings(false));
    const Fit fit = fit_layers(data, 4);
    const Ranges base = explore_ranges(data, fit);
    constexpr double tolerance = 1e-3;
    auto near = [&](double a, double b) { return std::abs(a - b) <= tolerance * std::abs(b); };
    auto same = [&](const Range& a, const Range& b, double k, const char* what, int layer) {
        EXPECT_EQ(a.open_lo, b.open_lo) << what << " " << layer;
        EXPECT_EQ(a.open_hi, b.open_hi) << what << " " << layer;
        EXPECT_TRUE(near(a.best, k * b.best)) << what << " " << layer << ": " << a.best;
        if (!a.open_lo) {
            EXPECT_TRUE(near(a.lo, k * b.lo)) << what << " " << layer << ": " << a.lo;
        }
        if (!a.open_hi) {
            EXPECT_TRUE(near(a.hi, k * b.hi)) << what << " " << layer << ": " << a.hi;
        }
    };
    for (const double k : {2.0, 10.0}) {
        SoundingData wide = data, bright = data;
        for (Electrodes& e : wide.spreads) e = {e.ab2 * k, e.mn2 * k};
        for (double& v : bright.rhoa) v *= k;
        const Ranges w = explore_ranges(wide, fit_layers(wide, 4));
        const Ranges b = explore_ranges(bright, fit_layers(bright, 4));
        ASSERT_EQ(w.layers.size(), base.layers.size());
        ASSERT_EQ(b.layers.size(), base.layers.size());
        for (std::size_t l = 0; l < base.layers.size(); ++l) {
            const int layer = static_cast<int>(l + 1);
            same(w.layers[l].rho, base.layers[l].rho, 1.0, "rho, spacings times k", layer);
            same(b.layers[l].rho, base.layers[l].rho, k, "rho, readings times k", layer);
            if (l + 1 == base.layers.size()) continue;
            same(w.layers[l].thickness, base.layers[l].thickness, k, "thickness", layer);
            same(b.layers[l].thickness, base.layers[l].thickness, 1.0, "thickness", layer);
        }
        // A pick's depth is kinked where it moves from one segment of the
        // profile to the next; its bands are extremes all the same. (Under
        // readings times k the picks are of other levels.)
        ASSERT_EQ(w.picks.size(), base.picks.size());
        for (std::size_t q = 0; q < base.picks.size(); ++q) {
            same(w.picks[q].depth, base.picks[q].depth, k, "pick depth", static_cast<int>(q + 1));
        }
    }
}

// A half-space far more resistive than the curve reaches: the data set its
// resistivity no upper limit, and the best model does not sit at the edge of
// the search box but where the data begin to care.
TEST(ExploreRanges, LeavesOpenWhatTheDataDoNotLimit) {
    const EarthLayers truth{{100, 20, 5000}, {3, 10}};
    std::vector<Electrodes> spreads = filter_step_spacings();
    spreads.resize(12);  // to about 60, where the curve has only begun to rise
    const SoundingData data = synthetic(truth, 8, spreads);
    const Fit fit = fit_layers(data, 3);
    double most = 0.0;
    for (const double v : data.rhoa) most = std::max(most, v);
    // The box ends at 100 times the greatest reading; the data push toward
    // it here, but the models within 1 % of the best reach further in.
    EXPECT_LT(fit.earth.resistivity[2], 0.95 * 100 * most);
    const Ranges r = explore_ranges(data, fit);
    EXPECT_TRUE(r.layers[2].rho.open_hi);
    EXPECT_FALSE(r.layers[2].rho.open_lo);
    EXPECT_FALSE(r.layers[0].rho.open_lo || r.layers[0].rho.open_hi);
    EXPECT_LT(r.layers[2].rho.lo, fit.earth.resistivity[2]);
    bool deep_open = false;
    for (const EnvelopePoint& e : r.envelope) deep_open = deep_open || e.open_hi;
    EXPECT_TRUE(deep_open);
}

TEST(ExploreRanges, RepeatsWithItsSeed) {
    const SoundingData data = synthetic(kTruths[1], 5);
    const Fit fit = fit_layers(data, 3);
    RangeOptions options;
    options.models = 100;
    const Ranges a = explore_ranges(data, fit, {}, options);
    const Ranges b = explore_ranges(data, fit, {}, options);
    ASSERT_EQ(a.layers.size(), b.layers.size());
    for (std::size_t l = 0; l < a.layers.size(); ++l) {
        EXPECT_EQ(a.layers[l].rho.lo, b.layers[l].rho.lo);
        EXPECT_EQ(a.layers[l].rho.hi, b.layers[l].rho.hi);
    }
    // The envelope holds the best model's staircase.
    const std::vector<double> d = bottom_depths(fit.earth);
    for (const EnvelopePoint& e : a.envelope) {
        std::size_t layer = 0;
        while (layer + 1 < d.size() && e.depth >= d[layer]) ++layer;
        EXPECT_LE(e.lo, fit.earth.resistivity[layer]);
        EXPECT_GE(e.hi, fit.earth.resistivity[layer]);
    }
}

}  // namespace
}  // namespace vc

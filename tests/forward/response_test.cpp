#include "forward/response.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "exact_response.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::forward;
namespace {

// The bound that the response holds for the field's models and spreads.
constexpr double kBound = 1e-6;

double relative_error(double got, long double exact) {
    return static_cast<double>(std::fabs((got - exact) / exact));
}

// The three geometries at one AB/2 (Wenner's a chosen so that L is the same).
std::vector<Electrodes> geometries(double L) {
    return {{L, 0.0}, {L, L / 25.0}, {L, L / 100.0}, wenner_electrodes(L / 1.5)};
}

TEST(ApparentResistivity, HomogeneousEarthGivesItsResistivityInEveryForm) {
    for (const EarthLayers& earth :
         {EarthLayers{{123.0}, {}}, EarthLayers{{50.0, 50.0, 50.0}, {2.0, 7.0}}}) {
        std::vector<Electrodes> spreads;
        for (double L : {0.01, 1.0, 3.7, 1e3, 1e6})
            for (Electrodes s : geometries(L)) spreads.push_back(s);
        for (double rhoa : apparent_resistivity(earth, spreads))
            EXPECT_NEAR(rhoa, earth.resistivity[0], 1e-12 * earth.resistivity[0]);
    }
}

TEST(ApparentResistivity, SpreadsAndLayersItCannotTakeAreNamed) {
    const EarthLayers good{{100, 10}, {2}};
    const struct {
        EarthLayers earth;
        Electrodes spread;
        const char* message;
    } cases[] = {
        {good, {0, 0}, "AB/2 0 is not above 0"},
        {good, {1e308, 0}, "AB/2 1e+308 is outside 1e-100 to 1e100"},
        {good, {1, -0.5}, "MN/2 -0.5 is below 0"},
        {good, {1, 1}, "MN/2 1 is not below AB/2 1"},
        {good,
         {1, 0.99995},
         "MN/2 0.99995 is above 0.9999 of AB/2 1, where the response is not "
         "within 1e-6"},
        {{{100, -10}, {2}}, {1, 0}, "the resistivity of layer 2 is not above 0"},
        {{{100, 10, 5}, {2, 0}}, {1, 0}, "the thickness of layer 2 is not above 0"},
        {{{100, 10}, {}}, {1, 0}, "the model needs one thickness fewer than resistivities"},
    };
    for (const auto& c : cases) {
        try {
            apparent_resistivity(c.earth, std::span(&c.spread, 1));
            ADD_FAILURE() << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// Two layers against their closed image series, from a descending contrast
// of 300 to an ascending one, at spacings from a tenth of the depth to 300
// times it, in every geometry.
TEST(ApparentResistivity, TwoLayersFollowTheImageSeries) {
    struct Case {
        double rho1, rho2, h;
    };
    const Case cases[] = {{300, 1, 1.0},  {1, 300, 1.0}, {100, 10, 2.5},
                          {10, 100, 0.3}, {1e4, 40, 10}, {5, 1500, 7}};
    double worst = 0;
    for (const Case& c : cases) {
        const EarthLayers earth{{c.rho1, c.rho2}, {c.h}};
        std::vector<Electrodes> spreads;
        for (double L = 0.1 * c.h; L <= 300 * c.h; L *= 1.3)
            for (Electrodes s : geometries(L)) spreads.push_back(s);
        const std::vector<double> got = apparent_resistivity(earth, spreads);
        for (std::size_t i = 0; i < spreads.size(); ++i) {
            const long double exact = exact::two_layer(c.rho1, c.rho2, c.h, spreads[i]);
            const double err = relative_error(got[i], exact);
            worst = std::max(worst, err);
            EXPECT_LT(err, kBound) << c.rho1 << " over " << c.rho2 << " at " << c.h << ": AB/2 "
                                   << spreads[i].ab2 << " MN/2 " << spreads[i].mn2 << " gives "
                                   << got[i] << ", exactly " << double(exact);
        }
    }
    std::printf("two layers: worst relative error %.3g\n", worst);
}

// The slow quadrature is itself exact: it follows the image series of two layers.
TEST(ExactResponse, TheQuadratureFollowsTheImageSeries) {
    const EarthLayers earth{{20, 2000}, {3}};
    for (Electrodes s :
         {Electrodes{0.5, 0}, Electrodes{30, 0}, Electrodes{30, 2}, wenner_electrodes(7)}) {
        const long double series = exact::two_layer(20, 2000, 3, s);
        EXPECT_LT(std::fabs(exact::response(earth, s) / series - 1), 1e-12L)
            << s.ab2 << " " << s.mn2;
    }
}

// The ray into the complex plane is exact too: it follows the image series of
// two layers near and far out, and the quadrature between zeros where both go.
TEST(ExactResponse, TheRayFollowsTheImageSeriesAndTheQuadrature) {
    for (double L : {0.5, 30.0, 1e3, 1e7, 1e11}) {
        for (Electrodes s : {Electrodes{L, 0}, Electrodes{L, 0.1 * L}, Electrodes{L, 0.999 * L}}) {
            const long double series = exact::two_layer(20, 2000, 3, s);
            EXPECT_LT(std::fabs(exact::response_far(EarthLayers{{20, 2000}, {3}}, s) / series - 1),
                      1e-13L)
                << s.ab2 << " " << s.mn2;
        }
    }
    const EarthLayers earth{{100, 10, 300, 20}, {2, 5, 20}};
    for (Electrodes s : {Electrodes{0.3, 0}, Electrodes{30, 0}, Electrodes{300, 299.7}}) {
        EXPECT_LT(std::fabs(exact::response_far(earth, s) / exact::response(earth, s) - 1), 1e-13L)
            << s.ab2 << " " << s.mn2;
    }
}

// Contrasts up to 1e12, out to 1e13 times the first depth, against the ray:
// each response is within the bound or refused as not within it, and none
// of contrast 1e4 or less is refused. (Far out the filter's last abscissa
// once cut a kernel still large there, and 1 - exp(-x) of tiny x lost its
// digits: 1, 1e12, 1 at 2e12 gave 0.56, the exact value being 1.)
TEST(ApparentResistivity, HighContrastsFarOutAreWithinTheBoundOrRefused) {
    struct Family {
        const char* name;
        EarthLayers (*of)(double);
    };
    const Family families[] = {
        {"1, C, 1",
         [](double c) {
             return EarthLayers{{1, c, 1}, {1, 9}};
         }},
        {"C, 1, C",
         [](double c) {
             return EarthLayers{{c, 1, c}, {1, 9}};
         }},
        {"1, C",
         [](double c) {
             return EarthLayers{{1, c}, {1}};
         }},
        {"C, 1",
         [](double c) {
             return EarthLayers{{c, 1}, {1}};
         }},
        {"10, C, 1, sqrt C",
         [](double c) {
             return EarthLayers{{10, c, 1, std::sqrt(c)}, {1, 5, 20}};
         }},
    };
    int answered = 0, refused = 0;
    double worst = 0;
    for (const Family& f : families) {
        for (double contrast : {1e2, 1e4, 1e8, 1e12}) {
            const EarthLayers earth = f.of(contrast);
            for (double L : {1.0, 30.0, 1e3, 1e5, 1e7, 1e9, 2e12}) {
                for (Electrodes s : {Electrodes{L, 0}, Electrodes{L, 0.3 * L}}) {
                    double got = 0;
                    try {
                        got = apparent_resistivity(earth, std::span(&s, 1))[0];
                    } catch (const std::invalid_argument& e) {
                        EXPECT_NE(std::string(e.what()).find("is not within 1e-6"),
                                  std::string::npos)
                            << e.what();
                        EXPECT_GT(contrast, 1e4) << f.name << " at AB/2 " << L << ": " << e.what();
                        ++refused;
                        continue;
                    }
                    const long double exact = exact::response_far(earth, s);
                    const double err = relative_error(got, exact);
                    worst = std::max(worst, err);
                    ++answered;
                    EXPECT_LT(err, kBound)
                        << f.name << " of contrast " << contrast << ": AB/2 " << L << " MN/2 "
                        << s.mn2 << " gives " << got << ", exactly " << double(exact);
                }
            }
        }
    }
    std::printf("high contrasts: %d answered, worst relative error %.3g; %d refused\n", answered,
                worst, refused);
}

// Finite MN/2 up to its limit, 0.9999 of AB/2, against the potentials'
// difference in long double on the ray (the ideal curve's integral over [L - b, L + b]
// by Gauss-Legendre in r once lost 1.5e-4 at 0.9998).
TEST(ApparentResistivity, FiniteMN2NearAB2FollowsThePotentials) {
    const EarthLayers models[] = {
        {{100, 10, 300, 20}, {2, 5, 20}}, {{20, 2000}, {3}}, {{300, 1}, {1}}};
    double worst = 0;
    for (const EarthLayers& earth : models) {
        for (double L : {0.3, 3.0, 30.0, 300.0, 3e4}) {
            std::vector<Electrodes> spreads;
            for (double share : {0.5, 0.9, 0.94, 0.99, 0.999, 0.9998, 0.9999})
                spreads.push_back({L, share * L});
            const std::vector<double> got = apparent_resistivity(earth, spreads);
            for (std::size_t i = 0; i < spreads.size(); ++i) {
                const long double exact = exact::response_far(earth, spreads[i]);
                const double err = relative_error(got[i], exact);
                worst = std::max(worst, err);
                EXPECT_LT(err, kBound) << "AB/2 " << L << " MN/2 " << spreads[i].mn2 << " gives "
                                       << got[i] << ", exactly " << double(exact);
            }
        }
    }
    std::printf("MN/2 near AB/2: worst relative error %.3g\n", worst);
}

// A random model of the field: n layers, resistivities 1 to 10^4 with
// neighbouring contrasts up to 300, thicknesses from 1 growing downwards so
// that the last boundary lies at about `span` (the quadrature's cost grows
// with the last spacing over the first thickness).
EarthLayers random_model(std::mt19937_64& rng, int n, double span) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    EarthLayers e;
    const double growth = std::pow(span / (n - 1), 2.0 / (n - 1));
    double rho = std::exp(u(rng) * std::log(1e4));
    for (int i = 0; i < n; ++i) {
        e.resistivity.push_back(rho);
        do {
            rho = e.resistivity.back() * std::exp((2 * u(rng) - 1) * std::log(300.0));
        } while (rho < 1 || rho > 1e4);
        if (i + 1 < n)
            e.thickness.push_back(std::pow(growth, i) * std::exp((2 * u(rng) - 1) * 0.7));
    }
    return e;
}

// Many layers against the slow quadrature, at spacings from a tenth of the
// first depth to 30 times the last boundary, in every geometry.
TEST(ApparentResistivity, ManyLayersFollowTheQuadrature) {
    struct Case {
        unsigned seed;
        int layers;
        double span;
    };
    const Case cases[] = {{1, 3, 5},   {2, 4, 30},  {3, 6, 10}, {4, 10, 40},
                          {5, 17, 20}, {6, 25, 30}, {7, 40, 40}};
    double worst = 0;
    for (const Case& c : cases) {
        std::mt19937_64 rng(c.seed);
        const EarthLayers earth = random_model(rng, c.layers, c.span);
        double bottom = 0;
        for (double h : earth.thickness) bottom += h;
        std::vector<Electrodes> spreads;
        for (double L : {0.1 * earth.thickness[0], 0.5 * bottom, 30 * bottom})
            for (Electrodes s :
                 {Electrodes{L, 0.0}, Electrodes{L, L / 25}, wenner_electrodes(L / 1.5)})
                spreads.push_back(s);
        spreads.push_back({2 * bottom, 0.02 * bottom});
        const std::vector<double> got = apparent_resistivity(earth, spreads);
        for (std::size_t i = 0; i < spreads.size(); ++i) {
            const long double exact = exact::response(earth, spreads[i]);
            // Alone, a spread takes a filter of its own, not the grid's interpolant.
            const double alone = apparent_resistivity(earth, std::span(&spreads[i], 1))[0];
            const double err =
                std::max(relative_error(got[i], exact), relative_error(alone, exact));
            worst = std::max(worst, err);
            EXPECT_LT(err, kBound)
                << c.layers << " layers, seed " << c.seed << ": AB/2 " << spreads[i].ab2 << " MN/2 "
                << spreads[i].mn2 << " gives " << got[i] << ", exactly " << double(exact);
        }
    }
    std::printf("many layers: worst relative error %.3g\n", worst);
}

}  // namespace
}  // namespace vc

#include "forward/response.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "exact_response.hpp"

namespace vc {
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

}  // namespace
}  // namespace vc

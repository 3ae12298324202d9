#include "section/line_trace.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vc {

using namespace vc::section;
namespace {

// Four rows in a CRS, two of them at one position.
LineTrace projected() {
    LineTrace t;
    t.crs = "EPSG:32633";
    t.position = {0, 10, 10, 30};
    t.x = {500000, 500100, 500150, 500350};
    t.y = {4000000, 4000000, 4000050, 4000250};
    return t;
}

// No geodesic is wanted of a trace in a CRS.
void no_geodesic(double, double, double, double, double, double&, double&) {
    throw std::logic_error("a geodesic asked of a trace in a CRS");
}

struct PointCase {
    long double position;
    double x, y;
};

// gtest names a case by this, not by its bytes (padding included).
void PrintTo(const PointCase& c, std::ostream* os) {
    *os << "at " << static_cast<double>(c.position);
}

class ProjectedPointAt : public ::testing::TestWithParam<PointCase> {};

TEST_P(ProjectedPointAt, IsTheRowsOrStraightBetweenThem) {
    const PointCase& c = GetParam();
    double x = -1, y = -1;
    projected().point_at(c.position, x, y, no_geodesic);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectedPointAt,
    ::testing::Values(PointCase{0, 500000, 4000000},  // a row's own point
                      PointCase{30, 500350, 4000250},
                      PointCase{10, 500100, 4000000},  // of two rows at 10, the first
                      PointCase{-5, 500000, 4000000},  // held at the ends
                      PointCase{31, 500350, 4000250},
                      PointCase{2.5L, 500025, 4000000},  // a quarter of the first step
                      PointCase{20, 500250, 4000150},    // from the second row at 10
                      // A third of the first step: the long double's
                      // arithmetic, rounded once to double.
                      PointCase{10.0L / 3, static_cast<double>(500000 + 100.0L / 3), 4000000}));

TEST(LineTracePointAt, AsksTheGeodesicBetweenTwoRowsOfLonLat) {
    LineTrace t;  // across the antimeridian
    t.position = {0, 1000, 4000};
    t.x = {179.5, 179.9, -179.8};
    t.y = {-16.5, -16.6, -16.7};
    std::vector<std::vector<double>> asked;
    const GeodesicPoint geodesic = [&](double lon1, double lat1, double lon2, double lat2, double f,
                                       double& lon, double& lat) {
        asked.push_back({lon1, lat1, lon2, lat2, f});
        lon = 42, lat = -7;
    };
    double x = 0, y = 0;
    t.point_at(1000, x, y, geodesic);  // a row: no geodesic
    EXPECT_EQ(x, 179.9);
    EXPECT_EQ(y, -16.6);
    t.point_at(5000, x, y, geodesic);  // outside: held at the end
    EXPECT_EQ(x, -179.8);
    EXPECT_EQ(y, -16.7);
    EXPECT_TRUE(asked.empty());

    t.point_at(1750, x, y, geodesic);
    EXPECT_EQ(x, 42);
    EXPECT_EQ(y, -7);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::vector<double>{179.9, -16.6, -179.8, -16.7, 0.25}));
}

TEST(LineTracePointAt, PassesOnTheGeodesicsFailure) {
    LineTrace t;
    t.position = {0, 10};
    t.x = {10, 11};
    t.y = {50, 50};
    double x = 0, y = 0;
    EXPECT_THROW(t.point_at(5, x, y,
                            [](double, double, double, double, double, double&, double&) {
                                throw std::runtime_error("no geodesic");
                            }),
                 std::runtime_error);
}

}  // namespace
}  // namespace vc

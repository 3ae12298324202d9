#include "section/pseudo_section.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vc {

using namespace vc::core;
using namespace vc::section;
namespace {

// Readings as AB/2 and rho_a; the function takes the logarithm of rho_a.
struct Reading {
    double ab2;
    double rhoa;
};

std::vector<ApparentReading> points_of(const std::vector<Reading>& readings) {
    std::vector<ApparentReading> points;
    for (const Reading& r : readings) points.push_back({r.ab2, std::log(r.rhoa)});
    return points;
}

struct StationCase {
    const char* what;
    std::vector<Reading> readings;
    std::vector<float> depth;  // the station's AB/2
    std::vector<float> resistivity;
};

// gtest names a case by this, not by its bytes (padding included).
void PrintTo(const StationCase& c, std::ostream* os) {
    *os << c.what;
}

class ApparentStationOf : public ::testing::TestWithParam<StationCase> {};

TEST_P(ApparentStationOf, GivesOnePointToEachSpacingInOrder) {
    const StationCase& c = GetParam();
    const std::optional<Station> st = apparent_station_of(points_of(c.readings), "VES 7", 120.5f);
    ASSERT_TRUE(st.has_value());
    EXPECT_EQ(st->name, "VES 7");
    EXPECT_EQ(st->position, 120.5f);
    EXPECT_EQ(st->elevation, 0.0f);
    EXPECT_EQ(st->depth, c.depth);
    EXPECT_EQ(st->resistivity, c.resistivity);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApparentStationOf,
    ::testing::Values(
        StationCase{"in order", {{1.5, 30}, {3, 45}, {6, 80}}, {1.5f, 3, 6}, {30, 45, 80}},
        StationCase{"out of order", {{6, 80}, {1.5, 30}, {3, 45}}, {1.5f, 3, 6}, {30, 45, 80}},
        // The crew changed MN/2 at AB/2 10 and 20: one point each, the
        // geometric mean of its readings (exact here in float).
        StationCase{"repeated AB/2",
                    {{5, 12}, {10, 2}, {10, 8}, {20, 10}, {20, 1000}, {40, 7}},
                    {5, 10, 20, 40},
                    {12, 4, 100, 7}},
        StationCase{"repeats apart in the input",
                    {{20, 1}, {10, 50}, {20, 10000}, {20, 100}},
                    {10, 20},
                    {50, 100}},
        // Two AB/2 apart as doubles but one float: the first is kept.
        StationCase{"one float", {{2, 10}, {2.0000000001, 90}, {4, 20}}, {2, 4}, {10, 20}},
        // The station holds the floats nearest the readings.
        StationCase{"as floats", {{0.1, 3.3}, {0.3, 0.25}}, {0.1f, 0.3f}, {3.3f, 0.25f}}),
    [](const ::testing::TestParamInfo<StationCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ' || ch == '/') ch = '_';
        return name;
    });

struct NoneCase {
    const char* what;
    std::vector<Reading> readings;
};

// gtest names a case by this, not by its bytes (padding included).
void PrintTo(const NoneCase& c, std::ostream* os) {
    *os << c.what;
}

class ApparentStationOfNone : public ::testing::TestWithParam<NoneCase> {};

TEST_P(ApparentStationOfNone, IsNothingUnderTwoSpacings) {
    EXPECT_FALSE(apparent_station_of(points_of(GetParam().readings), "S", 0).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApparentStationOfNone,
    ::testing::Values(NoneCase{"no readings", {}}, NoneCase{"one reading", {{10, 40}}},
                      NoneCase{"one spacing twice", {{10, 40}, {10, 90}}},
                      NoneCase{"two doubles one float", {{3, 40}, {3.00000000001, 90}}}),
    [](const ::testing::TestParamInfo<NoneCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

}  // namespace
}  // namespace vc

#include "io/section_exports.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace vc {

using namespace vc::core;
using namespace vc::section;
using namespace vc::io;

void PrintTo(const MapPoint& p, std::ostream* os) {
    *os << "(" << p.lon << ", " << p.lat << ", " << p.z << ")";
}

namespace {

using Line = std::vector<MapPoint>;

struct Cut {
    const char* what;
    Line line;
    std::vector<Line> parts;
};

// gtest names a case by this, not by its bytes (padding included).
void PrintTo(const Cut& c, std::ostream* os) {
    *os << c.what;
}

class Antimeridian : public ::testing::TestWithParam<Cut> {};

// RFC 7946 3.1.9: a line across +-180 becomes parts on either side of it
// that meet there; the cut's latitude and z linear in longitude.
TEST_P(Antimeridian, CutsWhatCrossesAndKeepsThePoints) {
    EXPECT_EQ(cut_at_antimeridian(GetParam().line), GetParam().parts) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Antimeridian,
    ::testing::Values(
        Cut{"nothing crosses",
            {{10, 0, 1}, {11, 1, 2}, {12, 3, 4}},
            {{{10, 0, 1}, {11, 1, 2}, {12, 3, 4}}}},
        Cut{"across the prime meridian", {{-1, 0, 0}, {1, 0, 0}}, {{{-1, 0, 0}, {1, 0, 0}}}},
        Cut{"eastward",
            {{179, 0, 0}, {-179, 2, 10}},
            {{{179, 0, 0}, {180, 1, 5}}, {{-180, 1, 5}, {-179, 2, 10}}}},
        Cut{"westward",
            {{-179, 0, 0}, {179, 2, 10}},
            {{{-179, 0, 0}, {-180, 1, 5}}, {{180, 1, 5}, {179, 2, 10}}}},
        Cut{"a quarter of the way",
            {{179.5, 0, 0}, {-178.5, 4, 8}},
            {{{179.5, 0, 0}, {180, 1, 2}}, {{-180, 1, 2}, {-178.5, 4, 8}}}},
        Cut{"at a point on +180",
            {{179, 0, 0}, {180, 1, 0}, {-179, 2, 0}},
            {{{179, 0, 0}, {180, 1, 0}}, {{-180, 1, 0}, {-179, 2, 0}}}},
        Cut{"at a point on -180",
            {{179, 0, 0}, {-180, 1, 0}, {-179, 2, 0}},
            {{{179, 0, 0}, {180, 1, 0}}, {{-180, 1, 0}, {-179, 2, 0}}}},
        Cut{"touching and going back",
            {{179, 0, 0}, {180, 1, 0}, {179, 2, 0}},
            {{{179, 0, 0}, {180, 1, 0}, {179, 2, 0}}}},
        Cut{"across and back",
            {{179, 0, 0}, {-179, 0, 0}, {179, 0, 0}},
            {{{179, 0, 0}, {180, 0, 0}},
             {{-180, 0, 0}, {-179, 0, 0}, {-180, 0, 0}},
             {{180, 0, 0}, {179, 0, 0}}}},
        Cut{"one point", {{180, 5, 1}}, {{{180, 5, 1}}}}, Cut{"no points", {}, {}}));

// Two stations 100 m apart, the second 10 m higher, each a profile of two
// points from 10 to 100 ohm-m, and the one level 30 between them: its line
// lies 9 m deep (log10 30 is 0.477 of the way from 1 to 2, and so is
// log10 9 from 0 to 2), at the stations and between them.
class TwoStations : public ::testing::Test {
  protected:
    TwoStations() {
        levels.count = 1;
        levels.value[1] = 30.0f;
        lines = contour_section(grid, levels);
        trace.crs = "EPSG:4326";
        trace.position = {0, 100};
        trace.x = trace.lon = {15, 15.001};
        trace.y = trace.lat = {36, 36.002};
    }
    std::vector<Station> stations = {{"A", 0.0f, 10.0f, {1.0f, 100.0f}, {10.0f, 100.0f}},
                                     {"B", 100.0f, 20.0f, {1.0f, 100.0f}, {10.0f, 100.0f}}};
    SectionGrid grid = build_section_grid(stations, {2, 0.5L});
    ContourLevels levels;
    std::vector<SectionLine> lines;
    LineTrace trace;
    // The CRS is WGS 84 itself; a point between rows is straight in it.
    MapServices identity{nullptr, [](std::vector<double>&, std::vector<double>&) {}};
};

TEST_F(TwoStations, ContoursCsvWithAndWithoutTheDepthsOfInvestigation) {
    EXPECT_EQ(contours_csv(stations, lines, levels),
              "level,piece,vertex,position,elevation,depth\r\n"
              "30,1,1,0,1.000001,8.999999\r\n"
              "30,1,2,50,6.0000008612397355,8.999999138760264\r\n"
              "30,1,3,100,11.000001,8.999999\r\n");
    // 5 m at A and 20 m at B: 12.5 m between them.
    EXPECT_EQ(contours_csv(stations, lines, levels, {{0, 5}, {100, 20}}),
              "level,piece,vertex,position,elevation,depth,resolved\r\n"
              "30,1,1,0,1.000001,8.999999,false\r\n"
              "30,1,2,50,6.0000008612397355,8.999999138760264,true\r\n"
              "30,1,3,100,11.000001,8.999999,true\r\n");
    // A station without one leaves its vertices open.
    EXPECT_EQ(contours_csv(stations, lines, levels, {{100, 20}}),
              "level,piece,vertex,position,elevation,depth,resolved\r\n"
              "30,1,1,0,1.000001,8.999999,\r\n"
              "30,1,2,50,6.0000008612397355,8.999999138760264,\r\n"
              "30,1,3,100,11.000001,8.999999,\r\n");
}

// Three columns at 0, 50 and 100, two rows: only A's deepest point (100 m
// below 10 m, log10 100 ohm-m = 2) and, on the log axis, B's shallowest
// (1 m below its ground at 20 m, log10 10 = 1) are under the ground and
// above the deepest points.
TEST_F(TwoStations, SurferGridOnBothAxes) {
    EXPECT_EQ(surfer_grid(stations, grid, true, {3, 2}),
              "DSAA\n3 2\n0 100\n-90 20\n2 2\n"
              "2 1.70141e38 1.70141e38\n"
              "1.70141e38 1.70141e38 1.70141e38\n");
    EXPECT_EQ(surfer_grid(stations, grid, false, {3, 2}),
              "DSAA\n3 2\n0 100\n-2.041392685158225 -0\n1 2\n"
              "2 1.70141e38 1.70141e38\n"
              "1.70141e38 1.70141e38 1\n");
}

TEST_F(TwoStations, GeoJsonOfTheContoursAndOfTheMap) {
    EXPECT_EQ(contours_geojson(stations, lines, levels, trace, identity),
              "{\"features\":[{\"geometry\":{\"coordinates\":[[15.0,36.0,1.000001],"
              "[15.000499999999999,36.001000000000005,6.0000008612397355],"
              "[15.001,36.002,11.000001]],\"type\":\"LineString\"},"
              "\"properties\":{\"value\":30.0},\"type\":\"Feature\"}],"
              "\"type\":\"FeatureCollection\"}\n");
    EXPECT_EQ(map_geojson({{"A", 0, 10, 0.5}, {"B", 100, 20, {}}}, trace, identity, "L1"),
              "{\"features\":[{\"geometry\":{\"coordinates\":[15.0,36.0],\"type\":\"Point\"},"
              "\"properties\":{\"elevation\":10.0,\"misfit\":0.5,\"name\":\"A\","
              "\"position\":0.0},\"type\":\"Feature\"},"
              "{\"geometry\":{\"coordinates\":[15.001,36.002],\"type\":\"Point\"},"
              "\"properties\":{\"elevation\":20.0,\"name\":\"B\",\"position\":100.0},"
              "\"type\":\"Feature\"},"
              "{\"geometry\":{\"coordinates\":[[15.0,36.0],[15.001,36.002]],"
              "\"type\":\"LineString\"},\"properties\":{\"name\":\"L1\"},\"type\":\"Feature\"}],"
              "\"type\":\"FeatureCollection\"}\n");
}

}  // namespace
}  // namespace vc

#include "io/section_exports.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace vc {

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

}  // namespace
}  // namespace vc

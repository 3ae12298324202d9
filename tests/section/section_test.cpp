#include "section/section.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/numeric.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::section;
namespace {

struct Sounded {
    Station station;
    std::vector<Pick> picks;
};

Sounded sounding(float position, const std::vector<float>& depths, const std::vector<float>& res,
                 float elevation = 0) {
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
    build_profile(m, profile);
    pick_contours(profile, levels, list);
    Sounded s{station_of(profile, "S", position, elevation), {}};
    for (int p = 1; p <= list.count; ++p) s.picks.push_back(list.pick(p));
    return s;
}

// Every pick of every station is a vertex of a line of its level, on the
// station's column, at the pick's depth bit for bit.
void expect_picks_on_lines(const std::vector<Sounded>& line) {
    std::vector<Station> stations;
    for (const Sounded& s : line) stations.push_back(s.station);
    ContourLevels levels;
    load_contour_levels(levels);
    const std::vector<SectionLine> lines = contour_section(build_section_grid(stations), levels);
    std::size_t picks = 0;
    for (const Sounded& s : line) {
        for (const Pick& pick : s.picks) {
            ++picks;
            bool found = false;
            for (const SectionLine& l : lines) {
                if (l.value != pick.value) continue;
                for (const SectionPoint& p : l.points) {
                    found = found || (p.position == s.station.position && p.depth == pick.depth);
                }
            }
            EXPECT_TRUE(found) << "the pick of " << pick.value << " at " << pick.depth
                               << " at position " << s.station.position;
        }
    }
    EXPECT_GT(picks, 0u);
}

TEST(Section, EveryPickOfEveryStationIsAVertexOfItsLevelsLine) {
    expect_picks_on_lines({
        // Levels 10 and 100 at profile points, 1000 at the last one.
        sounding(0, {2, 10, 50}, {100, 10, 1000}),
        sounding(10, {5, 20, 100}, {10, 100, 10}),
        // 700 picked twice, at the turn of the profile.
        sounding(25, {1, 4, 10}, {10000, 500, 20000}),
        sounding(40, {1.2f, 6, 20, 55, 165}, {180, 18, 260, 35, 2800}),
    });
}

TEST(Section, PicksAtAProfilePointThatOnlyTouchesTheLevel) {
    // Station 0 comes down to 15 exactly and turns back; station 1 comes up
    // to 45 exactly and turns back. Their neighbours stay away from those
    // levels, so the level is reached at that node alone.
    expect_picks_on_lines({
        sounding(0, {2, 10, 50}, {100, 15, 100}),
        sounding(1, {2, 10, 50}, {10, 45, 10}),
        sounding(2, {3, 12, 60}, {100, 30, 100}),
    });
}

TEST(Section, EveryPickIsAVertexOnLinesOfManyStationsWithTheirOwnDepths) {
    // Forty stations of three to eight layers, depths and resistivities drawn
    // from a fixed sequence, so that rows of one station fall anywhere
    // between another's.
    std::uint32_t seed = 12345;
    auto next = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    std::vector<Sounded> line;
    for (int s = 0; s < 40; ++s) {
        const int layers = 3 + static_cast<int>(next(0, 6));
        std::vector<float> depths, res;
        float d = next(0.5f, 3);
        for (int i = 0; i < layers; ++i) {
            depths.push_back(d);
            d *= next(1.3f, 4);
            res.push_back(std::pow(10.0f, next(0, 3.5f)));
        }
        line.push_back(sounding(static_cast<float>(s * 7 + (s % 3)), depths, res));
    }
    expect_picks_on_lines(line);
}

TEST(Section, ALineCrossingEveryStationIsOneLineThroughEveryPick) {
    // 10 ohm-m over 1000 ohm-m, the interface deeper from station to station:
    // level 100 crosses each column once, and the pieces of the panels join.
    std::vector<Sounded> line;
    for (int s = 0; s < 6; ++s) {
        line.push_back(
            sounding(static_cast<float>(10 * s), {2.0f + s, 10.0f + 3 * s, 80}, {10, 1000, 1000}));
    }
    std::vector<Station> stations;
    for (const Sounded& s : line) stations.push_back(s.station);
    ContourLevels levels;
    load_contour_levels(levels);
    std::vector<SectionLine> of_100;
    for (SectionLine& l : contour_section(build_section_grid(stations), levels)) {
        if (l.value == 100) of_100.push_back(std::move(l));
    }
    ASSERT_EQ(of_100.size(), 1u);
    const std::vector<SectionPoint>& pts = of_100[0].points;
    EXPECT_EQ(std::min(pts.front().position, pts.back().position), 0.0L);
    EXPECT_EQ(std::max(pts.front().position, pts.back().position), 50.0L);
    for (const Sounded& s : line) {
        for (const Pick& pick : s.picks) {
            if (pick.value != 100) continue;
            EXPECT_EQ(std::count_if(pts.begin(), pts.end(),
                                    [&](const SectionPoint& p) {
                                        return p.position == s.station.position &&
                                               p.depth == pick.depth;
                                    }),
                      1);
        }
    }
}

TEST(Section, ALineAlongAStationsColumnComesOutOnce) {
    // The middle station is 100 ohm-m all the way down, its neighbours less:
    // level 100 lies along its column, which both its panels share.
    const std::vector<Station> stations = {sounding(0, {2, 10, 50}, {10, 20, 30}).station,
                                           sounding(5, {3, 12, 40}, {100, 100, 100}).station,
                                           sounding(9, {1, 8, 60}, {30, 20, 10}).station};
    ContourLevels levels;
    load_contour_levels(levels);
    std::vector<SectionLine> of_100;
    for (SectionLine& l : contour_section(build_section_grid(stations), levels)) {
        if (l.value == 100) of_100.push_back(std::move(l));
    }
    ASSERT_EQ(of_100.size(), 1u);
    for (const SectionPoint& p : of_100[0].points) EXPECT_EQ(p.position, 5.0L);
}

TEST(Section, AStretchAlongAStationsColumnIsDrawnOnceWhereTheLineGoesOnIntoBothPanels) {
    // The middle station's profile starts at 100 ohm-m below the others'
    // first depth: held above its first point, level 100 runs down its column
    // from the top, then leaves it into both panels.
    const std::vector<Station> stations = {sounding(0, {1, 10, 50}, {10, 20, 300}).station,
                                           sounding(5, {4, 12, 40}, {100, 300, 1000}).station,
                                           sounding(9, {1, 8, 60}, {30, 20, 500}).station};
    ContourLevels levels;
    load_contour_levels(levels);
    const SectionGrid grid = build_section_grid(stations);
    // Every stretch of a level-100 line along the middle column, as depths,
    // and the lines that touch the column.
    std::vector<std::pair<long double, long double>> along;
    int touching = 0;
    for (const SectionLine& l : contour_section(grid, levels)) {
        if (l.value != 100) continue;
        for (std::size_t i = 0; i + 1 < l.points.size(); ++i) {
            const SectionPoint &a = l.points[i], &b = l.points[i + 1];
            if (a.position == 5 && b.position == 5) along.push_back(std::minmax(a.depth, b.depth));
        }
        touching += std::any_of(l.points.begin(), l.points.end(),
                                [](const SectionPoint& p) { return p.position == 5; });
    }
    ASSERT_FALSE(along.empty());
    std::sort(along.begin(), along.end());
    EXPECT_EQ(along.front().first, grid.shallowest);            // from the section's top
    EXPECT_EQ(along.back().second, stations[1].depth.front());  // to the station's first point
    for (std::size_t i = 1; i < along.size(); ++i) {
        EXPECT_EQ(along[i - 1].second, along[i].first) << "a stretch drawn twice, or a gap";
    }
    EXPECT_EQ(touching, 2);  // one on into each panel
}

TEST(Section, EachPanelsRowsHoldItsTwoStationsDepthsAndItsStationColumnsTheirOwnValues) {
    const std::vector<Station> stations = {sounding(0, {2, 10, 50}, {100, 10, 1000}).station,
                                           sounding(5, {3, 12, 40}, {7, 70, 7}).station,
                                           sounding(9, {30, 60, 900}, {5, 50, 500}).station};
    const SectionGrid grid = build_section_grid(stations, {4, 0.1L});
    ASSERT_EQ(grid.panels.size(), 2u);
    EXPECT_EQ(grid.shallowest, stations[0].depth.front());
    EXPECT_EQ(grid.deepest, stations[2].depth.back());
    for (const SectionPanel& panel : grid.panels) {
        const RectGrid& f = panel.field;
        ASSERT_EQ(f.x.size(), 5u);  // the two stations and three columns between
        EXPECT_EQ(f.x.front(), stations[panel.left].position);
        EXPECT_EQ(f.x.back(), stations[panel.left + 1].position);
        // Every panel runs from the section's shallowest depth to its deepest.
        EXPECT_EQ(panel.depth(0), grid.shallowest);
        EXPECT_EQ(panel.depth(f.y.size() - 1), grid.deepest);
        for (std::size_t c : {std::size_t{0}, f.x.size() - 1}) {
            const Station& s = stations[panel.left + (c == 0 ? 0 : 1)];
            for (std::size_t j = 0; j < s.depth.size(); ++j) {
                const auto row =
                    std::find(panel.station_depth.begin(), panel.station_depth.end(), s.depth[j]) -
                    panel.station_depth.begin();
                ASSERT_LT(static_cast<std::size_t>(row), f.y.size()) << s.depth[j];
                EXPECT_EQ(f.y[row], log10_of(s.depth[j]));
                EXPECT_EQ(panel.depth(row), s.depth[j]);
                EXPECT_EQ(f.at(row, c), log10_of(s.resistivity[j]));
            }
        }
        // Nothing but its own two stations' depths, the ends and fill rows.
        for (std::size_t r = 0; r < f.y.size(); ++r) {
            const float d = panel.station_depth[r];
            if (d == 0.0f || d == grid.shallowest || d == grid.deepest) continue;
            const auto has = [&](const Station& s) {
                return std::find(s.depth.begin(), s.depth.end(), d) != s.depth.end();
            };
            EXPECT_TRUE(has(stations[panel.left]) || has(stations[panel.left + 1])) << d;
        }
        for (std::size_t r = 1; r < f.y.size(); ++r) {
            EXPECT_LT(f.y[r - 1], f.y[r]);
            EXPECT_LE(f.y[r] - f.y[r - 1], 0.1L + 1e-15L);
        }
    }
}

TEST(Section, EveryNodeOfThePanelsOnceWithTheStationsOwnPointsAmongThem) {
    const std::vector<Station> stations = {sounding(0, {2, 10, 50}, {100, 10, 1000}).station,
                                           sounding(5, {3, 12, 40}, {7, 70, 7}).station,
                                           sounding(9, {30, 60, 900}, {5, 50, 500}).station};
    const SectionGrid grid = build_section_grid(stations, {4, 0.1L});
    std::vector<std::pair<long double, long double>> seen;
    std::vector<SectionNode> nodes;
    for_each_node(grid, [&](const SectionNode& n) {
        seen.emplace_back(n.position, n.depth);
        nodes.push_back(n);
    });
    // Column after column, each from the shallowest row down.
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_TRUE(seen[i - 1].first < seen[i].first ||
                    (seen[i - 1].first == seen[i].first && seen[i - 1].second < seen[i].second))
            << i;
    }
    // The panels' nodes, less the rows a station's column shares with its
    // other panel.
    std::size_t total = 0, shared = 0;
    for (const SectionPanel& p : grid.panels) total += p.field.value.size();
    const std::vector<long double>&a = grid.panels[0].field.y, &b = grid.panels[1].field.y;
    for (long double z : a) shared += std::binary_search(b.begin(), b.end(), z);
    EXPECT_EQ(nodes.size(), total - shared);
    for (const Station& s : stations) {
        for (std::size_t j = 0; j < s.depth.size(); ++j) {
            EXPECT_EQ(std::count_if(nodes.begin(), nodes.end(),
                                    [&](const SectionNode& n) {
                                        return n.position == s.position && n.depth == s.depth[j] &&
                                               n.resistivity == s.resistivity[j];
                                    }),
                      1)
                << s.position << " " << s.depth[j];
        }
    }
}

TEST(Section, TheFieldIsLinearBetweenStationsAndHeldBeyondTheProfiles) {
    // Constant profiles of 10 and 1000 ohm-m: log resistivity 1 and 3.
    const std::vector<Station> stations = {sounding(0, {1, 2, 4}, {10, 10, 10}).station,
                                           sounding(4, {1, 2, 4}, {1000, 1000, 1000}).station};
    const SectionGrid grid = build_section_grid(stations);
    for (long double z : {-3.0L, 0.0L, 0.2L, 5.0L}) {
        EXPECT_NEAR(field_at(grid, 1, z), 1.5L, 1e-15L);
        EXPECT_NEAR(field_at(grid, 3, z), 2.5L, 1e-15L);
    }
}

TEST(Section, ElevationIsLinearBetweenStationsAndHeldBeyondThem) {
    std::vector<Station> stations(3);
    stations[0].position = 0, stations[0].elevation = 10;
    stations[1].position = 10, stations[1].elevation = 20;
    stations[2].position = 30, stations[2].elevation = 0;
    EXPECT_EQ(elevation_at(stations, -5), 10.0L);
    EXPECT_EQ(elevation_at(stations, 5), 15.0L);
    EXPECT_EQ(elevation_at(stations, 20), 10.0L);
    EXPECT_EQ(elevation_at(stations, 40), 0.0L);
}

TEST(Section, AGridNeedsTwoStationsInOrderWithIncreasingDepths) {
    const Station a = sounding(0, {2, 10, 50}, {100, 10, 1000}).station;
    const Station b = sounding(1, {2, 10, 50}, {100, 10, 1000}).station;
    Station flat = b;
    flat.depth[1] = flat.depth[0];
    EXPECT_THROW(build_section_grid({a}), std::invalid_argument);
    EXPECT_THROW(build_section_grid({b, a}), std::invalid_argument);
    EXPECT_THROW(build_section_grid({a, a}), std::invalid_argument);
    EXPECT_THROW(build_section_grid({a, flat}), std::invalid_argument);
    EXPECT_NO_THROW(build_section_grid({a, b}));
}

TEST(Section, ProfilesWhoseDepthsDoNotIncreaseCannotStand) {
    Profile p;
    p.count = 3;
    for (int j = 1; j <= 3; ++j) p.set_resistivity(j, 10);
    p.set_depth(1, 1), p.set_depth(2, 2), p.set_depth(3, 4);
    EXPECT_TRUE(profile_depths_increase(p));
    p.set_depth(3, 2);
    EXPECT_FALSE(profile_depths_increase(p));
    p.set_depth(3, 1.5f);
    EXPECT_FALSE(profile_depths_increase(p));
    p.set_depth(3, 4), p.set_depth(1, 0);
    EXPECT_FALSE(profile_depths_increase(p));
    p.count = 1;
    EXPECT_FALSE(profile_depths_increase(p));
}

TEST(Section, UnitsOfDepthAreMetresAndFeetInTheirSpellings) {
    const struct {
        const char* text;
        std::optional<DepthUnit> unit;
    } cases[] = {
        {"M", DepthUnit::metres},      {" m ", DepthUnit::metres}, {"Metres", DepthUnit::metres},
        {"meters", DepthUnit::metres}, {"FT", DepthUnit::feet},    {"feet", DepthUnit::feet},
        {"Foot", DepthUnit::feet},     {"", std::nullopt},         {"YD", std::nullopt},
        {"M.", std::nullopt},          {"F T", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(depth_unit_of(c.text), c.unit) << c.text;
}

// Each depth converted in extended precision and stored in single; a depth
// that leaves the single range, or depths that no longer stay apart, leave
// the station as it was.
TEST(Section, ConvertingDepthsKeepsThemInSingleAndApart) {
    Station s = sounding(0, {1, 5, 20}, {10, 100, 10}).station;
    const std::vector<float> feet = s.depth;
    ASSERT_TRUE(convert_depths(s, DepthUnit::feet, DepthUnit::metres));
    for (std::size_t j = 0; j < feet.size(); ++j) {
        EXPECT_EQ(s.depth[j], static_cast<float>(feet[j] * 0.3048L)) << j;
    }
    ASSERT_TRUE(convert_depths(s, DepthUnit::metres, DepthUnit::metres));
    EXPECT_EQ(s.depth[0], static_cast<float>(feet[0] * 0.3048L));
    Station big = s;
    big.depth.back() = 3e38f;
    EXPECT_FALSE(convert_depths(big, DepthUnit::metres, DepthUnit::feet));
    EXPECT_EQ(big.depth.back(), 3e38f);
    Station close = s;
    // Three neighbouring floats span a fifth of a step of their logarithm's
    // float in metres: two of them share one.
    const float d = 1e6f, d1 = std::nextafter(d, 2e6f), d2 = std::nextafter(d1, 2e6f);
    close.depth = {d, d1, d2};
    EXPECT_FALSE(convert_depths(close, DepthUnit::feet, DepthUnit::metres));
    EXPECT_EQ(close.depth, (std::vector<float>{d, d1, d2}));
}

// A station's label is its position as given, in the fewest digits that
// read back to it; positions measured on the map take the fewest decimals
// that tell neighbours apart (the labels once read 53.0006 and 100.976).
TEST(Section, PositionLabelsShowTheDigitsThePositionsNeed) {
    const struct {
        std::vector<float> positions;
        bool measured;
        std::vector<std::string> labels;
    } cases[] = {
        {{0, 53, 101}, false, {"0", "53", "101"}},
        {{-12.5f, 0.1f, 100.976f}, false, {"-12.5", "0.1", "100.976"}},
        {{2e-5f, 3e9f}, false, {"2e-05", "3e+09"}},
        {{0, 53.00057f, 100.97557f, 150.9f}, true, {"0", "53", "101", "151"}},
        {{0, 0.4f, 0.6f}, true, {"0.0", "0.4", "0.6"}},
        {{10, 10.04f, 11}, true, {"10.00", "10.04", "11.00"}},
    };
    for (const auto& c : cases) {
        std::vector<Station> stations;
        for (const float p : c.positions) stations.push_back({"s", p, 0, {1, 2}, {10, 10}});
        EXPECT_EQ(position_labels(stations, c.measured), c.labels) << c.labels.back();
    }
}

}  // namespace
}  // namespace vc

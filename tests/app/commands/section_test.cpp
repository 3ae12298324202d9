#include "app/commands/section.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "app/commands/command_fixture.hpp"
#include "app/commands/inputs.hpp"
#include "io/line_file.hpp"
#include "section/section.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;
using namespace vc::io;
using namespace vc::host;
using namespace vc::app;
namespace {

namespace fs = std::filesystem;

const std::string kExamples = std::string(VC_SOURCE_DIR) + "/examples";

using test::kFalling;
using test::kGood;
using test::kOther;
using test::read_file;
using test::sounding_of;

class Section : public test::CommandTest {};

SectionOptions files(std::vector<std::string> paths, std::string output) {
    SectionOptions o;
    o.files = std::move(paths);
    o.output = std::move(output);
    return o;
}

SectionOptions line(std::string csv, std::string output) {
    SectionOptions o;
    o.line = std::move(csv);
    o.output = std::move(output);
    return o;
}

using Nodes = std::set<std::tuple<float, float, float>>;

// The nodes of an XYZ file; every line holds three numbers and nothing else.
Nodes xyz_nodes(const std::string& text, std::set<float>* positions = nullptr) {
    Nodes nodes;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        float x, y, r;
        std::string rest;
        std::istringstream fields(l);
        EXPECT_TRUE(fields >> x >> y >> r) << l;
        EXPECT_FALSE(fields >> rest) << l;
        nodes.insert({x, y, r});
        if (positions) positions->insert(x);
    }
    return nodes;
}

// The rows of a CSV file that section writes: CR LF line ends, no field
// quoted (none holds a comma).
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "a line without CR LF";
        if (end == std::string::npos) break;
        std::vector<std::string> row;
        std::istringstream fields(text.substr(at, end - at));
        for (std::string f; std::getline(fields, f, ',');) row.push_back(f);
        rows.push_back(std::move(row));
        at = end + 2;
    }
    return rows;
}

// The example line: every pick of every station lies on its level's line in
// the contours CSV, at its station's position and depth (within a relative
// 1e-6), the elevation elevation - depth; the pieces of a level and the
// vertices of a piece are numbered from 1 on.
TEST_F(Section, ExampleLinePicksLieOnTheirLevelsLinesInTheContours) {
    SectionOptions o = line(kExamples + "/line4.csv", out("line4.svg"));
    o.contours = out("line4.csv");
    EXPECT_EQ(run_section(o, err_), 0);
    EXPECT_EQ(err(), "");
    const auto rows = csv_rows(read_file(o.contours));
    ASSERT_GT(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"level", "piece", "vertex", "position",
                                                 "elevation", "depth"}));
    ContourLevels levels;
    load_contour_levels(levels);
    const auto levels_end = levels.value.begin() + levels.count + 1;
    // level -> its vertices as (position, depth)
    std::map<float, std::vector<std::pair<double, double>>> by_value;
    std::string last_level, last_piece;
    int piece = 0, vertex = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto& r = rows[i];
        ASSERT_EQ(r.size(), 6u) << i;
        const float value = std::stof(r[0]);
        EXPECT_NE(std::find(levels.value.begin() + 1, levels_end, value), levels_end) << r[0];
        if (r[0] != last_level) piece = 0, last_piece.clear();
        if (r[1] != last_piece) ++piece, vertex = 0;
        EXPECT_EQ(r[1], std::to_string(piece)) << i;
        EXPECT_EQ(r[2], std::to_string(++vertex)) << i;
        last_level = r[0], last_piece = r[1];
        EXPECT_EQ(std::stod(r[4]), -std::stod(r[5])) << i;  // the line lies at elevation 0
        by_value[value].push_back({std::stod(r[3]), std::stod(r[5])});
    }
    std::size_t checked = 0;
    for (int n = 1; n <= 10; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "%s/drive_c/LINE4/L4S%02d.LYR", kExamples.c_str(), n);
        const Sounding s = sounding_of(name);
        const double position = 50.0 * n;
        for (int p = 1; p <= s.picks.count; ++p) {
            const Pick pick = s.picks.pick(p);
            bool found = false;
            for (const auto& [x, depth] : by_value[pick.value]) {
                found =
                    found || (x == position && std::fabs(depth - pick.depth) <= 1e-6 * pick.depth);
            }
            EXPECT_TRUE(found) << name << ": " << pick.value << " at " << pick.depth;
            ++checked;
        }
    }
    EXPECT_GT(checked, 200u);
}

// A line file of map coordinates: positions are distances along the line,
// the contour lines are GeoJSON as RFC 7946 has it (WGS 84, no crs member,
// [longitude, latitude, elevation - depth]), and the plan view holds every
// station and the line. (tests/app/map_outputs.py checks the coordinates
// against pyproj.)
TEST_F(Section, MapCoordinatesGivePositionsAlongTheLineAndGeoJson) {
    SectionOptions o = line(kExamples + "/line4_utm.csv", out("utm.svg"));
    o.crs = "EPSG:32633";
    o.geojson = out("utm.geojson");
    o.map = out("stations.geojson");
    o.xyz = out("utm.xyz");
    EXPECT_EQ(run_section(o, err_), 0);
    EXPECT_EQ(err(), "");

    // The rows' points and their distances along the line.
    std::vector<std::pair<double, double>> points;
    std::istringstream rows(read_file(kExamples + "/line4_utm.csv"));
    for (std::string row; std::getline(rows, row);) {
        std::istringstream fields(row);
        std::string file, x, y;
        std::getline(fields, file, ',');
        std::getline(fields, x, ',');
        std::getline(fields, y, ',');
        if (file != "file") points.push_back({std::stod(x), std::stod(y)});
    }
    ASSERT_EQ(points.size(), 10u);
    std::vector<float> positions;
    double along = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) {
            along += std::hypot(points[i].first - points[i - 1].first,
                                points[i].second - points[i - 1].second);
        }
        positions.push_back(static_cast<float>(along));
    }
    std::set<float> xs;
    xyz_nodes(read_file(o.xyz), &xs);
    for (const float p : positions) EXPECT_EQ(xs.count(p), 1u) << p;

    const nlohmann::json map = nlohmann::json::parse(read_file(o.map));
    ASSERT_EQ(map["type"], "FeatureCollection");
    const auto& features = map["features"];
    ASSERT_EQ(features.size(), 11u);
    for (std::size_t i = 0; i < 10; ++i) {
        const auto& f = features[i];
        EXPECT_EQ(f["geometry"]["type"], "Point");
        char name[8];
        std::snprintf(name, sizeof name, "L4S%02zu", i + 1);
        EXPECT_EQ(f["properties"]["name"], name);
        EXPECT_EQ(f["properties"]["position"].get<float>(), positions[i]);
        EXPECT_FALSE(f["properties"].contains("misfit"));
        // Somewhere in Lower Austria, zone 33 north.
        EXPECT_NEAR(f["geometry"]["coordinates"][0].get<double>(), 15.17, 0.02);
        EXPECT_NEAR(f["geometry"]["coordinates"][1].get<double>(), 48.31, 0.02);
        EXPECT_EQ(f["geometry"]["coordinates"], features[10]["geometry"]["coordinates"][i]);
    }
    EXPECT_EQ(features[10]["geometry"]["type"], "LineString");
    EXPECT_EQ(features[10]["properties"]["name"], "line4_utm");

    const nlohmann::json doc = nlohmann::json::parse(read_file(o.geojson));
    ASSERT_EQ(doc["type"], "FeatureCollection");
    EXPECT_FALSE(doc.contains("crs"));
    std::set<float> values;
    for (const auto& f : doc["features"]) {
        EXPECT_TRUE(values.insert(f["properties"]["value"].get<float>()).second)
            << "one feature per level";
        const auto& g = f["geometry"];
        const auto parts = g["type"] == "LineString" ? nlohmann::json::array({g["coordinates"]})
                                                     : g["coordinates"];
        EXPECT_TRUE(g["type"] == "LineString" || g["type"] == "MultiLineString");
        for (const auto& part : parts) {
            for (const auto& v : part) {
                ASSERT_EQ(v.size(), 3u);
                EXPECT_NEAR(v[0].get<double>(), 15.17, 0.02);
                EXPECT_LT(v[2].get<double>(), 102.4);  // below the highest ground
            }
        }
    }
    EXPECT_GT(values.size(), 10u);
}

// Longitude and latitude are WGS 84 degrees, and positions geodesic metres
// along them: on the equator one degree is the ellipsoid's radius times
// pi / 180.
TEST_F(Section, LongitudeAndLatitudeStandGeodesicMetresApart) {
    file("a.lyr", kGood);
    file("b.lyr", kOther);
    const std::string csv = file("line.csv", "file,lon,lat\na.lyr,0,0\nb.lyr,1,0\n");
    SectionOptions o = line(csv, out("s.svg"));
    o.xyz = out("s.xyz");
    o.map = out("m.geojson");
    EXPECT_EQ(run_section(o, err_), 0);
    EXPECT_EQ(err(), "");
    std::set<float> xs;
    xyz_nodes(read_file(o.xyz), &xs);
    EXPECT_EQ(*xs.rbegin(), static_cast<float>(6378137 * 3.14159265358979323846 / 180));
    const nlohmann::json map = nlohmann::json::parse(read_file(o.map));
    EXPECT_EQ(map["features"][1]["geometry"]["coordinates"], nlohmann::json::array({1, 0}));
}

// What the map needs, and a CRS that PROJ cannot read or that is not a
// projected one: a usage error naming it, before anything is read or written.
TEST_F(Section, MapOptionsWithoutTheirCoordinatesAreUsageErrors) {
    const std::string a = file("a.lyr", kGood), b = file("b.lyr", kOther);
    const std::string plain = file("plain.csv", "file,position\na.lyr,1\nb.lyr,2\n");
    const std::string xy = file("xy.csv", "file,x,y\na.lyr,500000,5000000\nb.lyr,500100,5000000\n");
    const std::string lonlat = file("ll.csv", "file,lon,lat\na.lyr,15,48\nb.lyr,15.001,48\n");
    struct Case {
        SectionOptions options;
        std::string message;  // after "vescontour: section: "
    };
    const std::string needs =
        " needs map coordinates, x,y with --crs or lon,lat, in --line LINE.csv; --contours "
        "writes the contour lines in the section's own positions and elevations";
    std::vector<Case> cases = {
        {files({a, b}, out("s.svg")), "--geojson" + needs},
        {line(plain, out("s.svg")), "--geojson" + needs},
        {line(plain, out("s.svg")), "--map" + needs},
        {files({a, b}, out("s.svg")),
         "--crs names the CRS of a line file's x,y; give --line "
         "LINE.csv"},
        {line(plain, out("s.svg")), "--crs names the CRS of x,y, and the line has none"},
        {line(xy, out("s.svg")), "the line's x,y need --crs naming their CRS"},
        {line(lonlat, out("s.svg")), "--crs names the CRS of x,y; lon,lat are WGS 84"},
        {line(xy, out("s.svg")), "--crs 'EPSG:99999': crs not found"},
        {line(xy, out("s.svg")), "--crs 'no such thing': "},
        {line(xy, out("s.svg")),
         "--crs 'EPSG:4326': it is a geographic CRS; give degrees as the columns lon,lat (WGS "
         "84) instead of x,y"},
        {line(xy, out("s.svg")), "--crs 'EPSG:4978': it is not a projected CRS"},
        // A part of a name, which PROJ matches loosely, and a whole one.
        {line(xy, out("s.svg")), "--crs 'foo': no CRS has this name (PROJ's nearest is '"},
        {line(xy, out("s.svg")), "--crs 'wgs 84': it is a geographic CRS"},
    };
    cases[0].options.geojson = out("s.geojson");
    cases[1].options.geojson = out("s.geojson");
    cases[2].options.map = out("s.geojson");
    cases[3].options.crs = "EPSG:32633";
    cases[4].options.crs = "EPSG:32633";
    cases[6].options.crs = "EPSG:32633";
    cases[7].options.crs = "EPSG:99999";
    cases[8].options.crs = "no such thing";
    cases[9].options.crs = "EPSG:4326";
    cases[10].options.crs = "EPSG:4978";
    cases[11].options.crs = "foo";
    cases[12].options.crs = "wgs 84";
    for (Case& c : cases) {
        c.options.contours = out("s.csv");
        const std::set<std::string> before = listing();
        EXPECT_EQ(run_section(c.options, err_), 2) << c.message;
        const std::string e = err();
        const std::string want = "vescontour: section: " + c.message;
        EXPECT_EQ(e.substr(0, want.size()), want);
        EXPECT_NE(e.find("\nTry 'vescontour section --help' for more information.\n"),
                  std::string::npos)
            << e;
        EXPECT_EQ(listing(), before);
    }
    // A compound CRS with a projected part, a PROJ string without +type=crs,
    // one bound to WGS 84 by +towgs84, a URN and a whole name serve.
    for (const char* crs : {"EPSG:32633+5773", "+proj=utm +zone=33 +datum=WGS84 +units=m",
                            "+proj=utm +zone=33 +ellps=intl +towgs84=-87,-98,-121 +units=m",
                            "urn:ogc:def:crs:EPSG::32633", "WGS 84 / UTM zone 33N"}) {
        SectionOptions o = line(xy, out("s.svg"));
        o.crs = crs;
        o.geojson = out("s.geojson");
        EXPECT_EQ(run_section(o, err_), 0) << crs;
        EXPECT_EQ(err(), "");
    }
}

// The XYZ grid holds every station's profile points exactly, at
// elevation - depth, and is a whole grid.
TEST_F(Section, XyzHoldsEveryProfilePointAtElevationMinusDepth) {
    const std::string good = file("soundings/good, first.lyr", kGood);
    const std::string other = file("soundings/other.lyr", kOther);
    const std::string csv = file("line.csv",
                                 "file,position,elevation\r\n"
                                 "soundings/other.lyr,120.5,96.25\r\n"
                                 "\"soundings/good, first.lyr\",20,101\r\n");
    SectionOptions o = line(csv, out("s.png"));
    o.xyz = out("s.xyz");
    EXPECT_EQ(run_section(o, err_), 0);
    EXPECT_EQ(err(), "");

    std::set<float> xs;
    const std::string text = read_file(o.xyz);
    const Nodes nodes = xyz_nodes(text, &xs);
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(nodes.size(), lines);
    EXPECT_EQ(lines % xs.size(), 0u);
    EXPECT_GT(xs.size(), 2u);
    EXPECT_EQ(*xs.begin(), 20.0f);
    EXPECT_EQ(*xs.rbegin(), 120.5f);
    const std::tuple<std::string, float, float> stations[] = {{good, 20, 101},
                                                              {other, 120.5f, 96.25f}};
    for (const auto& [path, position, elevation] : stations) {
        const Sounding s = sounding_of(path);
        for (int j = 1; j <= s.profile.count; ++j) {
            const float y =
                static_cast<float>(static_cast<long double>(elevation) - s.profile.depth(j));
            EXPECT_EQ(nodes.count({position, y, s.profile.resistivity(j)}), 1u)
                << path << " point " << j;
        }
    }
}

// The grid as Surfer 6 ASCII: its header, then rows from the lowest y up. A
// node holds log10 of resistivity, within the range of the profiles, where
// there is ground above it and a profile point at or below it; elsewhere the
// blank 1.70141e38.
TEST_F(Section, TheGridIsSurferSixBlankAboveTheGroundAndBelowTheProfiles) {
    const std::string good = file("good.lyr", kGood), other = file("other.lyr", kOther);
    const std::string csv =
        file("line.csv", "file,position,elevation\ngood.lyr,0,10\nother.lyr,100,0\n");
    const Sounding sg = sounding_of(good), so = sounding_of(other);
    float low = 1e30f, high = 0;
    for (const Sounding* s : {&sg, &so}) {
        for (int j = 1; j <= s->profile.count; ++j) {
            low = std::min(low, s->profile.resistivity(j));
            high = std::max(high, s->profile.resistivity(j));
        }
    }
    const long double deep_g = sg.profile.depth(sg.profile.count);
    const long double deep_o = so.profile.depth(so.profile.count);
    for (const bool linear : {true, false}) {
        SectionOptions o = line(csv, out("s.svg"));
        o.grid = out("s.grd");
        o.linear_depth = linear;
        o.depth_axis_given = true;
        o.grid_columns = 11;
        o.grid_rows = 7;
        EXPECT_EQ(run_section(o, err_), 0);
        EXPECT_EQ(err(), "");
        std::istringstream in(read_file(o.grid));
        std::string tag;
        int nx = 0, ny = 0;
        double x0, x1, y0, y1, z0, z1;
        in >> tag >> nx >> ny >> x0 >> x1 >> y0 >> y1 >> z0 >> z1;
        EXPECT_EQ(tag, "DSAA");
        EXPECT_EQ(std::make_tuple(nx, ny, x0, x1), std::make_tuple(11, 7, 0.0, 100.0));
        // The first row the lowest, Y rising toward the ground: elevation from
        // the deepest point up to the highest ground, or minus log10 of the
        // depth below the highest ground from the deepest point up to the
        // shallowest (the log grid once stood upside down in GDAL and Surfer).
        const long double shallow =
            std::min<long double>(sg.profile.depth(1), 10 + so.profile.depth(1));
        if (linear) {
            EXPECT_EQ(y0, static_cast<double>(std::min(10 - deep_g, -deep_o)));
            EXPECT_EQ(y1, 10.0);
        } else {
            EXPECT_EQ(y0, static_cast<double>(-std::log10(std::max(deep_g, 10 + deep_o))));
            EXPECT_EQ(y1, static_cast<double>(-std::log10(shallow)));
        }
        EXPECT_LT(y0, y1);
        double seen_low = 1e300, seen_high = -1e300;
        int blanks = 0;
        for (int r = 0; r < ny; ++r) {
            for (int c = 0; c < nx; ++c) {
                std::string node;
                ASSERT_TRUE(in >> node) << r << " " << c;
                const double x = 10.0 * c, row = y0 + (y1 - y0) * r / (ny - 1);
                const double y = linear ? row : 10 - std::pow(10.0, -row);
                const double depth = (10 - x / 10) - y;
                const double bottom = static_cast<double>(deep_g + (deep_o - deep_g) * x / 100);
                // Nodes on the edges are left to the rounding.
                if (std::fabs(depth) < 1e-9 || std::fabs(depth - bottom) < 1e-9) continue;
                if (depth < 0 || depth > bottom) {
                    EXPECT_EQ(node, "1.70141e38") << r << " " << c;
                    ++blanks;
                    continue;
                }
                const double v = std::stod(node);
                EXPECT_GE(v, std::log10(low) - 1e-12) << r << " " << c;
                EXPECT_LE(v, std::log10(high) + 1e-12) << r << " " << c;
                seen_low = std::min(seen_low, v), seen_high = std::max(seen_high, v);
            }
        }
        std::string rest;
        EXPECT_FALSE(in >> rest) << rest;
        EXPECT_GT(blanks, 3);
        EXPECT_LE(z0, seen_low);
        EXPECT_GE(z1, seen_high);
    }
}

// With elevations the vertical axis is elevation, linear, unless the log
// axis is asked for (the picture then leaves them out and says so); a flat
// line and the pseudo-section keep the log axis. The grid follows the axis.
TEST_F(Section, WithElevationsTheAxisIsElevationUnlessLogIsAsked) {
    file("good.lyr", kGood);
    file("other.lyr", kOther);
    const std::string raised =
        file("raised.csv", "file,position,elevation\ngood.lyr,0,10\nother.lyr,100,0\n");
    const std::string flat = file("flat.csv", "file,position\ngood.lyr,0\nother.lyr,100\n");
    const struct {
        std::string line;
        bool given, linear, apparent;
        bool drawn_linear;
    } cases[] = {
        {raised, false, false, false, true}, {raised, true, false, false, false},
        {raised, true, true, false, true},   {flat, false, false, false, false},
        {raised, false, false, true, false},
    };
    for (const auto& c : cases) {
        SectionOptions o = line(c.line, out("s.svg"));
        o.grid = out("s.grd");
        o.depth_axis_given = c.given;
        o.linear_depth = c.linear;
        o.apparent = c.apparent;
        EXPECT_EQ(run_section(o, err_), 0);
        EXPECT_EQ(err(), "");
        // The grid's rows reach up to the highest ground (10) on the linear
        // axis; on the log one, to minus log10 of the shallowest depth.
        std::istringstream in(read_file(o.grid));
        std::string tag;
        double nx, ny, x0, x1, y0, y1;
        in >> tag >> nx >> ny >> x0 >> x1 >> y0 >> y1;
        EXPECT_EQ(y1 == 10.0, c.drawn_linear) << c.line << " " << c.given << c.linear << y1;
    }
}

// --max-depth and --colour-range reach the picture: the section's own deepest
// depth draws the default, a shallower one or another scale another picture.
TEST_F(Section, MaxDepthAndColourRangeReachThePicture) {
    file("good.lyr", kGood);
    file("other.lyr", kOther);
    const std::string csv = file("l.csv", "file,position\ngood.lyr,0\nother.lyr,100\n");
    SectionOptions base = line(csv, out("base.png"));
    base.xyz = out("base.xyz");
    ASSERT_EQ(run_section(base, err_), 0);
    float deepest = 0;
    // The nodes are (position, elevation - depth, resistivity), the ground at 0.
    for (const auto& [x, y, v] : xyz_nodes(read_file(base.xyz))) deepest = std::max(deepest, -y);
    ASSERT_GT(deepest, 30.0f);
    const struct {
        double max_depth;
        std::optional<std::pair<double, double>> colours;
        bool same;
    } cases[] = {
        {deepest, std::nullopt, true},
        {20, std::nullopt, false},
        {0, std::pair{1.0, 10000.0}, false},
    };
    for (const auto& c : cases) {
        SectionOptions o = line(csv, out("s.png"));
        o.max_depth = c.max_depth;
        o.colour_range = c.colours;
        EXPECT_EQ(run_section(o, err_), 0);
        EXPECT_EQ(read_file(o.output) == read_file(base.output), c.same) << c.max_depth;
    }
    EXPECT_EQ(err(), "");
}

// Without a line the files stand one unit apart in the order given, at
// elevation 0; a file left out keeps its place empty.
TEST_F(Section, FilesStandOneUnitApartAndAFailureIsNamedAndLeftOut) {
    const std::string b = file("b.lyr", kOther), a = file("a.lyr", kGood);
    const std::string missing = out("missing.lyr");
    SectionOptions o = files({b, missing, a}, out("s.pdf"));
    o.xyz = out("s.xyz");
    o.linear_depth = true;
    EXPECT_EQ(run_section(o, err_), 1);
    EXPECT_EQ(err(), "vescontour: " + missing + ": File not found (error 53)\n");
    std::set<float> xs;
    const Nodes nodes = xyz_nodes(read_file(o.xyz), &xs);
    EXPECT_EQ(*xs.begin(), 0.0f);
    EXPECT_EQ(*xs.rbegin(), 2.0f);
    const Sounding sb = sounding_of(b), sa = sounding_of(a);
    EXPECT_EQ(nodes.count({0.0f, -sb.profile.depth(1), sb.profile.resistivity(1)}), 1u);
    EXPECT_EQ(nodes.count({2.0f, -sa.profile.depth(1), sa.profile.resistivity(1)}), 1u);
    EXPECT_EQ(read_file(o.output).substr(0, 5), "%PDF-");
}

TEST_F(Section, AProfileWhoseDepthsDoNotIncreaseIsLeftOutWithAWarning) {
    const std::string falling = file("falling.lyr", kFalling);
    const std::string a = file("a.lyr", kGood), b = file("b.lyr", kOther);
    EXPECT_FALSE(profile_depths_increase(sounding_of(falling).profile));
    SectionOptions o = files({a, falling, b}, out("s.svg"));
    o.contours = out("s.csv");
    EXPECT_EQ(run_section(o, err_), 1);
    // The reader's note, as report gives it, then why the sounding is left out.
    EXPECT_EQ(err(), falling +
                         ":5: the depth of layer 2, 2, is not below that of layer 1, 10; depths "
                         "increase from the top layer down\n"
                         "vescontour: " +
                         falling +
                         ": warning: the profile's depths do not increase; left out of the "
                         "section\n");
    EXPECT_TRUE(fs::exists(o.output));
    EXPECT_EQ(read_file(o.contours).substr(0, 45),
              "level,piece,vertex,position,elevation,depth\r\n");
}

// One unit for the whole section: --unit, else the first usable sounding's.
// Soundings in the other of M and FT are converted (1 ft = 0.3048 m) and
// named; the same unit spelt with other case or blanks is the same; a unit
// that cannot be converted leaves its sounding out. Each station's profile
// points stand in the XYZ at its depths converted, computed in extended
// precision and stored in single (the axis once said "M, FT, each sounding
// in its own" and drew feet as metres).
TEST_F(Section, SoundingsInFeetAndMetresAreDrawnInOneUnit) {
    const std::string a = file("a.lyr", kGood);
    const std::string lower = file("lower.lyr", "LOWER\r\n m \r\n3\r\n1,10\r\n5,100\r\n20,10\r\n");
    const std::string feet = file("feet.lyr", "FEET\r\nft\r\n3\r\n1,10\r\n5,100\r\n20,10\r\n");
    const std::string yards = file("yards.lyr", "YARDS\r\nYD\r\n3\r\n1,10\r\n5,100\r\n20,10\r\n");
    const auto converted = [&](const std::string& path, const char* from, const char* to) {
        return "vescontour: " + path + ": depths in " + from + ", drawn in " + to +
               " (1 ft = 0.3048 m)\n";
    };
    const struct {
        std::vector<std::string> soundings;
        std::string unit;  // --unit
        int status;
        std::string err;
        std::vector<long double> scale;  // of each sounding's depths
    } cases[] = {
        {{a, lower, feet}, "", 0, converted(feet, "FT", "M"), {1, 1, 0.3048L}},
        {{feet, a, lower},
         "",
         0,
         converted(a, "M", "FT") + converted(lower, "M", "FT"),
         {1, 1 / 0.3048L, 1 / 0.3048L}},
        {{feet, a}, "M", 0, converted(feet, "FT", "M"), {0.3048L, 1}},
        {{a, yards, feet},
         "",
         1,
         "vescontour: " + yards + ": warning: depths in YD cannot be drawn in M (the unit of " + a +
             "); left out of the section\n" + converted(feet, "FT", "M"),
         {1, 0, 0.3048L}},
    };
    for (const auto& c : cases) {
        SectionOptions o = files(c.soundings, out("s.svg"));
        o.unit = c.unit;
        o.xyz = out("s.xyz");
        EXPECT_EQ(run_section(o, err_), c.status) << c.soundings[0];
        EXPECT_EQ(err(), c.err);
        const Nodes nodes = xyz_nodes(read_file(o.xyz));
        for (std::size_t i = 0; i < c.soundings.size(); ++i) {
            if (c.scale[i] == 0) continue;  // left out
            const Sounding s = sounding_of(c.soundings[i]);
            for (int j = 1; j <= s.profile.count; ++j) {
                const auto depth = static_cast<float>(s.profile.depth(j) * c.scale[i]);
                EXPECT_EQ(nodes.count({static_cast<float>(i), -depth, s.profile.resistivity(j)}),
                          1u)
                    << c.soundings[i] << " point " << j;
            }
        }
    }
}

TEST_F(Section, FewerThanTwoUsableSoundingsWriteNothing) {
    const std::string a = file("a.lyr", kGood), falling = file("falling.lyr", kFalling);
    const std::string missing = out("missing.lyr");
    struct Case {
        std::vector<std::string> files;
        const char* message;
    };
    const Case cases[] = {
        {{a, missing},
         "vescontour: a section needs two usable soundings or more, and 1 is usable; "
         "nothing written\n"},
        {{falling, missing},
         "vescontour: a section needs two usable soundings or more, and 0 are "
         "usable; nothing written\n"},
    };
    for (const Case& c : cases) {
        SectionOptions o = files(c.files, out("s.png"));
        o.contours = out("s.csv");
        o.grid = out("s.grd");
        o.xyz = out("s.xyz");
        const std::set<std::string> before = listing();
        EXPECT_EQ(run_section(o, err_), 1);
        const std::string e = err();
        EXPECT_EQ(e.substr(e.rfind("vescontour: a section")), c.message);
        EXPECT_EQ(listing(), before);
    }
}

TEST_F(Section, BadLineFilesAreNamedAndNothingIsWritten) {
    file("a.lyr", kGood);
    file("b.lyr", kOther);
    using namespace std::string_literals;
    struct Case {
        std::string csv;
        const char* message;  // after "vescontour: LINE: "
    };
    const Case cases[] = {
        {"", "empty; it needs a header such as file,position,elevation or file,x,y"},
        {"name,x\na.lyr,1\n", "the header names an unknown column 'name'"},
        {"file,position,File\na.lyr,1,b\n", "the header names the column 'File' twice"},
        {"position,elevation\n1,2\n", "the header has no column file"},
        {"file,x,position\na.lyr,1,2\n", "the header names one of x,y without the other"},
        {"file,lat\na.lyr,1\n", "the header names one of lon,lat without the other"},
        {"file,x,y,lon,lat\na.lyr,1,2,3,4\n",
         "the header names both x,y and lon,lat; give one pair"},
        {"file,elevation\na.lyr,1\n",
         "the header needs position, or the map coordinates x,y or lon,lat"},
        {"file,lon,lat\na.lyr,180.5,0\n",
         "line 2: the longitude '180.5' is not a number from -180 to 180"},
        {"file,lon,lat\na.lyr,10,-90.01\n",
         "line 2: the latitude '-90.01' is not a number from -90 to 90"},
        {"file,lon,lat\na.lyr,10,inf\n",
         "line 2: the latitude 'inf' is not a number from -90 to 90"},
        {"y,x,file\n1,2,a.lyr\n5,east,b.lyr\n", "line 3: x 'east' is not a number"},
        {"file,position\na.lyr\nb.lyr,2\n", "line 2: wants 2 fields, not 1"},
        {"file,position,elevation\na.lyr,1,2\nb.lyr,2\n", "line 3: wants 3 fields, not 2"},
        {"file,position\na.lyr,fifty\nb.lyr,2\n", "line 2: the position 'fifty' is not a number"},
        {"file,position\na.lyr,1\n,2\n", "line 3: the file name is empty"},
        {"file,position,elevation\na.lyr,1,nan\nb.lyr,2,0\n",
         "line 2: the elevation 'nan' is not a number"},
        {"file,position\n\"a.lyr,1\nb.lyr,2\n", "line 2: a quote is not closed\n"},
        {"file,position\na.lyr,1\nb.lyr,2\n\"b.lyr\"x,3\n",
         "line 4: a stray quote (a field with a quote in it is quoted, its quotes doubled)\n"},
        {"file,position\na.lyr,1\n\"b.lyr\0.csv\",2\n"s, "line 3: the file name has a NUL byte\n"},
    };
    for (const Case& c : cases) {
        const std::string csv = file("line.csv", c.csv);
        const std::set<std::string> before = listing();
        EXPECT_EQ(run_section(line(csv, out("s.svg")), err_), 1) << c.csv;
        const std::string want = "vescontour: " + csv + ": " + c.message;
        EXPECT_EQ(err().substr(0, want.size()), want);
        EXPECT_EQ(listing(), before);
    }
}

// A line file is read up to a bound, so that a device without end or a huge
// file is refused, with its size, instead of filling the memory.
TEST_F(Section, ALineFileAboveItsBoundIsRefusedWithItsSize) {
    const std::string big = file("big.csv", "file,position\n");
    fs::resize_file(big, kLineFileLimit + 1);
    EXPECT_EQ(run_section(line(big, out("s.svg")), err_), 1);
    EXPECT_EQ(run_section(line("/dev/zero", out("s.svg")), err_), 1);
    EXPECT_EQ(err(), "vescontour: " + big +
                         ": 67108865 bytes, larger than a line file may be (67108864 bytes)\n"
                         "vescontour: /dev/zero: more than 67108864 bytes, larger than a line "
                         "file may be (67108864 bytes)\n");
    // At the bound it is read.
    const std::string small = file("small.csv", "file,position\na.lyr,1\nb.lyr,2\n");
    EXPECT_EQ(read_line_file(small, 30).entries.size(), 2u);
    try {
        read_line_file(small, 29);
        ADD_FAILURE() << "a file above its bound is read";
    } catch (const LineFileError& e) {
        EXPECT_STREQ(e.what(), "30 bytes, larger than a line file may be (29 bytes)");
    }
}

TEST_F(Section, LineFileFailuresOfItsOwn) {
    file("a.lyr", kGood);
    file("b.lyr", kOther);
    const std::string missing = out("none.csv");
    EXPECT_EQ(run_section(line(missing, out("s.svg")), err_), 1);
    EXPECT_EQ(err(), "vescontour: " + missing + ": File not found (error 53)\n");

    const std::string twice = file("twice.csv", "File,Position\na.lyr,50\nb.lyr,50\n");
    EXPECT_EQ(run_section(line(twice, out("s.svg")), err_), 1);
    EXPECT_EQ(err(), "vescontour: a and b stand at the same position; nothing written\n");
    EXPECT_FALSE(fs::exists(out("s.svg")));

    // A spreadsheet's byte-order mark and blanks around the fields pass.
    const std::string bom = file("bom.csv",
                                 "\xEF\xBB\xBF"
                                 "file , position\r\n a.lyr , 1 \r\nb.lyr,2\r\n");
    EXPECT_EQ(run_section(line(bom, out("s.svg")), err_), 0);
    EXPECT_TRUE(fs::exists(out("s.svg")));
}

TEST_F(Section, UsageErrorsWriteNothing) {
    const std::string a = file("a.lyr", kGood), b = file("b.lyr", kOther);
    const std::string csv = file("line.csv", "file,position\na.lyr,1\nb.lyr,2\n");
    const std::set<std::string> before = listing();
    EXPECT_EQ(run_section(files({a, b}, out("s.bmp")), err_), 2);
    EXPECT_EQ(run_section(files({a, b}, out("s")), err_), 2);
    const std::string section = "\nTry 'vescontour section --help' for more information.\n";
    EXPECT_EQ(err(), "vescontour: section: the output '" + out("s.bmp") +
                         "' must end in .svg, .png or .pdf" + section +
                         "vescontour: section: the output '" + out("s") +
                         "' must end in .svg, .png or .pdf" + section);
    EXPECT_EQ(listing(), before);
}

// Two outputs on one file, or an output on an input, would lose one of them:
// a usage error before anything is read or written. Files are compared as
// files, however they are spelt.
TEST_F(Section, AnOutputOnAnotherOutputOrAnInputIsAUsageError) {
    const std::string a = file("a.lyr", kGood), b = file("b.lyr", kOther);
    const std::string csv = file("line.csv", "file,position\na.lyr,1\nsub/../b.lyr,2\n");
    const std::string old_svg = file("old.svg", "old");
    fs::create_hard_link(a, dir_ / "hard.lyr");
    fs::create_symlink(old_svg, dir_ / "link.svg");
    const std::string twisted = (dir_ / "sub" / ".." / "." / "x.xyz").string();
    struct Case {
        SectionOptions options;
        std::string message;  // after "vescontour: section: "
    };
    SectionOptions geo = files({a, b}, out("d.svg")), xyz = files({a, b}, out("s.svg")),
                   over = files({a, b}, out("s.svg")), hard = files({a, b}, out("s.svg")),
                   link = files({a, b}, out("link.svg")), over_line = line(csv, out("s.svg")),
                   of_line = line(csv, out("s.svg")), dotted = files({a, b}, out("s.svg"));
    geo.geojson = out("d.svg");
    xyz.geojson = out("e");
    xyz.xyz = out("e");
    over.xyz = b;
    hard.geojson = out("hard.lyr");
    link.geojson = old_svg;
    over_line.xyz = csv;
    of_line.geojson = b;
    dotted.geojson = out("x.xyz");
    dotted.xyz = twisted;
    SectionOptions grid = files({a, b}, out("s.svg")), map = line(csv, out("s.svg"));
    grid.contours = out("g");
    grid.grid = out("g");
    map.map = csv;
    fs::create_directories(dir_ / "sub");
    const Case cases[] = {
        {geo, "-o '" + out("d.svg") + "' and --geojson '" + out("d.svg") + "' are the same file"},
        {xyz, "--geojson '" + out("e") + "' and --xyz '" + out("e") + "' are the same file"},
        {over, "--xyz '" + b + "' would overwrite the sounding '" + b + "'"},
        {hard, "--geojson '" + out("hard.lyr") + "' would overwrite the sounding '" + a + "'"},
        {link, "-o '" + out("link.svg") + "' and --geojson '" + old_svg + "' are the same file"},
        {over_line, "--xyz '" + csv + "' would overwrite --line '" + csv + "'"},
        {of_line,
         "--geojson '" + b + "' would overwrite the sounding '" + out("sub/../b.lyr") + "'"},
        {dotted, "--geojson '" + out("x.xyz") + "' and --xyz '" + twisted + "' are the same file"},
        {grid, "--contours '" + out("g") + "' and --grid '" + out("g") + "' are the same file"},
        {map, "--map '" + csv + "' would overwrite --line '" + csv + "'"},
    };
    for (const Case& c : cases) {
        const std::set<std::string> before = listing();
        EXPECT_EQ(run_section(c.options, err_), 2) << c.message;
        EXPECT_EQ(err(), "vescontour: section: " + c.message +
                             "\nTry 'vescontour section --help' for more information.\n");
        EXPECT_EQ(listing(), before);
        EXPECT_EQ(read_file(a), kGood);
        EXPECT_EQ(read_file(b), kOther);
        EXPECT_EQ(read_file(old_svg), "old");
    }
}

// One new file spelt two ways, through . or .. or a link to its directory, is
// one file; "-" is standard output, for one output only.
TEST_F(Section, TwoSpellingsOfOneNewOutputAreAUsageError) {
    file("a.lyr", kGood);
    file("b.lyr", kOther);
    fs::create_directories(dir_ / "real");
    fs::create_directories(dir_ / "sub");
    fs::create_directory_symlink("real", dir_ / "link");
    const fs::path cwd = fs::current_path();
    fs::current_path(dir_);
    struct Case {
        std::string output, geojson, xyz;
        std::string message;  // after "vescontour: section: "
    };
    const Case cases[] = {
        {"o2.svg", "", "./o2.svg", "-o 'o2.svg' and --xyz './o2.svg' are the same file"},
        {"sub/../o2.svg", "o2.svg", "",
         "-o 'sub/../o2.svg' and --geojson 'o2.svg' are the same file"},
        {"s.svg", "link/o2.json", "real/o2.json",
         "--geojson 'link/o2.json' and --xyz 'real/o2.json' are the same file"},
        {"-", "", "-", "-o '-' and --xyz '-' are both standard output"},
        {"s.svg", "-", "-", "--geojson '-' and --xyz '-' are both standard output"},
    };
    const std::set<std::string> before = listing();
    for (const Case& c : cases) {
        SectionOptions o = files({"a.lyr", "b.lyr"}, c.output);
        o.geojson = c.geojson;
        o.xyz = c.xyz;
        EXPECT_EQ(run_section(o, err_), 2) << c.message;
        EXPECT_EQ(err(), "vescontour: section: " + c.message +
                             "\nTry 'vescontour section --help' for more information.\n");
    }
    fs::current_path(cwd);
    EXPECT_EQ(listing(), before);
}

// An output that could never be written is found before the soundings are
// read: a long section does not fail at its end.
TEST_F(Section, AnOutputThatCouldNeverBeWrittenIsFoundBeforeTheWork) {
    const std::string a = file("a.lyr", kGood), b = file("b.lyr", kOther);
    const std::string missing = out("missing.lyr");
    const std::string locked = out("locked");
    fs::create_directories(locked);
    ::chmod(locked.c_str(), 0555);
    std::vector<std::pair<SectionOptions, std::string>> cases = {
        {files({missing, a, b}, out("no/s.svg")), out("no/s.svg") + ": No such file or directory"},
        {line(file("l.csv", "file,position\nmissing.lyr,1\na.lyr,2\nb.lyr,3\n"), out("s.svg")),
         out("a.lyr/s.xyz") + ": Not a directory"},
    };
    cases[1].first.xyz = out("a.lyr/s.xyz");
    if (::access(locked.c_str(), W_OK) != 0) {  // not for root
        cases.push_back(
            {files({missing, a, b}, locked + "/s.svg"), locked + "/s.svg: Permission denied"});
    }
    const std::set<std::string> before = listing();
    for (const auto& [options, message] : cases) {
        EXPECT_EQ(run_section(options, err_), 1) << message;
        EXPECT_EQ(err(), "vescontour: cannot write " + message + "; nothing written\n");
    }
    EXPECT_EQ(listing(), before);
    ::chmod(locked.c_str(), 0755);
}

// No message shows a byte of a name or of a file's text that could drive the
// terminal: names are quoted as ls quotes them, other texts escaped.
TEST_F(Section, NamesAndTextsFromFilesAreShownWithoutControlBytes) {
    const std::string odd = "odd\x1b[2J\nname";
    const std::string a = file("a.lyr", kGood), b = file("b.lyr", kOther);
    const std::string dir = dir_.string();
    // DIR/odd...name followed by rest, as a message shows it.
    const auto shown = [&](const std::string& rest) {
        return "'" + dir + "/odd'$'\\033''[2J'$'\\n''name" + rest + "'";
    };
    const std::string falling = file(odd + ".falling.lyr", kFalling);
    const std::string feet =
        file(odd + ".ft.lyr", "FEET\r\nF\x1bT\r\n3\r\n1,10\r\n5,100\r\n20,10\r\n");
    file(odd + ".lyr", kGood);
    const std::string twice = file("twice.csv", "file,position\n\"" + odd + ".lyr\",1\na.lyr,1\n");
    const std::string field = file("field.csv", "file,position\na.lyr,\"1\x1b\n\"\n");
    struct Case {
        std::function<int()> run;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {[&] {
             return run_section(files({out(odd + ".none.lyr"), a, b}, out("s.svg")), err_);
         },
         1, "vescontour: " + shown(".none.lyr") + ": File not found (error 53)\n"},
        {[&] {
             return run_section(files({a, falling, b}, out("s.svg")), err_);
         },
         1,
         shown(".falling.lyr") +
             ":5: the depth of layer 2, 2, is not below that of layer 1, 10; depths increase "
             "from the top layer down\n"
             "vescontour: " +
             shown(".falling.lyr") +
             ": warning: the profile's depths do not increase; left out of the section\n"},
        {[&] {
             return run_section(files({a, feet, b}, out("s.svg")), err_);
         },
         1,
         "vescontour: " + shown(".ft.lyr") +
             ": warning: depths in F\\033T cannot be drawn in M (the unit of " + a +
             "); left out of the section\n"},
        {[&] { return run_section(line(twice, out("s.svg")), err_); }, 1,
         "vescontour: 'odd'$'\\033''[2J'$'\\n''name' and a stand at the same position; "
         "nothing written\n"},
        {[&] { return run_section(line(field, out("s.svg")), err_); }, 1,
         "vescontour: " + field + ": line 2: the position '1\\033\\n' is not a number\n"},
        {[&] { return run_section(line(out(odd + ".csv"), out("s.svg")), err_); }, 1,
         "vescontour: " + shown(".csv") + ": File not found (error 53)\n"},
        {[&] {
             return run_section(files({a, b}, out(odd + "/s.svg")), err_);
         },
         1,
         "vescontour: cannot write " + shown("/s.svg") +
             ": No such file or directory; nothing written\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), c.status) << c.message;
        EXPECT_EQ(err(), c.message);
    }
}

// An output that cannot be written is an error, and then none of the
// outputs is written: the old ones stay and no temporary is left.
TEST_F(Section, AnOutputThatCannotBeWrittenLeavesEveryOutputAsItWas) {
    const std::string a = file("a.lyr", kGood), b = file("b.lyr", kOther);
    const std::string old_picture = file("s.svg", "old"), old_csv = file("s.csv", "old");
    fs::create_directories(dir_ / "taken.svg");
    fs::create_directories(dir_ / "taken.xyz");
    struct Case {
        std::string output, xyz;
        std::string failing, reason;
    };
    const Case cases[] = {
        {out("no/such/dir/s.svg"), out("s.xyz"), out("no/such/dir/s.svg"),
         "No such file or directory"},
        {out("taken.svg"), out("s.xyz"), out("taken.svg"), "Is a directory"},
        // The last output in the way: the picture and the contours stay old too.
        {old_picture, out("taken.xyz"), out("taken.xyz"), "Is a directory"},
    };
    for (const Case& c : cases) {
        SectionOptions o = files({a, b}, c.output);
        o.contours = old_csv;
        o.xyz = c.xyz;
        const std::set<std::string> before = listing();
        EXPECT_EQ(run_section(o, err_), 1);
        EXPECT_EQ(err(), "vescontour: cannot write " + c.failing + ": " + c.reason +
                             "; nothing written\n");
        EXPECT_EQ(listing(), before);
        EXPECT_EQ(read_file(old_picture), "old");
        EXPECT_EQ(read_file(old_csv), "old");
    }
}

// The pseudo-section: the stations' field data where the line names them,
// else their models' curves; AB/2 stands for depth in the contours; a data
// file that fails leaves its station out.
TEST_F(Section, ApparentResistivityPseudoSection) {
    file("a.lyr", kGood);
    file("b.lyr", kOther);
    file("c.lyr", kGood);
    file("a.csv", "ab2,mn2,rhoa\r\n1,0.2,100\r\n10,1,30\r\n10,3,34\r\n100,10,300\r\n");
    file("c.csv", "ab2,rhoa\r\n1\r\n");
    SectionOptions o = line(file("line.csv",
                                 "file,position,data\r\na.lyr,0,a.csv\r\n"
                                 "b.lyr,10,\r\nc.lyr,20,c.csv\r\n"),
                            out("ps.svg"));
    o.apparent = true;
    o.contours = out("ps-contours.csv");
    EXPECT_EQ(run_section(o, err_), 1);
    EXPECT_EQ(err(), "vescontour: " + out("c.csv") + ": line 2: wants 2 fields, not 1\n" +
                         "vescontour: " + out("line.csv") + ": line 4: the station c (" +
                         out("c.lyr") + ") is left out of the pseudo-section\n");
    EXPECT_EQ(read_file(out("ps.svg")).substr(0, 5), "<?xml");
    // The 45 ohm-m line crosses the first station between AB/2 10 (the
    // geometric mean of its two readings there) and 100, log-linearly.
    const double at10 = std::sqrt(30.0 * 34.0);
    const double want = std::pow(10.0, 1 + std::log10(45 / at10) / std::log10(300 / at10));
    double got = 0;
    std::istringstream rows(read_file(out("ps-contours.csv")));
    for (std::string row; std::getline(rows, row);) {
        // level,piece,vertex,position,elevation,depth
        std::vector<std::string> f;
        std::istringstream fields(row);
        for (std::string v; std::getline(fields, v, ',');) f.push_back(v);
        if (f.size() == 6 && f[0] == "45" && f[3] == "0") got = std::stod(f[5]);
    }
    EXPECT_NEAR(got, want, 1e-5 * want) << read_file(out("ps-contours.csv"));
    o.linear_depth = true;
    EXPECT_EQ(run_section(o, err_), 2);
    EXPECT_NE(err().find("--apparent draws AB/2 on a log axis"), std::string::npos);
}

// A reading beyond what the section's single precision holds (the reader
// refuses it) leaves its station out, named by its line of the line file, and
// the picture is drawn from the others (it once overflowed the whole picture,
// naming no station).
TEST_F(Section, APseudoSectionReadingBeyondSinglePrecisionLeavesItsStationOut) {
    const struct {
        const char* reading;
        const char* why;
    } cases[] = {
        {"1e39,0.2,30", "line 3: the ab2 '1e39'"},
        {"10,1,1e39", "line 3: the rhoa '1e39'"},
        {"10,1,1e-46", "line 3: the rhoa '1e-46'"},
    };
    file("a.lyr", kGood);
    file("b.lyr", kOther);
    file("c.lyr", kGood);
    for (const auto& c : cases) {
        file("b.csv", std::string("ab2,mn2,rhoa\r\n1,0.2,100\r\n") + c.reading + "\r\n");
        SectionOptions o = line(file("line.csv",
                                     "file,position,data\r\na.lyr,0,\r\n"
                                     "b.lyr,10,b.csv\r\nc.lyr,20,\r\n"),
                                out("ps.svg"));
        o.apparent = true;
        fs::remove(o.output);
        EXPECT_EQ(run_section(o, err_), 1) << c.reading;
        EXPECT_EQ(err(), "vescontour: " + out("b.csv") + ": " + c.why +
                             " is outside the range of a reading, 1e-30 to 1e30 in size\n" +
                             "vescontour: " + out("line.csv") + ": line 3: the station b (" +
                             out("b.lyr") + ") is left out of the pseudo-section\n");
        EXPECT_EQ(read_file(o.output).substr(0, 5), "<?xml") << c.reading;
    }
}

}  // namespace
}  // namespace vc

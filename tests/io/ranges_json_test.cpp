#include "io/ranges_json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/ranges_file.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::io;
namespace {

// Two layers, a pick whose shallow end the search box ended, an envelope
// point open above, and a depth of investigation.
Ranges two_layers() {
    Ranges r;
    r.models = 61;
    r.chi2_best = 3.5;
    r.chi2_limit = 8.125;
    LayerRanges top;
    top.rho = {90, 100, 125, false, false};
    top.thickness = {4, 5, 7.5, false, true};
    top.conductance = {0.03125, 0.05, 0.0625, false, false};
    top.transverse_resistance = {400, 500, 600, true, false};
    LayerRanges bottom;
    bottom.rho = {8, 10, 12, false, false};
    r.layers = {top, bottom};
    // The pick's numbers are stored floats: 12.3456789 is written as its
    // float's shortest decimal, 12.345679, and 30.000001 as 30.000002.
    r.picks = {{30.000001, 1, {10.5, 12.3456789, 14.25, true, false}, 0.75, false}};
    r.envelope = {{1.5, 90, 125, false, false}, {20, 8, 0, false, true}};
    r.doi = 42.5;
    return r;
}

TEST(RangesJson, TheBytesOfTheFile) {
    EXPECT_EQ(ranges_json(two_layers()),
              "{\n"
              " \"models\": 61,\n"
              " \"chi2_best\": 3.5,\n"
              " \"chi2_limit\": 8.125,\n"
              " \"doi\": 42.5,\n"
              " \"layers\": [\n"
              "  {\n"
              "   \"rho\": [\n    90.0,\n    100.0,\n    125.0\n   ],\n"
              "   \"thickness\": [\n    4.0,\n    5.0,\n    null\n   ],\n"
              "   \"conductance\": [\n    0.03125,\n    0.05,\n    0.0625\n   ],\n"
              "   \"transverse_resistance\": [\n    null,\n    500.0,\n    600.0\n   ]\n"
              "  },\n"
              "  {\n"
              "   \"rho\": [\n    8.0,\n    10.0,\n    12.0\n   ],\n"
              "   \"thickness\": null,\n"
              "   \"conductance\": null,\n"
              "   \"transverse_resistance\": null\n"
              "  }\n"
              " ],\n"
              " \"picks\": [\n"
              "  {\n"
              "   \"contour\": 30.000002,\n"
              "   \"crossing\": 1,\n"
              "   \"depth\": [\n    null,\n    12.345679,\n    14.25\n   ],\n"
              "   \"share\": 0.75,\n"
              "   \"below_doi\": false\n"
              "  }\n"
              " ],\n"
              " \"envelope\": [\n"
              "  {\n   \"depth\": 1.5,\n   \"rho\": [\n    90.0,\n    125.0\n   ]\n  },\n"
              "  {\n   \"depth\": 20.0,\n   \"rho\": [\n    8.0,\n    null\n   ]\n  }\n"
              " ]\n"
              "}\n");
}

// What the pictures read back of the file is what was written, exactly.
TEST(RangesJson, ReadsBackThroughTheRangesFile) {
    const RangesOverlay o = parse_ranges_file(ranges_json(two_layers()));
    EXPECT_EQ(o.depth, (std::vector<double>{1.5, 20}));
    EXPECT_EQ(o.lo, (std::vector<double>{90, 8}));
    EXPECT_EQ(o.hi, (std::vector<double>{125, 0}));  // open: no number
    EXPECT_EQ(o.lo_open, (std::vector<bool>{false, false}));
    EXPECT_EQ(o.hi_open, (std::vector<bool>{false, true}));
    ASSERT_EQ(o.bands.size(), 1u);
    const RangesOverlay::Band& b = o.bands[0];
    EXPECT_EQ(b.contour, 30.000002);
    EXPECT_EQ(b.crossing, 1);
    EXPECT_TRUE(b.open_shallow);
    EXPECT_EQ(b.shallowest, 12.345679);  // an open end stands at the best depth
    EXPECT_FALSE(b.open_deep);
    EXPECT_EQ(b.deepest, 14.25);
    EXPECT_EQ(o.doi, 42.5);
}

TEST(RangesFile, FaultsAreTyped) {
    const struct {
        const char* bytes;
        const char* what;
    } cases[] = {
        {"{\"picks\": []}", "not a ranges file of invert (no picks and envelope)"},
        {"{\"picks\": [], \"envelope\": [{\"depth\": 0, \"rho\": [1, 2]}]}",
         "envelope 1's depth is not a number above 0"},
        {"{\"picks\": [{\"contour\": 30, \"depth\": [1, 2]}], \"envelope\": []}",
         "pick 1 wants a contour and depth [lo, best, hi]"},
        {"{\"picks\": [], \"envelope\": [], \"doi\": -1}", "the doi is not a number above 0"},
    };
    for (const auto& c : cases) {
        try {
            parse_ranges_file(c.bytes);
            ADD_FAILURE() << c.bytes;
        } catch (const RangesFileError& e) {
            EXPECT_STREQ(e.what(), c.what);
        }
    }
    try {
        parse_ranges_file("{\"picks\": [");
        ADD_FAILURE();
    } catch (const RangesFileError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("not JSON: ")) << e.what();
    }
}

}  // namespace
}  // namespace vc

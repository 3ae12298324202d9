#include "app/commands/invert.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>

#include "app/cli/parser.hpp"
#include "app/commands/plot.hpp"
#include "app/commands/section.hpp"
#include "core/sounding.hpp"
#include "forward/response.hpp"
#include "host/file_table.hpp"
#include "io/line_file.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;
using namespace vc::io;
using namespace vc::host;
using namespace vc::draw;
using namespace vc::app;
namespace {

namespace fs = std::filesystem;
using vc::test::read_file;
using vc::test::slurp;
using vc::test::TempDir;

// A field-data file of n spacings (from 1, each 1.45 times the one before:
// three steps of the response's filter, so that the curve is quick) of a
// four-layer model with 3 % noise, without errors.
std::string field_csv(int n = 24, double spacing_scale = 1.0, double rhoa_scale = 1.0) {
    const EarthLayers truth{{50, 10, 60, 500}, {1.5, 6, 20}};
    std::vector<Electrodes> spreads;
    for (int i = 0; i < n; ++i) spreads.push_back({std::exp(3 * 0.124 * i), 0.0});
    const std::vector<double> rhoa = apparent_resistivity(truth, spreads);
    std::mt19937_64 rng(3);
    std::normal_distribution<double> noise(0.0, 0.03);
    std::string csv = "ab2,rhoa\n";
    for (int i = 0; i < n; ++i) {
        char row[64];
        std::snprintf(row, sizeof row, "%.17g,%.17g\n", spreads[i].ab2 * spacing_scale,
                      rhoa[i] * (1 + noise(rng)) * rhoa_scale);
        csv += row;
    }
    return csv;
}

class Invert : public ::testing::Test {
  protected:
    int run(const InvertOptions& o) {
        std::FILE* err = std::tmpfile();
        const int status = run_invert(o, err);
        said_ = slurp(err);
        std::fclose(err);
        return status;
    }

    TempDir dir_;
    std::string said_;
};

TEST_F(Invert, WritesAModelTheReportReads) {
    InvertOptions o;
    o.file = dir_.file("S4.CSV", field_csv());
    o.output = dir_ / "S4.LYR";
    o.layers = 4;
    ASSERT_EQ(run(o), 0) << said_;
    EXPECT_NE(said_.find("S4.CSV: no errors given; 3 % assumed"), std::string::npos) << said_;
    EXPECT_NE(said_.find("4 layers, chi2 "), std::string::npos) << said_;
    const std::string bytes = read_file(o.output);
    EXPECT_EQ(bytes.rfind("S4.CSV\r\nM\r\n4\r\n", 0), 0u) << bytes;
    EXPECT_EQ(bytes.find('\n', bytes.find("\r\n4\r\n") + 5) - 1,
              bytes.find('\r', bytes.find("\r\n4\r\n") + 5));
    FileTable files;
    files.open_host(1, o.output);
    ContourLevels levels;
    load_contour_levels(levels);
    Sounding s;
    process_sounding(files, 1, levels, s);
    EXPECT_EQ(s.model.layer_count, 4);
    EXPECT_GT(s.picks.count, 0);
    // The last depth is twice the last boundary.
    EXPECT_FLOAT_EQ(s.model.bottom_depth(4), 2 * s.model.bottom_depth(3));
}

// Spacings in feet make a model in feet; a --unit that says otherwise is refused.
TEST_F(Invert, TheUnitOfTheSpacingsIsTheModels) {
    std::string feet = field_csv();
    feet.replace(0, feet.find('\n'), "AB/2 (ft),Rho_a (ohm.m)");
    InvertOptions o;
    o.file = dir_.file("S4.CSV", feet);
    o.output = dir_ / "S4.LYR";
    o.layers = 4;
    ASSERT_EQ(run(o), 0) << said_;
    EXPECT_EQ(read_file(o.output).rfind("S4.CSV\r\nFT\r\n4\r\n", 0), 0u);
    o.unit = "m";
    o.output = dir_ / "S4M.LYR";
    EXPECT_EQ(run(o), 1);
    EXPECT_EQ(said_, "vescontour: " + o.file +
                         ": the data give their spacings in FT, not in M (--unit)\n");
    EXPECT_FALSE(fs::exists(o.output));
}

TEST_F(Invert, WritesTheRangesBesideTheModel) {
    InvertOptions o;
    o.file = dir_.file("S4.CSV", field_csv());
    o.output = dir_ / "S4.LYR";
    o.ranges = dir_ / "S4.json";
    o.layers = 4;
    o.title = "STATION 4, LINE 1";
    o.unit = "FT";
    ASSERT_EQ(run(o), 0) << said_;
    EXPECT_EQ(read_file(o.output).rfind("\"STATION 4, LINE 1\"\r\nFT\r\n4\r\n", 0), 0u);
    const nlohmann::json doc = nlohmann::json::parse(read_file(o.ranges));
    EXPECT_GE(doc["models"].get<int>(), 100);
    EXPECT_NE(said_.find(std::to_string(doc["models"].get<int>()) + " models accepted"),
              std::string::npos)
        << said_;
    EXPECT_GT(doc["chi2_limit"].get<double>(), doc["chi2_best"].get<double>());
    // The depth of investigation: within the spacings (to about 5,000 here).
    EXPECT_GT(doc["doi"].get<double>(), 0.0);
    EXPECT_LT(doc["doi"].get<double>(), 5000.0);
    EXPECT_NE(said_.find("depth of investigation "), std::string::npos) << said_;
    ASSERT_EQ(doc["layers"].size(), 4u);
    // An end is a number in order, or null where the data leave it open.
    auto ordered = [](const nlohmann::json& r) {
        return (r[0].is_null() || r[0].get<double>() <= r[1].get<double>()) &&
               (r[2].is_null() || r[1].get<double>() <= r[2].get<double>());
    };
    for (const auto& l : doc["layers"]) EXPECT_TRUE(ordered(l["rho"])) << l;
    EXPECT_TRUE(doc["layers"][3]["thickness"].is_null());
    ASSERT_FALSE(doc["picks"].empty());
    for (const auto& p : doc["picks"]) {
        EXPECT_GE(p["crossing"].get<int>(), 1);
        EXPECT_TRUE(ordered(p["depth"])) << p;
        EXPECT_EQ(p["below_doi"].get<bool>(),
                  p["depth"][1].get<double>() > doc["doi"].get<double>())
            << p;
        EXPECT_GT(p["share"].get<double>(), 0.0);
    }
    EXPECT_FALSE(doc["envelope"].empty());
}

// A half-space the spacings do not reach far enough to limit: its upper end
// is null in the file and said; and two runs write the same bytes.
TEST_F(Invert, LeavesOpenEndsNullSaysSoAndRepeats) {
    const EarthLayers truth{{100, 20, 5000}, {3, 10}};
    std::vector<Electrodes> spreads;
    for (int i = 0; i < 12; ++i) spreads.push_back({std::exp(3 * 0.124 * i), 0.0});
    const std::vector<double> rhoa = apparent_resistivity(truth, spreads);
    std::mt19937_64 rng(8);
    std::normal_distribution<double> noise(0.0, 0.03);
    std::string csv = "ab2,rhoa,error\n";
    for (std::size_t i = 0; i < spreads.size(); ++i) {
        char row[80];
        std::snprintf(row, sizeof row, "%.17g,%.17g,0.03\n", spreads[i].ab2,
                      rhoa[i] * (1 + noise(rng)));
        csv += row;
    }
    InvertOptions o;
    o.file = dir_.file("OPEN.CSV", csv);
    o.output = dir_ / "OPEN.LYR";
    o.ranges = dir_ / "OPEN.json";
    o.layers = 3;
    ASSERT_EQ(run(o), 0) << said_;
    const std::string first = read_file(o.ranges);
    const nlohmann::json doc = nlohmann::json::parse(first);
    EXPECT_TRUE(doc["layers"][2]["rho"][2].is_null()) << doc["layers"][2];
    EXPECT_TRUE(doc["layers"][2]["rho"][0].is_number()) << doc["layers"][2];
    EXPECT_TRUE(doc["layers"][0]["rho"][0].is_number() && doc["layers"][0]["rho"][2].is_number());
    EXPECT_NE(said_.find("OPEN.CSV: layer 3: resistivity above "), std::string::npos) << said_;
    EXPECT_NE(said_.find(" ohm-m fits as well; the data set no upper limit\n"), std::string::npos)
        << said_;
    ASSERT_EQ(run(o), 0) << said_;
    EXPECT_EQ(read_file(o.ranges), first);
}

TEST_F(Invert, NamesEveryFailureAndWritesNothing) {
    struct Case {
        const char* what;
        std::string data;
        std::function<void(InvertOptions&)> set;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"too few readings", field_csv(6), [](InvertOptions& o) { o.layers = 4; }, 1,
         "6 readings are too few for 7 free parameters"},
        {"a bad --fix", field_csv(), [](InvertOptions& o) { o.fixes = {"rho=3"}; }, 2,
         "--fix wants rhoK=VALUE or hK=VALUE"},
        {"a fix beyond the layers", field_csv(),
         [](InvertOptions& o) {
             o.layers = 3;
             o.fixes = {"h3=2"};
         },
         1, "--fix h3: the model has 2 thicknesses"},
        {"data that do not parse", "ab2,volts\n1,2\n", [](InvertOptions&) {}, 1, "D.CSV: "},
        {"no readings", "ab2,rhoa\n", [](InvertOptions&) {}, 1, "D.CSV: "},
        {"layers out of range", field_csv(), [](InvertOptions& o) { o.layers = 13; }, 2,
         "--layers wants 2 to 12, not 13"},
        {"smooth and fix", field_csv(),
         [](InvertOptions& o) {
             o.smooth = true;
             o.fixes = {"h1=2"};
         },
         2, "not --smooth"},
        // Named before the fit, not after it.
        {"the ranges in a missing directory", field_csv(),
         [](InvertOptions& o) { o.ranges = fs::path(o.file).parent_path() / "no" / "D.json"; }, 1,
         "no/D.json: No such file or directory; nothing written"},
        {"a reading below the least resistivity", "ab2,rhoa\n1,20\n2,1e-6\n3,20\n4,20\n5,20\n",
         [](InvertOptions&) {}, 1,
         "line 3: the apparent resistivity 1e-06 ohm-m lies below 0.001 ohm-m, the least"},
        {"readings above the most resistivity", field_csv(24, 1.0, 1e6), [](InvertOptions&) {}, 1,
         "lies above 1e+07 ohm-m, the most"},
        // Spacings whose model a model file could not hold are refused as readings.
        {"spacings whose model a model file cannot hold", field_csv(24, 1e38),
         [](InvertOptions& o) { o.layers = 4; }, 1,
         "line 2: the ab2 '9.9999999999999998e+37' is outside the range of a reading"},
        {"a parameter fixed twice", field_csv(),
         [](InvertOptions& o) {
             o.fixes = {"rho2=15", "h1=2", "rho2=20"};
         },
         2, "--fix rho2=15 and --fix rho2=20 hold the same parameter"},
        {"an output directory that is missing, before the data are read", "ab2,volts\n1,2\n",
         [](InvertOptions& o) {
             o.ranges = o.ranges.substr(0, o.ranges.size() - 6) + "/no/D.json";
         },
         1, "cannot write "},
    };
    for (const Case& c : cases) {
        TempDir dir;
        InvertOptions o;
        o.file = dir.file("D.CSV", c.data);
        o.output = dir.file("D.LYR", "old");
        o.ranges = dir / "D.json";
        c.set(o);
        EXPECT_EQ(run(o), c.status) << c.what << ": " << said_;
        EXPECT_NE(said_.find(c.said), std::string::npos) << c.what << ": " << said_;
        EXPECT_EQ(read_file(o.output), "old") << c.what;
        EXPECT_FALSE(fs::exists(o.ranges)) << c.what;
    }
    InvertOptions unnamed;
    unnamed.file = dir_.file("U.CSV", field_csv());
    EXPECT_EQ(run(unnamed), 2);
    EXPECT_NE(said_.find("-o wants a file name, not ''"), std::string::npos) << said_;
    InvertOptions missing;
    missing.file = dir_ / "NONE.CSV";
    missing.output = dir_ / "NONE.LYR";
    EXPECT_EQ(run(missing), 1);
    EXPECT_NE(said_.find("NONE.CSV"), std::string::npos) << said_;
    EXPECT_FALSE(fs::exists(missing.output));
}

TEST_F(Invert, SmoothFitsToChi2One) {
    InvertOptions o;
    o.file = dir_.file("S.CSV", field_csv());
    o.output = dir_ / "S.LYR";
    o.smooth = true;
    ASSERT_EQ(run(o), 0) << said_;
    const std::size_t at = said_.find("30 layers, chi2 ");
    ASSERT_NE(at, std::string::npos) << said_;
    EXPECT_NEAR(std::stod(said_.substr(at + 16)), 1.0, 0.05) << said_;
}

}  // namespace
}  // namespace vc

namespace vc {
namespace {

using Args = std::vector<std::string>;

TEST(InvertCommandLine, TakesEveryOption) {
    const ParseResult r = parse_command_line({"invert", "d.csv", "-o", "m.lyr", "--layers", "4",
                                              "--fix", "rho2=15", "--fix", "h1=1.5", "--title",
                                              "S 4", "--unit", "FT", "--ranges", "r.json"});
    ASSERT_EQ(r.error, std::nullopt);
    ASSERT_EQ(r.line.command, CommandLine::Command::Invert);
    const InvertOptions& o = r.line.invert;
    EXPECT_EQ(o.file, "d.csv");
    EXPECT_EQ(o.output, "m.lyr");
    EXPECT_EQ(o.layers, 4);
    EXPECT_EQ(o.fixes, (std::vector<std::string>{"rho2=15", "h1=1.5"}));
    EXPECT_EQ(o.title, "S 4");
    EXPECT_EQ(o.unit, "FT");
    EXPECT_EQ(o.ranges, "r.json");
    EXPECT_FALSE(o.smooth);
    const ParseResult d = parse_command_line({"invert", "--smooth", "-o", "m.lyr", "--", "-d.csv"});
    ASSERT_EQ(d.error, std::nullopt);
    EXPECT_TRUE(d.line.invert.smooth);
    EXPECT_EQ(d.line.invert.file, "-d.csv");
    EXPECT_EQ(d.line.invert.unit, "");  // the field data's unit, else M
    EXPECT_EQ(d.line.invert.layers, 0);
}

TEST(InvertCommandLine, HelpFitsAndBadLinesAreNamed) {
    const std::string help = parse_command_line({"invert", "-h"}).help;
    EXPECT_NE(help.find("Usage: vescontour invert [OPTIONS] FILE -o MODEL.lyr\n"),
              std::string::npos)
        << help;
    for (const char* word : {"--layers N", "--smooth", "--fix PARAM=VALUE", "--title TEXT",
                             "--unit UNIT", "--ranges RANGES.json"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    EXPECT_NE(parse_command_line({"-h"}).help.find("invert"), std::string::npos);
    for (const Args& args : {Args{"invert", "-h"}, Args{"-h"}}) {
        const std::string text = parse_command_line(args).help;
        for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
            end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            EXPECT_LE(end - at, 80u) << text.substr(at, end - at);
        }
    }
    const std::pair<Args, const char*> bad[] = {
        {{"invert", "-o", "m.lyr"}, "invert needs one field-data file"},
        {{"invert", "a.csv", "b.csv", "-o", "m.lyr"}, "unexpected argument 'b.csv'"},
        {{"invert", "a.csv"}, "--output is required"},
        {{"invert", "a.csv", "-o", "m.lyr", "--layers", "four"}, "--layers"},
        {{"invert", "a.csv", "-o", "m.lyr", "--layers", "0"}, "--layers wants 2 to 12, not 0"},
        {{"invert", "a.csv", "-o", ""}, "-o needs a file name, not ''"},
        {{"invert", "a.csv", "-o", "m.lyr", "--ranges", ""}, "--ranges needs a file name, not ''"},
    };
    for (const auto& [args, message] : bad) {
        const ParseResult r = parse_command_line(args);
        ASSERT_TRUE(r.error.has_value()) << message;
        EXPECT_NE(r.error->find(message), std::string::npos) << *r.error;
        EXPECT_EQ(r.usage, "vescontour invert") << *r.error;
    }
}

}  // namespace
}  // namespace vc

namespace vc {
namespace {

TEST_F(Invert, PlotDrawsTheRangesOrNamesABadFile) {
    InvertOptions o;
    o.file = dir_.file("S4.CSV", field_csv());
    o.output = dir_ / "S4.LYR";
    o.ranges = dir_ / "S4.json";
    o.layers = 4;
    ASSERT_EQ(run(o), 0) << said_;
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(run_plot({o.output, dir_ / "S4.svg"}, err, {}, o.ranges), 0) << slurp(err);
    const std::string svg = read_file(dir_ / "S4.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    for (const auto& [bytes, said] : std::vector<std::pair<std::string, std::string>>{
             {"{", "not JSON"},
             {"{\"picks\": []}", "no picks and envelope"},
             {"{\"picks\": [{\"contour\": 10, \"depth\": [1, 2]}], \"envelope\": []}",
              "pick 1 wants a contour and depth"},
             {"{\"picks\": [], \"envelope\": [{\"depth\": -1, \"rho\": [1, 2]}]}",
              "envelope 1's depth is not a number above 0"}}) {
        std::FILE* e = std::tmpfile();
        const std::string bad = dir_.file("BAD.json", bytes);
        EXPECT_EQ(run_plot({o.output, dir_ / "BAD.svg"}, e, {}, bad), 1);
        EXPECT_NE(slurp(e).find(said), std::string::npos) << bytes;
        EXPECT_FALSE(fs::exists(dir_ / "BAD.svg"));
        std::fclose(e);
    }
    std::fclose(err);
}

}  // namespace
}  // namespace vc

namespace vc {
namespace {

TEST(LineFileRanges, TheRangesColumnStandsAnywhere) {
    const LineFile a = parse_line_file("file,ranges,position,data\r\na.lyr,a.json,1,a.csv\r\n");
    ASSERT_EQ(a.entries.size(), 1u);
    EXPECT_EQ(a.entries[0].ranges, "a.json");
    EXPECT_EQ(a.entries[0].data, "a.csv");
    EXPECT_EQ(a.entries[0].position, 1.0f);
    const LineFile b = parse_line_file("file,position,elevation,ranges\na.lyr,1,2,\n");
    EXPECT_EQ(b.entries[0].ranges, "");
    EXPECT_EQ(b.entries[0].elevation, 2.0f);
}

TEST_F(Invert, SectionDrawsEachStationsBands) {
    std::string line = "file,position,ranges\n";
    for (int k = 0; k < 2; ++k) {
        InvertOptions o;
        o.file = dir_.file("S" + std::to_string(k) + ".CSV", field_csv(14));
        o.output = dir_ / ("S" + std::to_string(k) + ".LYR");
        o.ranges = dir_ / ("S" + std::to_string(k) + ".json");
        o.layers = 4;
        ASSERT_EQ(run(o), 0) << said_;
        line += "S" + std::to_string(k) + ".LYR," + std::to_string(10 * k) + ",S" +
                std::to_string(k) + ".json\n";
    }
    SectionOptions s;
    s.line = dir_.file("LINE.CSV", line);
    s.output = dir_ / "SECTION.svg";
    s.contours = dir_ / "CONTOURS.csv";
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(run_section(s, err), 0) << slurp(err);
    const std::string with = read_file(s.output);
    // Each vertex above the stations' depth of investigation (the same at
    // both here) is resolved, each below it not.
    const double doi = nlohmann::json::parse(read_file(dir_ / "S0.json"))["doi"].get<double>();
    const std::string contours = read_file(s.contours);
    ASSERT_EQ(contours.rfind("level,piece,vertex,position,elevation,depth,resolved\r\n", 0), 0u);
    int above = 0, below = 0;
    for (std::size_t at = contours.find('\n') + 1; at < contours.size();) {
        const std::size_t end = contours.find("\r\n", at);
        const std::string row = contours.substr(at, end - at);
        const std::size_t last = row.rfind(',');
        const double depth = std::stod(row.substr(row.rfind(',', last - 1) + 1));
        EXPECT_EQ(row.substr(last + 1), depth <= doi ? "true" : "false") << row;
        (depth <= doi ? above : below) += 1;
        at = end + 2;
    }
    EXPECT_GT(above, 0);
    EXPECT_GT(below, 0);
    s.contours.clear();
    // A station whose ranges file is not one is drawn without its bands.
    dir_.file("S1.json", "[]");
    s.output = dir_ / "SECTION2.svg";
    EXPECT_EQ(run_section(s, err), 1);
    EXPECT_NE(slurp(err).find("S1.json: not a ranges file"), std::string::npos);
    EXPECT_LT(read_file(s.output).size(), with.size());
    std::fclose(err);
}

}  // namespace
}  // namespace vc

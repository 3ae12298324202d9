#include "app/commands/invert_line.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "app/cli/parser.hpp"
#include "app/commands/section.hpp"
#include "io/line_file.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;
using namespace vc::io;
using namespace vc::draw;
using namespace vc::app;
namespace {

namespace fs = std::filesystem;
using vc::test::read_file;
using vc::test::slurp;
using vc::test::TempDir;

const std::string kExamples = std::string(VC_SOURCE_DIR) + "/examples";

class InvertLine : public ::testing::Test {
  protected:
    int run(const InvertOptions& o, const InvertLineOptions& l) {
        std::FILE* err = std::tmpfile();
        const int status = run_invert_line(o, l, err);
        said_ = slurp(err);
        std::fclose(err);
        return status;
    }
    // Every file the run wrote in dir, by name.
    static std::map<std::string, std::string> written(const std::string& dir) {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) {
            out[e.path().filename().string()] = read_file(e.path().string());
        }
        return out;
    }

    TempDir dir_;
    std::string said_;
};

// Line 4 as one piece of work: a model and ranges per station titled by the
// station, and a line file that section draws as it stands; the bytes are
// those of one thread whatever the threads, alone or as one problem.
TEST_F(InvertLine, WritesTheLineWhateverTheThreads) {
    for (const bool lateral : {false, true}) {
        InvertOptions o;
        o.layers = 4;
        InvertLineOptions l;
        l.line = kExamples + "/line4.csv";
        l.lateral = lateral;
        std::map<std::string, std::string> first;
        for (const int jobs : {1, 4}) {
            l.jobs = jobs;
            o.output = dir_ / ("out-" + std::to_string(lateral) + "-" + std::to_string(jobs));
            ASSERT_EQ(run(o, l), 0) << said_;
            const auto files = written(o.output);
            if (jobs == 1) {
                first = files;
                continue;
            }
            EXPECT_EQ(files, first) << "lateral " << lateral;
        }
        ASSERT_EQ(first.size(), 21u);
        EXPECT_EQ(first["L4S03.lyr"].rfind("L4S03\r\nM\r\n4\r\n", 0), 0u) << first["L4S03.lyr"];
        const std::string& line = first["line.csv"];
        EXPECT_EQ(line.rfind("file,position,elevation,data,ranges\r\nL4S01.lyr,50,0,", 0), 0u)
            << line;
        const LineFile parsed = parse_line_file(line);
        ASSERT_EQ(parsed.entries.size(), 10u);
        EXPECT_EQ(parsed.entries[9].file, "L4S10.lyr");
        EXPECT_EQ(parsed.entries[9].position, 500.0f);
        EXPECT_EQ(parsed.entries[9].ranges, "L4S10.ranges.json");
        EXPECT_TRUE(fs::equivalent(fs::path(o.output) / parsed.entries[9].data,
                                   kExamples + "/field/L4S10.csv"));
        SectionOptions s;
        s.line = o.output + "/line.csv";
        s.output = dir_ / "section.svg";
        std::FILE* err = std::tmpfile();
        EXPECT_EQ(run_section(s, err), 0) << slurp(err);
        std::fclose(err);
    }
}

// Each station's depth of investigation is the one a single invert --ranges
// finds from the same data, alone or as one problem; its picks below it are
// marked, and stderr names it.
TEST_F(InvertLine, EachStationHasTheDepthOfItsOwnData) {
    const std::map<std::string, double> single = [&] {
        std::map<std::string, double> out;
        for (const std::string station : {"L4S01", "L4S06"}) {
            InvertOptions one;
            one.file = kExamples + "/field/" + station + ".csv";
            one.layers = 4;
            one.output = dir_ / (station + ".lyr");
            one.ranges = dir_ / (station + ".json");
            std::FILE* err = std::tmpfile();
            EXPECT_EQ(run_invert(one, err), 0) << slurp(err);
            std::fclose(err);
            out[station] = nlohmann::json::parse(read_file(one.ranges))["doi"].get<double>();
        }
        return out;
    }();
    ASSERT_NE(single.at("L4S01"), single.at("L4S06"));
    for (const bool lateral : {false, true}) {
        InvertOptions o;
        o.layers = 4;
        o.output = dir_ / (lateral ? "lateral" : "alone");
        InvertLineOptions l;
        l.line = kExamples + "/line4.csv";
        l.lateral = lateral;
        ASSERT_EQ(run(o, l), 0) << said_;
        for (const auto& [station, doi] : single) {
            const nlohmann::json ranges =
                nlohmann::json::parse(read_file(o.output + "/" + station + ".ranges.json"));
            EXPECT_EQ(ranges["doi"].get<double>(), doi) << station << " lateral " << lateral;
            ASSERT_FALSE(ranges["picks"].empty());
            int below = 0;
            for (const auto& p : ranges["picks"]) {
                EXPECT_EQ(p["below_doi"].get<bool>(), p["depth"][1].get<double>() > doi)
                    << station << " " << p.dump();
                below += p["below_doi"].get<bool>() ? 1 : 0;
            }
            if (station == "L4S06") {
                EXPECT_GT(below, 0) << station;
            }
        }
        EXPECT_NE(said_.find("line 2 (L4S01): depth of investigation "), std::string::npos)
            << said_;
        EXPECT_NE(said_.find("line 11 (L4S10): depth of investigation "), std::string::npos)
            << said_;
    }
}

// The bundled examples/line4-inverted is what invert --line line4.csv
// --lateral 3 -o line4-inverted writes from examples/ today, byte for byte:
// run on a copy of line4.csv and field/ so that the data column comes out
// the same relative path.
TEST_F(InvertLine, TheBundledInvertedLineIsWhatItWritesNow) {
    fs::create_directory(dir_ / "field");
    fs::copy_file(kExamples + "/line4.csv", dir_ / "line4.csv");
    for (const auto& e : fs::directory_iterator(kExamples + "/field")) {
        if (e.path().extension() == ".csv") {
            fs::copy_file(e.path(), fs::path(dir_ / "field") / e.path().filename());
        }
    }
    InvertOptions o;
    o.output = dir_ / "line4-inverted";
    InvertLineOptions l;
    l.line = dir_ / "line4.csv";
    l.lateral = true;
    l.lateral_factor = 3;
    ASSERT_EQ(run(o, l), 0) << said_;
    const auto bundled = written(kExamples + "/line4-inverted");
    ASSERT_EQ(bundled.size(), 21u);
    const auto now = written(o.output);
    for (const auto& [name, bytes] : now) {
        ASSERT_TRUE(bundled.count(name)) << name << " is not bundled";
        EXPECT_EQ(bundled.at(name), bytes) << name << " drifted: write it again from examples/";
    }
    EXPECT_EQ(bundled.size(), now.size());
    // The joint problem's ranges keep to the search box (no resistivity
    // beyond 10^7 ohm-m): where the data do not bound a layer, the end is open.
    int open = 0;
    for (const auto& [name, bytes] : now) {
        if (name.find(".ranges.json") == std::string::npos) continue;
        const nlohmann::json doc = nlohmann::json::parse(bytes);
        for (const nlohmann::json& layer : doc["layers"]) {
            for (const nlohmann::json& v : layer["rho"]) {
                if (v.is_null()) {
                    ++open;
                } else {
                    EXPECT_LE(v.get<double>(), 1e7) << name;
                }
            }
        }
    }
    EXPECT_GT(open, 0);
}

// A station whose data cannot be read is named by its row and left out; the
// others are written, and the exit status says one failed. A borehole's depth
// in the fix column is held in that station's model.
TEST_F(InvertLine, OneFailingStationLeavesTheOthersWritten) {
    const std::string line = dir_.file("line.csv",
                                       "file,position,data,fix\n"
                                       "A.lyr,0," +
                                           kExamples +
                                           "/field/L4S01.csv,\n"
                                           "B.lyr,50," +
                                           kExamples +
                                           "/field/MISSING.csv,\n"
                                           "C.lyr,100," +
                                           kExamples + "/field/L4S03.csv,d2=9.5\n");
    for (const bool lateral : {false, true}) {
        InvertOptions o;
        o.layers = 4;
        o.output = dir_ / (lateral ? "lateral" : "alone");
        InvertLineOptions l;
        l.line = line;
        l.lateral = lateral;
        EXPECT_EQ(run(o, l), 1);
        EXPECT_NE(said_.find("MISSING.csv: File not found (error 53)"), std::string::npos) << said_;
        EXPECT_NE(said_.find("line 3 (B): its field data could not be read; not inverted"),
                  std::string::npos)
            << said_;
        EXPECT_NE(said_.find("2 of 3 stations written"), std::string::npos) << said_;
        const auto files = written(o.output);
        EXPECT_EQ(files.size(), 5u);
        EXPECT_EQ(files.count("B.lyr"), 0u);
        const std::string& c = files.at("C.lyr");
        // The second depth of the model file: the borehole's, to 0.1 %.
        const std::size_t at = c.find("\r\n", c.find("\r\n4\r\n") + 5) + 2;
        const double depth = std::stod(c.substr(at));
        EXPECT_NEAR(depth, 9.5, 9.5 * 2e-3) << c;
        EXPECT_EQ(files.at("line.csv").find("B.lyr"), std::string::npos);
    }
}

// A line on map coordinates: the distances along it come from its CRS, and
// line.csv keeps the map columns and elevations for section --crs.
TEST_F(InvertLine, ALineOnTheMapKeepsItsColumns) {
    const std::string line = dir_.file("utm.csv",
                                       "file,x,y,elevation,data\n"
                                       "A.lyr,512310.0,5351180.0,101.2," +
                                           kExamples +
                                           "/field/L4S01.csv\n"
                                           "B.lyr,512355.9,5351206.5,101.5," +
                                           kExamples +
                                           "/field/L4S02.csv\n"
                                           "C.lyr,512401.2,5351233.7,102.25," +
                                           kExamples + "/field/L4S03.csv\n");
    InvertOptions o;
    o.layers = 4;
    o.output = dir_ / "out";
    InvertLineOptions l;
    l.line = line;
    l.lateral = true;
    EXPECT_EQ(run(o, l), 2);
    EXPECT_NE(said_.find("--crs"), std::string::npos) << said_;
    l.crs = "EPSG:32633";
    ASSERT_EQ(run(o, l), 0) << said_;
    const std::string written = read_file(o.output + "/line.csv");
    EXPECT_EQ(written.rfind("file,x,y,elevation,data,ranges\r\n"
                            "A.lyr,512310,5351180,101.2,",
                            0),
              0u)
        << written;
    EXPECT_NE(written.find("\r\nC.lyr,512401.2,5351233.7,102.25,"), std::string::npos) << written;
    SectionOptions s;
    s.line = o.output + "/line.csv";
    s.crs = l.crs;
    s.output = dir_ / "section.svg";
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(run_section(s, err), 0) << slurp(err);
    std::fclose(err);
}

// The progress line is for a terminal: drawn there (stations done of all)
// and cleared at the end, never written into a file or a pipe.
TEST_F(InvertLine, ProgressOnATerminalOnly) {
    const std::string line = dir_.file("line.csv",
                                       "file,position,data\n"
                                       "A.lyr,0," +
                                           kExamples +
                                           "/field/L4S01.csv\n"
                                           "B.lyr,50," +
                                           kExamples + "/field/L4S02.csv\n");
    InvertOptions o;
    o.layers = 3;
    o.output = dir_ / "out";
    InvertLineOptions l;
    l.line = line;
    l.jobs = 1;
    ASSERT_EQ(run(o, l), 0) << said_;
    EXPECT_EQ(said_.find('\r'), std::string::npos) << said_;

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    std::FILE* terminal = std::fopen(::ptsname(master), "w");
    ASSERT_NE(terminal, nullptr);
    std::string shown;
    std::thread reader([&] {
        char buf[4096];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) shown.append(buf, n);
    });
    EXPECT_EQ(run_invert_line(o, l, terminal), 0);
    std::fclose(terminal);  // the reader sees the end
    reader.join();
    ::close(master);
    // The first and the last state are always drawn; those between only when a
    // tenth of a second has passed since the last, which a fast fit may not take.
    EXPECT_NE(shown.find("stations [..............................] 0/2"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("] 2/2\r\033[Kvescontour: line 2 (A): 3 layers"), std::string::npos)
        << shown;
}

// One sounding with a borehole's depth: the model holds it, and its ranges
// are those of the data, open where the data set no limit.
TEST_F(InvertLine, OneSoundingHoldsADepth) {
    InvertOptions o;
    o.file = kExamples + "/field/L4S03.csv";
    o.fixes = {"d2=9.5"};
    o.output = dir_ / "s03.lyr";
    o.ranges = dir_ / "s03.json";
    std::FILE* err = std::tmpfile();
    ASSERT_EQ(run_invert(o, err), 0) << slurp(err);
    const std::string said = slurp(err);
    std::fclose(err);
    EXPECT_NE(said.find("L4S03.csv: 5 layers, chi2 "), std::string::npos) << said;
    const std::string model = read_file(o.output);
    ASSERT_EQ(model.rfind("L4S03.csv\r\nM\r\n5\r\n", 0), 0u) << model;
    const std::size_t second = model.find("\r\n", model.find("\r\n5\r\n") + 5) + 2;
    EXPECT_NEAR(std::stod(model.substr(second)), 9.5, 9.5e-3) << model;
    const nlohmann::json ranges = nlohmann::json::parse(read_file(o.ranges));
    EXPECT_EQ(ranges["layers"].size(), 5u);
    // Every end the data set lies inside the search box (resistivities to
    // 22,790 ohm-m, thicknesses to 4,640 m here); the others are open.
    for (const nlohmann::json& layer : ranges["layers"]) {
        for (const char* q : {"rho", "thickness"}) {
            if (layer[q].is_null()) continue;
            for (const nlohmann::json& v : layer[q]) {
                if (!v.is_null()) {
                    EXPECT_LT(v.get<double>(), 22790.0 * (1 + 1e-9)) << layer;
                }
            }
        }
    }
    EXPECT_NE(said.find("the data set no upper limit"), std::string::npos) << said;
    EXPECT_GT(ranges["doi"].get<double>(), 0.0);
    EXPECT_NE(said.find("L4S03.csv: depth of investigation "), std::string::npos) << said;

    o.fixes = {"d0=9.5"};
    err = std::tmpfile();
    EXPECT_EQ(run_invert(o, err), 2);
    EXPECT_NE(slurp(err).find("not 'd0=9.5'"), std::string::npos);
    std::fclose(err);
}

TEST_F(InvertLine, UsageErrorsNameTheirCause) {
    const std::string line = dir_.file("line.csv",
                                       "file,position,data\n"
                                       "x/S1.lyr,0,a.csv\n"
                                       "y/s1.LYR,50,b.csv\n");
    struct Case {
        InvertOptions o;
        InvertLineOptions l;
        const char* said;
    };
    InvertOptions titled;
    titled.title = "T";
    InvertOptions ranged;
    ranged.ranges = "r.json";
    InvertOptions smooth;
    smooth.smooth = true;
    InvertOptions depth;
    depth.fixes = {"d0=3"};
    InvertLineOptions lateral;
    lateral.lateral = true;
    const Case cases[] = {
        {titled, {}, "--line titles each model by its station"},
        {ranged, {}, "--ranges names one file"},
        {smooth, lateral, "--lateral goes with a layered fit, not --smooth"},
        {depth, {}, "'d0=3'"},
        {{}, {}, "lines 2 and 3 are both station 's1'"},
    };
    for (Case c : cases) {
        c.o.output = dir_ / "out";
        c.l.line = line;
        EXPECT_EQ(run(c.o, c.l), 2) << c.said;
        EXPECT_NE(said_.find(c.said), std::string::npos) << said_;
    }
    // An output on an input, through another spelling of its directory too.
    const std::pair<std::string, const char*> clashes[] = {
        {dir_.file("out/line.csv", "file,position,data\nA.lyr,0,a.csv\n"),
         "would overwrite the line file"},
        {dir_.file("in/l.csv", "file,position,data\nA.lyr,0,../out/A.lyr\n"),
         "/A.lyr' would overwrite the field data of line 2 (A)"},
    };
    for (const auto& [clash, said] : clashes) {
        InvertOptions o;
        o.output = dir_ / "in/../out";
        InvertLineOptions l;
        l.line = clash;
        EXPECT_EQ(run(o, l), 2) << said;
        EXPECT_NE(said_.find(said), std::string::npos) << said_;
    }
}

TEST(InvertLineCommandLine, OptionsAndTheirChecks) {
    ParseResult r = parse_command_line(
        {"invert", "--line", "l.csv", "-o", "d", "-j", "3", "--lateral", "--layers", "4"});
    ASSERT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.line.invert_line.line, "l.csv");
    EXPECT_EQ(r.line.invert_line.jobs, 3);
    EXPECT_TRUE(r.line.invert_line.lateral);
    EXPECT_EQ(r.line.invert_line.lateral_factor, 0.0);
    r = parse_command_line({"invert", "--line", "l.csv", "-o", "d", "--lateral", "1.5"});
    ASSERT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.line.invert_line.lateral_factor, 1.5);
    const std::pair<std::vector<std::string>, const char*> bad[] = {
        {{"invert", "--line", "l.csv", "-o", "d", "--lateral", "1"},
         "--lateral wants a factor above 1, not '1'"},
        {{"invert", "--line", "l.csv", "-o", "d", "--lateral", "x"},
         "--lateral wants a factor above 1, not 'x'"},
        {{"invert", "--line", "l.csv", "-o", "d", "-j", "0"}, "--jobs wants 1 or more, not 0"},
        {{"invert", "f.csv", "-o", "m.lyr", "--lateral"}, "--lateral goes with --line"},
        {{"invert", "f.csv", "-o", "m.lyr", "-j", "2"}, "--jobs goes with --line"},

        {{"invert", "f.csv", "--line", "l.csv", "-o", "d"},
         "invert takes a field-data file or --line LINE.csv, not both"},
    };
    for (const auto& [args, said] : bad) {
        EXPECT_EQ(parse_command_line(args).error, said) << args.back();
    }
}

}  // namespace
}  // namespace vc

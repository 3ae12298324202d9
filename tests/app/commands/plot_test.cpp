#include "app/commands/plot.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "app/commands/command_fixture.hpp"
#include "forward/response.hpp"
#include "io/field_data.hpp"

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

using test::kFalling;
using test::kGood;
using test::read_file;
using test::sounding_of;

class Plot : public test::CommandTest {};

TEST_F(Plot, PlotWritesEachFormatOrNamesWhatFailed) {
    const std::string a = file("a.lyr", kGood);
    const std::pair<const char*, std::string> formats[] = {
        {"p.svg", "<?xml"}, {"p.PNG", "\x89PNG"}, {"p.pdf", "%PDF-"}};
    for (const auto& [name, magic] : formats) {
        EXPECT_EQ(run_plot({a, out(name)}, err_), 0);
        EXPECT_EQ(read_file(out(name)).substr(0, magic.size()), magic) << name;
    }
    EXPECT_EQ(err(), "");

    const std::string shorter = file("short.lyr", "T\r\nM\r\n3\r\n1,2\r\n");
    const std::set<std::string> before = listing();
    EXPECT_EQ(run_plot({shorter, out("q.svg")}, err_), 1);
    EXPECT_EQ(run_plot({a, out("none/q.svg")}, err_), 1);
    EXPECT_EQ(err(), "vescontour: " + shorter + ": Input past end of file (error 62)\n" +
                         "vescontour: cannot write " + out("none/q.svg") +
                         ": No such file or directory\n");
    EXPECT_EQ(listing(), before);
}

TEST_F(Plot, UsageErrorsWriteNothing) {
    const std::string a = file("a.lyr", kGood);
    const std::set<std::string> before = listing();
    EXPECT_EQ(run_plot({a, out("p.jpeg")}, err_), 2);
    EXPECT_EQ(err(), "vescontour: plot: the output '" + out("p.jpeg") +
                         "' must end in .svg, .png or .pdf\n"
                         "Try 'vescontour plot --help' for more information.\n");
    EXPECT_EQ(listing(), before);
}

// An output on an input would lose it: a usage error before anything is
// read or written.
TEST_F(Plot, AnOutputOnAnInputIsAUsageError) {
    const std::string svg_input = file("in.svg", kGood);
    EXPECT_EQ(run_plot({svg_input, svg_input}, err_), 2);
    EXPECT_EQ(err(), "vescontour: plot: -o '" + svg_input + "' would overwrite the sounding '" +
                         svg_input + "'\nTry 'vescontour plot --help' for more information.\n");
    EXPECT_EQ(read_file(svg_input), kGood);
}

// An output that could never be written is found before the sounding is read.
TEST_F(Plot, AnOutputThatCouldNeverBeWrittenIsFoundBeforeTheWork) {
    const std::string missing = out("missing.lyr");
    const std::set<std::string> before = listing();
    EXPECT_EQ(run_plot({missing, out("no/p.svg")}, err_), 1);
    EXPECT_EQ(err(),
              "vescontour: cannot write " + out("no/p.svg") + ": No such file or directory\n");
    EXPECT_EQ(listing(), before);
}

// No message shows a byte of a name that could drive the terminal: names are
// quoted as ls quotes them.
TEST_F(Plot, NamesAreShownWithoutControlBytes) {
    const std::string odd = "odd\x1b[2J\nname";
    const std::string a = file("a.lyr", kGood);
    const std::string dir = dir_.string();
    // DIR/odd...name followed by rest, as a message shows it.
    const auto shown = [&](const std::string& rest) {
        return "'" + dir + "/odd'$'\\033''[2J'$'\\n''name" + rest + "'";
    };
    struct Case {
        std::function<int()> run;
        int status;
        std::string message;
    };
    const std::string plot_help = "\nTry 'vescontour plot --help' for more information.\n";
    const Case cases[] = {
        {[&] {
             return run_plot({out(odd + ".none.lyr"), out("p.svg")}, err_);
         },
         1, "vescontour: " + shown(".none.lyr") + ": File not found (error 53)\n"},
        {[&] {
             return run_plot({a, out(odd + ".jpg")}, err_);
         },
         2,
         "vescontour: plot: the output " + shown(".jpg") + " must end in .svg, .png or .pdf" +
             plot_help},
        {[&] {
             return run_plot({a, out(odd + "/p.svg")}, err_);
         },
         1, "vescontour: cannot write " + shown("/p.svg") + ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), c.status) << c.message;
        EXPECT_EQ(err(), c.message);
    }
}

// The curve panel of data read at several MN/2: a branch of the model's curve
// for each MN/2 over its readings' AB/2, so that each datum lies beside the
// curve of its own geometry (the ideal curve once stood at 21 beside 29.23
// read at AB/2 10, MN/2 5, which the model gives as 29); Wenner's curve
// reaches its last datum (it once stopped at a = 136 before 150).
TEST_F(Plot, TheCurvePanelHasABranchForEachMN2OfTheData) {
    const std::string model = std::string(VC_SOURCE_DIR) + "/examples/drive_c/LINE4/L4S05.LYR";
    const Sounding s = sounding_of(model);
    const EarthLayers earth = earth_layers_of(s.model);
    const struct {
        const char* csv;
        std::size_t branches;
    } cases[] = {
        {"ab2,mn2,rhoa\n1,0.5,148.5\n6.81,0.5,29.61\n10,0.5,21.17\n10,5,29.23\n100,5,88.25\n"
         "100,25,85.6\n464,25,151.7\n",
         3},
        {"a,rhoa\n1,140\n30,45\n150,95\n", 1},
    };
    for (const auto& c : cases) {
        const FieldData data = parse_field_data(c.csv);
        CurvePanel panel;
        ASSERT_TRUE(make_curve_panel(model, s, PlotCurveOptions{}, &data, panel, err_));
        std::vector<std::size_t> starts = panel.branch_starts;
        if (starts.empty()) starts.push_back(0);
        EXPECT_EQ(starts.size(), c.branches) << c.csv;
        starts.push_back(panel.spacing.size());
        // The branches come in the order of their MN/2's first reading.
        std::vector<double> mn2s;
        for (const FieldReading& r : data.readings)
            if (std::find(mn2s.begin(), mn2s.end(), r.electrodes.mn2) == mn2s.end())
                mn2s.push_back(r.electrodes.mn2);
        for (const FieldReading& r : data.readings) {
            const double x = data.wenner ? 2 * r.electrodes.mn2 : r.electrodes.ab2;
            const std::size_t b =
                data.wenner
                    ? 0
                    : static_cast<std::size_t>(
                          std::find(mn2s.begin(), mn2s.end(), r.electrodes.mn2) - mn2s.begin());
            // The branch spans the reading and, read there (linearly in log-log
            // between its points), gives the model at the reading's geometry.
            const double model_rhoa = apparent_resistivity(earth, std::span(&r.electrodes, 1))[0];
            bool found = false;
            for (std::size_t i = starts[b]; i + 1 < starts[b + 1]; ++i) {
                if (!(panel.spacing[i] <= x && x <= panel.spacing[i + 1])) continue;
                const double t = std::log(x / panel.spacing[i]) /
                                 std::log(panel.spacing[i + 1] / panel.spacing[i]);
                const double read =
                    std::exp((1 - t) * std::log(panel.rhoa[i]) + t * std::log(panel.rhoa[i + 1]));
                EXPECT_NEAR(read / model_rhoa, 1, 0.01)
                    << "at " << x << " MN/2 " << r.electrodes.mn2;
                found = true;
                break;
            }
            EXPECT_TRUE(found) << "no branch spans the reading at " << x << " MN/2 "
                               << r.electrodes.mn2;
        }
    }
}

// The curve panel: field data beside the model's curve; a data file that
// fails is named and nothing is written.
TEST_F(Plot, PlotWithFieldData) {
    const std::string a = file("a.lyr", kGood);
    PlotCurveOptions curve;
    curve.data = file("a.csv", "ab2,mn2,rhoa,error\r\n1,0.2,80,0.03\r\n10,1,50,0.03\r\n");
    EXPECT_EQ(run_plot({a, out("p.png")}, err_, curve), 0);
    EXPECT_EQ(read_file(out("p.png")).substr(0, 4), "\x89PNG");
    EXPECT_EQ(err(), "");
    // Spacings in feet beside depths in metres: drawn without the curve, said.
    curve.data = file("feet.csv", "AB/2 (ft),rhoa\r\n1,80\r\n10,50\r\n");
    EXPECT_EQ(run_plot({a, out("f.png")}, err_, curve), 0);
    EXPECT_EQ(err(), "vescontour: " + a + ": warning: no sounding curve: " + curve.data +
                         " gives its spacings in FT, the model its depths in M\n");
    curve.data = file("b.csv", "ab2,rhoa\r\n1,-80\r\n");
    const std::set<std::string> before = listing();
    EXPECT_EQ(run_plot({a, out("q.png")}, err_, curve), 1);
    EXPECT_EQ(err(),
              "vescontour: " + curve.data + ": line 2: the apparent resistivity is not above 0\n");
    EXPECT_EQ(listing(), before);
}

// What the reading noticed is said as report says it, once; a profile whose
// depths do not increase is drawn with a warning; neither changes the status.
TEST_F(Plot, PlotSaysTheNotesAndWarnsOfDepthsThatDoNotIncrease) {
    struct Case {
        const char* name;
        const char* bytes;
        int status;
        std::string message;  // each line after "DIR/NAME"
    };
    const Case cases[] = {
        {"falling.lyr", kFalling, 0,
         ":5: the depth of layer 2, 2, is not below that of layer 1, 10; depths increase from "
         "the top layer down\n"
         "vescontour: @: warning: the profile's depths do not increase; its picks may be "
         "missing\n"},
        {"noted.lyr", "NOTED\r\nM\r\n3\r\n2x,100\r\n10,10\r\n50,1000\r\n", 0,
         ":4: \"2x\" is read as 2, the number ending before \"x\"; write the number with digits "
         "only\n"},
        {"short.lyr", "T\r\nM\r\n3\r\n1x,2\r\n", 1,
         ":4: \"1x\" is read as 1, the number ending before \"x\"; write the number with digits "
         "only\n"
         "vescontour: @: Input past end of file (error 62)\n"},
    };
    for (const Case& c : cases) {
        const std::string path = file(c.name, c.bytes);
        std::string want = path + c.message;
        for (std::size_t at; (at = want.find('@')) != std::string::npos;) want.replace(at, 1, path);
        EXPECT_EQ(run_plot({path, out("p.svg")}, err_), c.status) << c.name;
        EXPECT_EQ(err(), want);
        EXPECT_EQ(fs::exists(out("p.svg")), c.status == 0) << c.name;
        fs::remove(out("p.svg"));
    }
}

}  // namespace
}  // namespace vc

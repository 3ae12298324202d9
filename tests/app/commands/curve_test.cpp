// The curve command, read back with real parsers (Python's csv module,
// nlohmann's JSON); every number compared bit for bit with the forward
// response of the model as the core reads it.
#include "app/commands/curve.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/sounding.hpp"
#include "host/file_table.hpp"
#include "io/line_file.hpp"
#include "io/table_text.hpp"
#include "python_csv.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::io;
using namespace vc::host;
using namespace vc::app;
namespace {

using vc::test::slurp;
using vc::testing::csv_rows;

// Demands that the whole text is a number. Trailing characters give -1, which none of the positive
// values compared here can equal; text that does not start with a number makes std::stod throw,
// which fails the test.
double number(const std::string& text) {
    std::size_t used = 0;
    const double v = std::stod(text, &used);
    return used == text.size() ? v : -1.0;
}

// Depths rise from 2 to 10 to 50, so the upper layers have thicknesses 2 and 8 and a curve can be
// computed.
constexpr const char* kModel = "T\r\nM\r\n3\r\n2,100\r\n10,10\r\n50,1000\r\n";

// Each test gets a new fixture object and with it fresh, empty output streams. They are opened as
// the members are built, before the test body runs.
class Curves : public ::testing::Test {
  protected:
    void TearDown() override {
        std::fclose(out_);
        std::fclose(err_);
    }
    // Builds the expected model through the core's own reader, so that the tests can ask for equal
    // doubles instead of close ones. The levels are loaded first because process_sounding takes
    // them, and the number 1 has to be the same in open_host and process_sounding, since it is
    // what links the file to the reader.
    EarthLayers earth(const std::string& path) {
        FileTable files;
        files.open_host(1, path);
        ContourLevels levels;
        load_contour_levels(levels);
        Sounding s;
        process_sounding(files, 1, levels, s);
        return earth_layers_of(s.model);
    }
    test::TempDir dir_;
    std::FILE* out_ = std::tmpfile();
    std::FILE* err_ = std::tmpfile();
};

TEST_F(Curves, CsvReadsBackToTheResponse) {
    // The comma and the blank in the name force the CSV writer to quote the field; row[0] below
    // shows that a real parser gets the name back whole.
    const std::string a = dir_.file("a, quoted.lyr", kModel);
    const std::string missing = dir_ / "missing.lyr";
    // Layer 2 ends at 2 under a layer ending at 5, which makes its thickness 2 - 5 = -3, so no
    // curve exists.
    const std::string flat = dir_.file("flat.lyr", "T\r\nM\r\n3\r\n5,100\r\n2,10\r\n50,1000\r\n");
    CurveOptions o;
    o.array.spacings = {1, 10, 100};
    o.array.mn2 = 0.5;
    o.files = {a, missing, flat};
    // One good file among three still gives status 1, and the good one's rows are written all the
    // same.
    EXPECT_EQ(run_curve(o, out_, err_), 1);
    // Faults come in the order of the files. The flat model has two lines: the note on its depths,
    // which starts with file and line, and then the refusal, which starts with the program's name.
    EXPECT_EQ(slurp(err_), "vescontour: " + missing + ": File not found (error 53)\n" + flat +
                               ":5: the depth of layer 2, 2, is not below that of layer 1, 5; "
                               "depths increase from the top layer down\n" +
                               "vescontour: " + flat +
                               ": no curve: the thickness of layer 2 is not above 0\n");
    const std::string csv = slurp(out_);
    const auto rows = csv_rows(dir_.file("out.csv", csv));
    // One header and three spacings of the good model; the two refused files add no row.
    ASSERT_EQ(rows.size(), 4u) << csv;
    // The 17 characters of the header plus CR LF make 19, so this also fixes the line ending.
    EXPECT_EQ(csv.substr(0, 19), "file,ab2,mn2,rhoa\r\n");
    const std::vector<Electrodes> spreads = {{1, 0.5}, {10, 0.5}, {100, 0.5}};
    const std::vector<double> want = apparent_resistivity(earth(a), spreads);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& row = rows[i + 1];
        ASSERT_EQ(row.size(), 4u);
        EXPECT_EQ(row[0], a);
        EXPECT_EQ(number(row[1]), spreads[i].ab2);
        EXPECT_EQ(number(row[2]), 0.5);
        // Compared for equality: the number must be written with enough digits to read back as the
        // same double.
        EXPECT_EQ(number(row[3]), want[i]) << row[3];
    }
}

TEST_F(Curves, JsonWithFieldDataGivesTheMisfit) {
    const std::string a = dir_.file("a.lyr", kModel);
    // The column a makes these Wenner spacings, and the error column gives every reading a
    // relative error of 0.05. No array is set in the options, so the data decide it.
    const std::string data =
        dir_.file("a.csv", "a,rhoa,error\r\n1,95,0.05\r\n4,60,0.05\r\n20,30,0.05\r\n");
    CurveOptions o;
    o.data = data;
    o.json = true;
    o.files = {a, dir_ / "missing.lyr"};
    EXPECT_EQ(run_curve(o, out_, err_), 1);
    const nlohmann::json doc = nlohmann::json::parse(slurp(out_));
    ASSERT_EQ(doc["curves"].size(), 1u);
    const nlohmann::json& c = doc["curves"][0];
    EXPECT_EQ(c["array"], "wenner");  // the data's own
    const std::vector<Electrodes> spreads = {wenner_electrodes(1), wenner_electrodes(4),
                                             wenner_electrodes(20)};
    const std::vector<double> want = apparent_resistivity(earth(a), spreads);
    const double field[] = {95, 60, 30};
    double squares = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const nlohmann::json& p = c["points"][i];
        // In a Wenner spread the potential electrodes are a apart, so a is twice MN/2: for a = 4,
        // mn2 is 2.
        EXPECT_EQ(p["a"].get<double>(), 2 * spreads[i].mn2);
        EXPECT_EQ(p["ab2"].get<double>(), spreads[i].ab2);
        EXPECT_EQ(p["rhoa"].get<double>(), want[i]);
        EXPECT_EQ(p["data"].get<double>(), field[i]);
        // Sums the squared relative deviations of model from reading. A response of 99 against a
        // reading of 90, for instance, would add (1.1 - 1) squared, 0.01.
        squares += (want[i] / field[i] - 1) * (want[i] / field[i] - 1);
    }
    EXPECT_EQ(c["misfit"]["points"], 3);
    // The misfit is the root of the mean square, in percent. A small tolerance is allowed because
    // the command may round its sum differently.
    EXPECT_NEAR(c["misfit"]["rms_percent"].get<double>(), 100 * std::sqrt(squares / 3), 1e-12);
    // Each square is weighed by the relative error squared, 0.05 * 0.05 = 0.0025, and the mean is
    // taken over the three points.
    EXPECT_NEAR(c["misfit"]["chi2"].get<double>(), squares / 3 / 0.0025, 1e-9);
    // The missing file appears as an entry in the same document, with its error number, so the
    // output stays valid JSON when a file fails.
    ASSERT_EQ(doc["errors"].size(), 1u);
    EXPECT_EQ(doc["errors"][0]["error"], 53);
}

TEST_F(Curves, TheLinesDataColumnGivesEachStationItsOwn) {
    dir_.file("m/a.lyr", kModel);
    dir_.file("m/b.lyr", kModel);
    dir_.file("m/c.lyr", kModel);
    dir_.file("f/a.csv", "ab2,mn2,rhoa\r\n3,0.5,80\r\n30,5,40\r\n");
    dir_.file("f/c.csv", "ab2,rhoa\r\n3,eighty\r\n");
    // The paths in the line file are relative, and the expected names below show them resolved
    // against the directory of that file, not the working directory.
    const std::string line = dir_.file(
        "line.csv",
        "file,position,data\r\nm/a.lyr,0,f/a.csv\r\nm/b.lyr,10,\r\nm/c.lyr,20,f/c.csv\r\n");
    CurveOptions o;
    // The models come from the line file alone, so the list of files stays empty.
    o.line = line;
    o.files = {};
    EXPECT_EQ(run_curve(o, out_, err_), 1);
    EXPECT_EQ(slurp(err_), "vescontour: " + dir_.path() +
                               "/f/c.csv: line 2: the rhoa 'eighty' is not a number\n");
    const auto rows = csv_rows(dir_.file("out.csv", slurp(out_)));
    // Has to be an ASSERT: rows[3] is indexed below.
    ASSERT_GE(rows.size(), 4u);
    // The data column is in the header as soon as a station has readings, and stations without any
    // leave it empty.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"file", "ab2", "mn2", "rhoa", "data"}));
    EXPECT_EQ(rows[1][0], dir_.path() + "/m/a.lyr");
    EXPECT_EQ(rows[1][4], "80");
    EXPECT_EQ(rows[2][4], "40");
    EXPECT_EQ(rows[3][0], dir_.path() + "/m/b.lyr");
    EXPECT_EQ(rows[3][4], "");  // no data: the usual spacings
    // Rows 1 and 2 are the two readings of the first station; everything after them must belong to
    // the second. The third, whose data file was refused, thus leaves no row behind.
    for (std::size_t r = 3; r < rows.size(); ++r) EXPECT_EQ(rows[r][0], dir_.path() + "/m/b.lyr");
}

TEST_F(Curves, DataOfTheOtherArrayAreNamed) {
    const std::string a = dir_.file("a.lyr", kModel);
    CurveOptions o;
    o.data = dir_.file("a.csv", "a,rhoa\r\n1,95\r\n");
    // Marks the array as asked for by the user. It then may not give way to the one the data
    // imply, as it does in the JSON test above, and the disagreement becomes a refusal.
    o.array_given = true;  // --array schlumberger
    o.files = {a};
    EXPECT_EQ(run_curve(o, out_, err_), 1);
    EXPECT_NE(slurp(err_).find("holds Wenner spacings (a); give --array wenner"),
              std::string::npos);
}

// What curve cannot draw is refused, naming the file and the line that
// cause it, never an empty curve or a number JSON has not.
TEST_F(Curves, RefusalsNameTheirCause) {
    const std::string model = dir_.file("a.lyr", kModel);
    const std::string feet = dir_.file("feet.csv", "AB/2 (ft),rhoa\r\n3,80\r\n");
    const std::string tiny = dir_.file("tiny.csv", "ab2,rhoa\r\n\r\n3,1e-200\r\n");
    const std::string wide = dir_.file("wide.lyr", kModel);
    // The options of each case: --data, --mn2 and the model.
    const auto options = [](const std::string& data, double mn2, const std::string& file) {
        CurveOptions o;
        o.data = data;
        o.array.mn2 = mn2;
        o.json = true;
        o.files = {file};
        return o;
    };
    const struct {
        CurveOptions options;
        std::string err;
    } cases[] = {
        {options(feet, 0, model), "vescontour: " + model + ": no curve: " + feet +
                                      " gives its spacings in FT, the model its depths in M\n"},
        {options(tiny, 0, model),
         "vescontour: " + tiny +
             ": line 3: the rhoa '1e-200' is outside the range of a reading, 1e-30 to 1e30 in "
             "size\n"},
        {options("", 1e100, wide),
         "vescontour: " + wide +
             ": no curve: MN/2 1e+100 is not below any of the usual spacings AB/2 (the last is "
             "100); MN/2 must be below AB/2\n"},
    };
    for (const auto& c : cases) {
        // Each case has its own streams, so that its error text can be compared whole.
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        EXPECT_EQ(run_curve(c.options, out, err), 1);
        EXPECT_EQ(slurp(err), c.err);
        const std::string json = slurp(out);
        // A refusal may leave the output empty; when something is written, it must parse as JSON.
        if (!json.empty()) {
            EXPECT_TRUE(nlohmann::json::accept(json)) << json;
        }
        EXPECT_EQ(json.find("inf"), std::string::npos) << json;
        std::fclose(out);
        std::fclose(err);
    }
}

// JSON has no notation for infinity or NaN, so both become null. Very small values keep their
// digits, and a float is written with the digits a float needs: 0.1f widened to double would come
// out as 0.10000000149011612.
TEST(JsonNumber, NoInfinityAndNoNaN) {
    EXPECT_EQ(json_number(std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(json_number(-std::numeric_limits<float>::infinity()), "null");
    EXPECT_EQ(json_number(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(json_number(1e-200), "1e-200");
    EXPECT_EQ(json_number(0.1f), "0.1");
}

// curve --line reads its line file within the same bound as section.
TEST_F(Curves, ALineFileAboveItsBoundIsRefusedWithItsSize) {
    const std::string big = dir_.file("big.csv", "file,position\n");
    // Grows the file to one byte past the limit, 67108864 + 1, the smallest size that must be
    // refused.
    std::filesystem::resize_file(big, kLineFileLimit + 1);
    CurveOptions o;
    o.line = big;
    EXPECT_EQ(run_curve(o, out_, err_), 1);
    EXPECT_EQ(slurp(err_), "vescontour: " + big +
                               ": 67108865 bytes, larger than a line file may be (67108864 "
                               "bytes)\n");
}

}  // namespace
}  // namespace vc

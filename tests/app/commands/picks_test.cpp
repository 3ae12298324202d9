// The picks as data, read back with real parsers: Python's csv module for the
// CSV, nlohmann's parser for the JSON; every number compared bit for bit with
// the core's single-precision values.
#include "app/commands/picks.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/cp437.hpp"
#include "core/sounding.hpp"
#include "core/text.hpp"
#include "host/file_table.hpp"
#include "python_csv.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::host;
using namespace vc::app;
namespace {

// Numbers parsed straight into single precision (strtof), not through double.
using FloatJson = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t,
                                       std::uint64_t, float>;

using vc::test::slurp;
using vc::testing::csv_rows;

// The bits of the single-precision value the text reads back to; a text that
// is not wholly a number gives a value no float has.
std::uint64_t bits_of(const std::string& text) {
    float v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The all-ones value needs the 64-bit return type: a float's bits fill only the low 32, so no
    // float matches it. An empty cell ends here by its error code, and "70x" because the end
    // pointer stops before the x.
    if (ec != std::errc() || end != text.data() + text.size()) return ~std::uint64_t{0};
    return std::bit_cast<std::uint32_t>(v);
}
// Comparing bits rather than floats tells -0 from 0 and lets a NaN match itself.
std::uint64_t bits_of(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

// Titles and units with commas, quotes, CR, LF and bytes above 127; a sounding
// without picks; file names that need quoting.
struct Fixture {
    const char* name;
    const char* bytes;
};
// The order counts. The first file's 18 picks fill CSV rows 1 to 18, so the tests look for the
// second file at row 19, and the last file, without picks, is soundings[3].
const Fixture kFiles[] = {
    {"plain.lyr", "LINE 4 STATION 12\r\nM\r\n3\r\n2,100\r\n10,10\r\n50,1000\r\n"},
    {"quotes, commas.lyr",
     "Sta \"7\" \x81\x94\xE9\xFF end\r\n\"M, or \"\r\n3\r\n5,10\r\n20,100\r\n100,10\r\n"},
    {"cr\"lf.lyr",
     "\"two\r\nlines\rand a CR\"\r\n\"\xE0\x01, \xB0\"\r\n3\r\n1,10000\r\n4,500\r\n10,20000\r\n"},
    {"none.lyr", "HIGH\r\nFT\r\n3\r\n2,8000\r\n10,9000\r\n50,10000\r\n"},
};

class Picks : public ::testing::Test {
  protected:
    // Keeps paths_ in the order of kFiles, and loads the levels before sounding() needs them.
    void SetUp() override {
        load_contour_levels(levels_);
        for (const Fixture& f : kFiles) paths_.push_back(dir_.file(f.name, f.bytes));
    }
    void TearDown() override {
        std::fclose(out_);
        std::fclose(err_);
    }
    // The core's own reading of a file.
    Sounding sounding(const std::string& path) {
        FileTable files;
        files.open_host(1, path);
        Sounding s;
        process_sounding(files, 1, levels_, s);
        return s;
    }
    ContourLevels levels_;
    test::TempDir dir_;
    std::vector<std::string> paths_;
    // tmpfile opens for writing and reading, so what run_picks wrote can be read back from the
    // same stream; the file is gone once TearDown closes it.
    std::FILE* out_ = std::tmpfile();
    std::FILE* err_ = std::tmpfile();
};

TEST_F(Picks, CsvReadsBackToTheCoresValues) {
    std::vector<std::string> paths = paths_;
    const std::string missing = dir_ / "missing.lyr";
    const std::string shorter = dir_.file("short.lyr", "T\r\nM\r\n3\r\n1,2\r\n");
    // The missing file stands between good ones, so the rows below also show that a failure does
    // not end the run; it only makes the status 1.
    paths.insert(paths.begin() + 1, missing);
    paths.push_back(shorter);
    EXPECT_EQ(run_picks(paths, PicksFormat::Csv, out_, err_), 1);
    EXPECT_EQ(slurp(err_), "vescontour: " + missing + ": File not found (error 53)\n" +
                               "vescontour: " + shorter + ": Input past end of file (error 62)\n");

    const std::string csv = slurp(out_);
    EXPECT_EQ(csv.substr(0, 47), "file,title,unit,pick,depth,contour,last_depth\r\n");
    EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
    const std::string path = dir_ / "picks.csv";
    dir_.file("picks.csv", csv);
    const auto rows = csv_rows(path);
    ASSERT_FALSE(rows.empty()) << "python3 could not read the CSV:\n" << csv;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"file", "title", "unit", "pick", "depth",
                                                 "contour", "last_depth"}));

    // r runs on across the files, from row 1 after the header. The loop takes paths_, not paths: a
    // row for the missing file would put the later comparisons out of step, and one for the short
    // file would fail the count after the loop.
    std::size_t r = 1;
    for (const std::string& p : paths_) {
        const Sounding s = sounding(p);
        // With 0 picks this gives 1: such a sounding still has one row, with its title, unit and
        // last depth.
        const int records = std::max(s.picks.count, 1);
        for (int k = 1; k <= records; ++k, ++r) {
            ASSERT_LT(r, rows.size());
            const auto& row = rows[r];
            ASSERT_EQ(row.size(), 7u);
            EXPECT_EQ(row[0], p);
            EXPECT_EQ(row[1], cp437_to_utf8(s.model.title));
            EXPECT_EQ(row[2], cp437_to_utf8(s.model.unit));
            EXPECT_EQ(bits_of(row[6]), bits_of(s.last_depth())) << row[6];
            if (s.picks.count == 0) {
                // Joined, the three cells are empty only if each one is. The continue after it
                // still passes through ++r in the loop's header.
                EXPECT_EQ(row[3] + row[4] + row[5], "");
                continue;
            }
            EXPECT_EQ(row[3], std::to_string(k));
            EXPECT_EQ(bits_of(row[4]), bits_of(s.picks.pick(k).depth)) << row[4];
            EXPECT_EQ(bits_of(row[5]), bits_of(s.picks.pick(k).value)) << row[5];
        }
    }
    EXPECT_EQ(r, rows.size());
    // 18 + 12 + 14 picks, and one row for the sounding without picks.
    EXPECT_EQ(rows.size(), 1u + 18 + 12 + 14 + 1);
    // The shortest decimals: the first pick of the plain file, and its last depth.
    EXPECT_EQ(rows[1][4], "1.1476696");
    EXPECT_EQ(rows[1][5], "70");
    EXPECT_EQ(rows[1][6], "22.36068");
    EXPECT_EQ(rows[2][1], "LINE 4 STATION 12");
    // The bytes 81, 94, E9 and FF come back as UTF-8 characters. The quotes inside the title stay,
    // while those around the whole unit are gone and its trailing space is kept.
    EXPECT_EQ(rows[19][1], "Sta \"7\" \u00FC\u00F6\u0398\u00A0 end");
    EXPECT_EQ(rows[19][2], "M, or ");
}

TEST_F(Picks, JsonReadsBackToTheCoresValues) {
    std::vector<std::string> paths = paths_;
    const std::string missing = dir_ / "missing.lyr";
    // The byte FF cannot occur in UTF-8: the message shows the name as shown_name gives it, and
    // the JSON has EF BF BD, the replacement character, in its place.
    const std::string odd = dir_.file("odd\xFF name.lyr", "T\r\nM\r\n3\r\n1,2\r\n");
    paths.insert(paths.begin() + 2, missing);
    paths.push_back(odd);
    EXPECT_EQ(run_picks(paths, PicksFormat::Json, out_, err_), 1);
    EXPECT_EQ(slurp(err_), "vescontour: " + missing + ": File not found (error 53)\n" +
                               "vescontour: " + shown_name(odd) +
                               ": Input past end of file (error 62)\n");

    const std::string text = slurp(out_);
    FloatJson doc;
    ASSERT_NO_THROW(doc = FloatJson::parse(text)) << text;
    ASSERT_EQ(doc.size(), 2u);
    const FloatJson& soundings = doc.at("soundings");
    ASSERT_EQ(soundings.size(), paths_.size());
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        const Sounding s = sounding(paths_[i]);
        const FloatJson& j = soundings[i];
        // Five members, and five at() calls below that throw on a missing key, leave no room for
        // an unexpected one.
        EXPECT_EQ(j.size(), 5u);
        EXPECT_EQ(j.at("file"), paths_[i]);
        EXPECT_EQ(j.at("title"), cp437_to_utf8(s.model.title));
        EXPECT_EQ(j.at("unit"), cp437_to_utf8(s.model.unit));
        EXPECT_EQ(bits_of(j.at("last_depth").get<float>()), bits_of(s.last_depth()));
        const FloatJson& picks = j.at("picks");
        ASSERT_EQ(picks.size(), static_cast<std::size_t>(s.picks.count));
        for (int k = 1; k <= s.picks.count; ++k) {
            const FloatJson& pick = picks[k - 1];
            EXPECT_EQ(pick.size(), 2u);
            EXPECT_EQ(bits_of(pick.at("depth").get<float>()), bits_of(s.picks.pick(k).depth));
            // A whole number such as 70 is parsed as an integer; get<float>() turns it into a
            // float, here without loss.
            EXPECT_EQ(bits_of(pick.at("contour").get<float>()), bits_of(s.picks.pick(k).value));
        }
    }
    // nlohmann gives null the size 0 too, so the count above would let it pass; this tells an
    // empty array from null.
    EXPECT_EQ(soundings[3].at("picks"), FloatJson::array());
    // The directory's path goes into the JSON text unescaped, so it must hold no quote or
    // backslash. The errors are compared in the order the paths were given.
    const FloatJson errors =
        FloatJson::parse(R"([
        {"file": ")" + missing +
                         R"(", "error": 53, "message": "File not found"},
        {"file": ")" + dir_.path() +
                         "/odd\xEF\xBF\xBD name.lyr" +
                         R"(", "error": 62, "message": "Input past end of file"}
    ])");
    EXPECT_EQ(doc.at("errors"), errors);
    // The shortest decimals, as the text has them.
    EXPECT_NE(text.find("{\"depth\": 1.1476696, \"contour\": 70}"), std::string::npos);
}

TEST_F(Picks, NothingReadIsAnEmptyDocument) {
    EXPECT_EQ(run_picks({dir_ / "missing.lyr"}, PicksFormat::Json, out_, err_), 1);
    const FloatJson doc = FloatJson::parse(slurp(out_));
    EXPECT_EQ(doc.at("soundings"), FloatJson::array());
    EXPECT_EQ(doc.at("errors").size(), 1u);

    // The CSV goes over the JSON from the start of the stream. Only the status is checked, so JSON
    // left behind it does not matter.
    std::rewind(out_);
    EXPECT_EQ(run_picks({paths_[0]}, PicksFormat::Csv, out_, err_), 0);
}

TEST_F(Picks, AWriteErrorSaysItsCause) {
    for (const PicksFormat format : {PicksFormat::Csv, PicksFormat::Json}) {
        // /dev/full opens normally and fails writes with ENOSPC. As stdio buffers, the error may
        // show only at a flush, and run_picks must see it before it returns: its status is taken
        // before the fclose below.
        std::FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        std::FILE* err = std::tmpfile();
        EXPECT_EQ(run_picks(paths_, format, full, err), 1);
        std::fclose(full);
        EXPECT_EQ(slurp(err), "vescontour: cannot write the picks of " + paths_[0] +
                                  ": No space left on device\n");
        std::fclose(err);
    }
}

}  // namespace
}  // namespace vc

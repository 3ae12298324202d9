/*
 * Tests the reading of field data from CSV files and from workbooks, both through
 * read_field_data_file, which fills a FieldData, writes any fault to a stream and can also hand
 * that fault back as a string. The workbook tests share one directory, filled once by a Python
 * script before the first of them runs, so they need that interpreter and its workbook library.
 * The final test covers the splitting of workbook names and the lettering of columns and touches
 * no file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>

#include "app/commands/inputs.hpp"
#include "app/commands/xlsx_sheet.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::io;
using namespace vc::app;
namespace {

// A file is read up to its bound, so that a huge or endless one is refused
// with its size instead of filling the memory.
TEST(FieldData, AFileAboveItsBoundIsRefusedWithItsSize) {
    test::TempDir dir;
    const std::string big = dir.file("big.csv", "ab2,rhoa\n");
    // 1 << 30 is 1073741824 bytes, far above the limit of 1048576. As the size is known, the
    // message can give it exactly.
    std::filesystem::resize_file(big, std::uintmax_t{1} << 30);  // sparse: NULs after the header
    const std::string good = dir.file("good.csv", "ab2,rhoa\n1,2\n");
    std::FILE* err = std::tmpfile();
    FieldData d;
    std::string fault;
    // The string handed back holds the bare fault, while the stream gets it with the program's and
    // the file's name in front.
    EXPECT_FALSE(read_field_data_file(big, d, err, &fault));
    EXPECT_EQ(fault, "1073741824 bytes, larger than a field-data file may be (1048576 bytes)");
    // This device never ends and has no size to ask for, so the limit has to act while reading,
    // and the message says "more than" instead of a size. The call also shows that the fault
    // argument may be left out.
    EXPECT_FALSE(read_field_data_file("/dev/zero", d, err));
    // The same FieldData is used again after two refusals and must hold just the one reading of
    // the good file.
    EXPECT_TRUE(read_field_data_file(good, d, err));
    EXPECT_EQ(d.readings.size(), 1u);
    EXPECT_EQ(test::slurp(err),
              "vescontour: " + big +
                  ": 1073741824 bytes, larger than a field-data file may be (1048576 bytes)\n"
                  "vescontour: /dev/zero: more than 1048576 bytes, larger than a field-data file "
                  "may be (1048576 bytes)\n");
    std::fclose(err);
}

// Workbooks as Excel (here openpyxl) writes them, read by the module as the
// program loads it.
class Workbooks : public ::testing::Test {
  protected:
    // Runs once for the whole suite, because starting Python for each test would be slow. The
    // interpreter and the script come from macros set by the build, and the script gets the
    // directory as its argument.
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        const std::string command =
            std::string(VC_PYTHON3) + " " + VC_WORKBOOKS + " " + dir_->path();
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // The directory is held by a raw pointer shared by all tests of the suite, so it has to be
    // deleted here by hand.
    static void TearDownTestSuite() { delete dir_; }
    // The field data of NAME in the directory, what was said on err, and the
    // fault given back (empty when it was read).
    static std::tuple<FieldData, std::string, std::string> read(const std::string& name) {
        std::FILE* err = std::tmpfile();
        FieldData d;
        std::string fault;
        const bool ok = read_field_data_file(dir_->path() + "/" + name, d, err, &fault);
        std::string said = test::slurp(err);
        std::fclose(err);
        // The return value and the fault must agree: false comes with a text, true with an empty
        // one.
        EXPECT_EQ(ok, fault.empty()) << name;
        return {d, said, fault};
    }
    // The readings of good.xlsx's first sheet, exactly.
    static void expect_good(const std::string& name) {
        const auto [d, said, fault] = read(name);
        ASSERT_EQ(said, "");
        EXPECT_FALSE(d.wenner);
        EXPECT_EQ(d.unit, "M");
        // The columns are AB/2, MN/2, resistivity and relative error. They are compared for
        // equality, so 1.47 must arrive as the very double that the literal gives.
        const double want[][4] = {
            {1, 0.5, 148.5, 0.03}, {1.47, 0.5, 134.9, 0.03}, {10, 1, 21.17, 0.05}};
        ASSERT_EQ(d.readings.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(d.readings[i].electrodes.ab2, want[i][0]);
            EXPECT_EQ(d.readings[i].electrodes.mn2, want[i][1]);
            EXPECT_EQ(d.readings[i].rhoa, want[i][2]);
            EXPECT_EQ(d.readings[i].error, want[i][3]);
        }
    }
    static test::TempDir* dir_;
};

test::TempDir* Workbooks::dir_ = nullptr;

TEST_F(Workbooks, TheFirstSheetOrTheOneNamedIsReadByTheHeaderRules) {
    for (const char* name : {"good.xlsx", "shared.xlsx", "moved.xlsx"}) {
        // A failure inside expect_good points at the same line for all three workbooks; the trace
        // adds which one was being read.
        SCOPED_TRACE(name);
        expect_good(name);
    }
    // A sheet name after the colon selects that sheet. It holds Wenner data, unlike the first, so
    // reading the wrong sheet could not pass.
    const auto [second, none, fault] = read("good.xlsx:Second");
    EXPECT_EQ(none, "");
    EXPECT_TRUE(second.wenner);
    ASSERT_EQ(second.readings.size(), 1u);
    EXPECT_EQ(second.readings[0].rhoa, 95.5);
}

TEST_F(Workbooks, FaultsNameTheSheetAndTheCell) {
    const std::string dir = dir_->path() + "/";
    const struct {
        std::string name;
        std::string said;
    } cases[] = {
        {"bad.xlsx", "vescontour: " + dir +
                         "bad.xlsx: sheet 'Data', cell B3: the Rho_a (Ohm.m) 'ten' is not a "
                         "number\n"},
        {"good.xlsx:Third", "vescontour: " + dir +
                                "good.xlsx: the workbook has no sheet 'Third'; its sheets are "
                                "'Data', 'Second'\n"},
        // A zip bomb is refused at its bound, not unpacked.
        {"bomb.xlsx", "vescontour: " + dir +
                          "bomb.xlsx: the part xl/worksheets/sheet1.xml unpacks to more than "
                          "16777216 bytes, more than a part may\n"},
        {"missing.xlsx", "vescontour: " + dir + "missing.xlsx: File not found (error 53)\n"},
        {"notes.xlsx", "vescontour: " + dir +
                           "notes.xlsx: not a workbook (a zip file of XML parts): Not a zip "
                           "archive\n"},
    };
    // Plain text under a workbook's name: the ending sends it to the workbook reader, which must
    // report that it is no zip archive rather than read it as CSV. It is written before the loop
    // because the last case reads it.
    std::FILE* notes = std::fopen((dir + "notes.xlsx").c_str(), "w");
    std::fputs("ab2,rhoa\n1,2\n", notes);
    std::fclose(notes);
    for (const auto& c : cases) {
        const auto [d, said, fault] = read(c.name);
        EXPECT_EQ(said, c.said);
        // A refused workbook must leave no readings behind, not even those of rows before the
        // faulty cell.
        EXPECT_TRUE(d.readings.empty());
        EXPECT_FALSE(fault.empty());
    }
}

// The sheet starts after the colon that follows the .xlsx ending, so "c:x.xlsx:S:2" gives the
// sheet "S:2" with its own colon kept. The ending is matched in either case, and a name without it
// gives an empty workbook, which marks it as some other kind of file.
TEST(WorkbookNames, ASheetFollowsTheLastColon) {
    EXPECT_EQ(xlsx_name_of("a/b.XLSX").workbook, "a/b.XLSX");
    EXPECT_EQ(xlsx_name_of("a/b.xlsx:Sheet 1").workbook, "a/b.xlsx");
    EXPECT_EQ(xlsx_name_of("a/b.xlsx:Sheet 1").sheet, "Sheet 1");
    EXPECT_EQ(xlsx_name_of("c:x.xlsx:S:2").sheet, "S:2");
    EXPECT_EQ(xlsx_name_of("a/b.csv").workbook, "");
    // Columns count from 0 and the letters have no zero digit, so 25 is Z and 26 starts again at
    // AA. 16383 is XFD, the last column an Excel sheet has.
    EXPECT_EQ(column_letters(0), "A");
    EXPECT_EQ(column_letters(25), "Z");
    EXPECT_EQ(column_letters(26), "AA");
    EXPECT_EQ(column_letters(16383), "XFD");
}

}  // namespace
}  // namespace vc

/*
 * Writes small layer files, runs run_check on them and compares its whole report and its exit
 * status with fixed text. Most cases go through the fixture's check(), which creates the file in
 * the working directory, so that reports begin with the bare file name. Tests that need a file to
 * be absent, or several files in one call, call run_check themselves. Between them the cases fix
 * both sides of the rule: a file with nothing to note gives no output and status 0, and a single
 * note is enough for status 1.
 */
#include "app/commands/check.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace vc {

using namespace vc::app;
namespace {

namespace fs = std::filesystem;

using vc::test::slurp;

// SetUp moves the whole process into the test's own directory, which is what lets the cases use
// bare names both for writing a file and in the expected text.
class RunCheck : public ::testing::Test {
  protected:
    void SetUp() override { fs::current_path(dir_); }
    // TearDown runs before the fixture's members are destroyed, so the process has left the
    // directory by the time tmp_ goes.
    void TearDown() override { fs::current_path(fs::temp_directory_path()); }
    // What check says of one file, and its exit status.
    std::pair<std::string, int> check(const std::string& name, const std::string& bytes) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before run_check opens it. Binary mode keeps CR, LF and 0x1A exactly as the
        // case gives them.
        std::ofstream(name, std::ios::binary) << bytes;
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const int status = run_check({name}, out, err);
        std::pair<std::string, int> said{slurp(out), status};
        // Findings belong on out, so a single byte on err fails the case. EXPECT rather than
        // ASSERT lets the function go on to close both streams and return its value.
        EXPECT_EQ(slurp(err), "");
        std::fclose(out);
        std::fclose(err);
        return said;
    }
    test::TempDir tmp_{"check"};
    // Initialised from tmp_, so it has to stay declared after it: members are built in order of
    // declaration.
    const fs::path dir_ = tmp_.path();
};

const std::string kLayers = "2,100\r\n10,10\r\n50,1000\r\n";

TEST_F(RunCheck, ACleanFileSaysNothing) {
    // Each entry must pass in silence, so these are the spellings the checker may not complain
    // about: blanks or a comma between numbers, a D exponent (1D1 is 10), a hexadecimal number
    // (&H3E8 is 1000), a tab after the count. Text behind the byte 0x1A is not reported either,
    // although text after the last layer otherwise is, as more.lyr shows below.
    const char* clean[] = {
        "LINE 4 STATION 12\r\nM\r\n3\r\n2.5,120\r\n10   35\r\n40 , 900\r\n",
        "\"LINE 4, STATION 12\"\r\nM\r\n3\r\n2,100\r\n10,10\r\n50,1000\r\n\r\n  \r\n\x1Arest",
        "T\rM\r3\r2,100\r10,10\r50,1000",  // a CR alone ends a line too
        "T\r\nM\r\n3\t\r\n 2 , 1e2\r\n1D1 10.\r\n+50,&H3E8\r\n",
        // The last layer's depth only has to be positive: it does not shape the profile.
        "T\r\nM\r\n3\r\n1,100\r\n5,10\r\n1,1000\r\n",
        // A Unix text file: each line feed ends a line as CR LF would.
        "LINE 4 STATION 12\nM\n3\n2.5,120\n10   35\n40 , 900\n",
        "\"LINE 4, STATION 12\"\nM\n3\n2,100\n10,10\n50,1000\n\n  \n\x1Arest",
        // Two layers on a line, each pair parted by a comma: no decimal comma.
        "T\r\nM\r\n4\r\n2,120 10,35\r\n40,900 50,1\r\n",
    };
    for (const char* bytes : clean) {
        EXPECT_EQ(check("clean.lyr", bytes), std::make_pair(std::string(), 0)) << bytes;
    }
}

TEST_F(RunCheck, ANameThatHoldsControlBytesIsShownQuoted) {
    // The expected name puts printable runs in single quotes and each control byte in $'...', so
    // that no raw newline or escape reaches the output. The content gives two findings: the first
    // line ends in CR LF, so the lone LF after M does not end that line, the 3 is taken up with
    // it, and the input ends before a count is found.
    EXPECT_EQ(check("a\nb\x1b[2J.lyr", "T\r\nM\n3\r\n"),
              std::make_pair(std::string("'a'$'\\n''b'$'\\033''[2J.lyr':2: a line feed alone "
                                         "ends no line in a file whose first line ends with a "
                                         "carriage return; end every line alike\n'a'$'\\n''b'$'"
                                         "\\033''[2J.lyr': Input past end of file (error 62)\n"),
                             1));
}

TEST_F(RunCheck, EachThingTheFormatLetsPassIsSaid) {
    // An empty bytes field marks a file that is not to be created; its said field is not used.
    // Numbers are read as one stream across lines, which explains some reports. In decimal-end.lyr
    // the count is 5 and the pairs become 1 100, 2 5, 120 10 and 5 35: layer 4 has depth 5 under
    // layer 3 at 120, and the fifth pair meets the end of the file. In s01.lyr the second depth
    // becomes 105 while the last is 50, with no note on order, because the last depth is not
    // compared.
    struct {
        const char* name;
        std::string bytes;
        std::string said;
    } cases[] = {
        {"s01.lyr", "T\nM\n3\n2,100\n10\t5,10\n50,1000\n",
         "s01.lyr:5: \"10<TAB>5\" is read as one number, 105: a tab inside a number is ignored; "
         "separate two numbers with a comma or blanks\n"},
        {"tab.lyr", "T\r\nM\r\n3\r\n2\t3,100\r\n400,10\r\n500,1000\r\n",
         "tab.lyr:4: \"2<TAB>3\" is read as one number, 23: a tab inside a number is ignored; "
         "separate two numbers with a comma or blanks\n"},
        {"lf.lyr", "T\r\nM\r\n3\r\n2,100\n10\r\n50,1000\r\n60,5\r\n",
         "lf.lyr:4: a line feed alone ends no line in a file whose first line ends with a "
         "carriage return; end every line alike\n"
         "lf.lyr:4: \"100<LF>10\" is read as one number, 10010: a line feed inside a number is "
         "ignored; separate two numbers with a comma or blanks\n"},
        {"o.lyr", "T\r\nM\r\n3\r\n2,1O0\r\n10,10\r\n50,1000\r\n",
         "o.lyr:4: \"1O0\" is read as 1, the number ending before \"O0\"; write the number with "
         "digits only\n"},
        {"nodigits.lyr", "T\r\nM\r\n3\r\n2,100\r\nten,10\r\n50,1000\r\n",
         "nodigits.lyr:5: the depth of layer 2 \"ten\" holds no number and is read as 0\n"
         "nodigits.lyr:5: the depth of layer 2, 0, is not below that of layer 1, 2; depths "
         "increase from the top layer down\n"
         "nodigits.lyr: Illegal function call (error 5)\n"},
        {"empty.lyr", "T\r\nM\r\n3\r\n2,100\r\n10,\r\n50,1000\r\n",
         "empty.lyr:5: the resistivity of layer 2 is empty and read as 0 (a blank line, or two "
         "commas in a row, leaves a field empty)\n"
         "empty.lyr: Illegal function call (error 5)\n"},
        {"comma.lyr", "LINE 4, STATION 12\r\nM\r\n3\r\n" + kLayers,
         "comma.lyr:2: the layer count \"M\" holds no number and is read as 0, so no layer is "
         "read (a title holding a comma needs double quotes)\n"
         "comma.lyr:3: text after the count, which announces no layer, is never read; raise "
         "the count to read more layers\n"
         "comma.lyr: Illegal function call (error 5)\n"},
        {"down.lyr", "T\r\nM\r\n3\r\n10,100\r\n2,10\r\n50,1000\r\n",
         "down.lyr:5: the depth of layer 2, 2, is not below that of layer 1, 10; depths increase "
         "from the top layer down\n"},
        {"more.lyr", "T\r\nM\r\n3\r\n" + kLayers + "\r\n  \r\n80,5\r\n",
         "more.lyr:9: text after the 3 layers that the count announces is never read; raise the "
         "count to read more layers\n"},
        {"one.lyr", "T\r\nM\r\n1\r\n" + kLayers,
         "one.lyr:3: the layer count, 1, is below 3, the fewest layers a profile is built from\n"
         "one.lyr:5: text after the one layer that the count announces is never read; raise the "
         "count to read more layers\n"
         "one.lyr: Illegal function call (error 5)\n"},
        {"negative.lyr", "T\r\nM\r\n3\r\n2,100\r\n10,-10\r\n50,1000\r\n",
         "negative.lyr:5: the resistivity of layer 2, -10, is not above 0; every depth and "
         "resistivity must be positive\n"
         "negative.lyr: Illegal function call (error 5)\n"},
        {"lastzero.lyr", "T\r\nM\r\n3\r\n2,100\r\n10,10\r\n0,1000\r\n",
         "lastzero.lyr:6: the depth of layer 3, 0, is not above 0; every depth and resistivity "
         "must be positive\n"
         "lastzero.lyr: Illegal function call (error 5)\n"},
        {"bom.lyr", "\xEF\xBB\xBFT\r\nM\r\n3\r\n" + kLayers,
         "bom.lyr:1: the file begins with a UTF-8 byte-order mark (EF BB BF), which is read as "
         "no part of the title\n"},
        // A decimal comma is named as what it is, not as a count too small.
        {"decimal.lyr", "T\r\nM\r\n3\r\n2,5 120\r\n10,5 35\r\n40,5 900\r\n",
         "decimal.lyr:4: \"2,5\" is read as two numbers, 2 and 5: a comma parts two numbers "
         "here, it is no decimal comma; write the decimal point, 2.5\n"},
        {"decimal-end.lyr", "T\r\nM\r\n5\r\n1 100\r\n2,5 120\r\n10,5 35\r\n",
         "decimal-end.lyr:5: \"2,5\" is read as two numbers, 2 and 5: a comma parts two numbers "
         "here, it is no decimal comma; write the decimal point, 2.5\n"
         "decimal-end.lyr:6: the depth of layer 4, 5, is not below that of layer 3, 120; "
         "depths increase from the top layer down\n"
         "decimal-end.lyr: Input past end of file (error 62)\n"},
        {"half.lyr", "T\r\nM\r\n3.4\r\n" + kLayers,
         "half.lyr:3: the layer count \"3.4\" is not a whole number and is read as 3\n"},
        {"missing.lyr", "", ""},
    };
    for (const auto& c : cases) {
        std::string said;
        int status;
        // check() would create the file, so the missing one is handed to run_check directly. The
        // fault is expected on out, with the other findings, not on the error stream.
        if (c.bytes.empty()) {
            std::FILE* out = std::tmpfile();
            status = run_check({c.name}, out, stderr);
            said = slurp(out);
            std::fclose(out);
            EXPECT_EQ(said, std::string(c.name) + ": File not found (error 53)\n");
        } else {
            std::tie(said, status) = check(c.name, c.bytes);
            EXPECT_EQ(said, c.said) << c.name;
        }
        // Notes that do not stop the reading, such as the rounded count in half.lyr, give status 1
        // just as the fatal errors do.
        EXPECT_EQ(status, 1) << c.name;
    }
}

TEST_F(RunCheck, ANoteThatRecursIsListedElevenTimes) {
    std::string bytes = "T\r\nM\r\n20\r\n";
    // The ignored tab turns "1<TAB>0" into 10, "2<TAB>0" into 20 and so on up to 200. The depths
    // therefore still increase, and the tab note is the only one each line can cause.
    for (int i = 1; i <= 20; ++i) bytes += std::to_string(i) + "\t0,100\r\n";
    const auto [said, status] = check("tabs.lyr", bytes);
    EXPECT_EQ(status, 1);
    std::string want;
    for (int i = 1; i <= 11; ++i) {
        want += "tabs.lyr:" + std::to_string(i + 3) + ": \"" + std::to_string(i) +
                "<TAB>0\" is read as one number, " + std::to_string(i * 10) +
                ": a tab inside a number is ignored; separate two numbers with a comma or "
                "blanks" +
                (i == 11 ? " (from here on this is not noted again)" : "") + "\n";
    }
    EXPECT_EQ(said, want);
}

TEST_F(RunCheck, EveryFileIsCheckedInTurn) {
    std::ofstream("a.lyr", std::ios::binary) << "T\r\nM\r\n3\r\n" + kLayers;
    // The count 3.5 is read as 4, and the extra layer 60,5 supplies the fourth, so that rounding
    // is the only thing to report.
    std::ofstream("b.lyr", std::ios::binary) << "T\r\nM\r\n3.5\r\n" + kLayers + "60,5\r\n";
    std::FILE* out = std::tmpfile();
    // The faulty file stands between two clean ones: the status must stay 1 although the last file
    // checked has nothing to note.
    EXPECT_EQ(run_check({"a.lyr", "b.lyr", "a.lyr"}, out, stderr), 1);
    EXPECT_EQ(slurp(out),
              "b.lyr:3: the layer count \"3.5\" is not a whole number and is read as 4\n");
    std::fclose(out);
    out = std::tmpfile();
    // The same file named twice is accepted, and without the faulty one the status is 0.
    EXPECT_EQ(run_check({"a.lyr", "a.lyr"}, out, stderr), 0);
    std::fclose(out);
}

}  // namespace
}  // namespace vc

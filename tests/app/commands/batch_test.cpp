#include "app/commands/batch.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/check.hpp"
#include "app/commands/picks.hpp"
#include "app/commands/report.hpp"
#include "core/text.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::app;
namespace {

using vc::test::slurp;

class Batch : public ::testing::Test {
  protected:
    void TearDown() override {
        std::fclose(out_);
        std::fclose(err_);
    }
    std::string file(const std::string& name, const std::string& bytes) {
        return dir_.file(name, bytes);
    }
    test::TempDir dir_;
    std::FILE* out_ = std::tmpfile();
    std::FILE* err_ = std::tmpfile();
};

const char* kGood = "LINE 4 STATION 12\r\nM\r\n3\r\n2,100\r\n10,10\r\n50,1000\r\n";

TEST_F(Batch, ReportsFollowOneAnotherAndFailuresAreNamed) {
    const std::string good = file("good.lyr", kGood);
    const std::string shorter = file("short.lyr", "T\r\nM\r\n3\r\n1,2\r\n");
    const std::string two = file("two.lyr", "T\r\nM\r\n2\r\n1,2\r\n3,4\r\n");
    const std::string missing = dir_ / "missing.lyr";
    const std::string dir = dir_.path();
    EXPECT_EQ(run_report({good, shorter, two, missing, dir, good}, out_, err_), 1);

    const std::string out = slurp(out_);
    const std::string one = out.substr(0, out.size() / 2);
    EXPECT_EQ(out, one + one);
    EXPECT_EQ(one.substr(0, 27), "\r\n\r\n    LINE 4 STATION 12\r\n");
    EXPECT_NE(one.find("      22.4      1000.0\r\n\r\n   LAST DEPTH =    22.4\r\n"),
              std::string::npos);
    EXPECT_EQ(slurp(err_), "vescontour: " + shorter + ": Input past end of file (error 62)\n" +
                               two +
                               ":3: the layer count, 2, is below 3, the fewest layers a profile "
                               "is built from\n" +
                               "vescontour: " + two + ": Illegal function call (error 5)\n" +
                               "vescontour: " + missing + ": File not found (error 53)\n" +
                               "vescontour: " + dir + ": Path/File access error (error 75)\n");
}

// One file read alone says what run_batch says of it, and hands the failure's
// number on.
TEST_F(Batch, ReadSoundingSaysWhatTheBatchSays) {
    struct Case {
        const char* name;
        std::string bytes;  // empty: no such file
        int number;         // 0: read
        std::string said;   // @ for the file's path
    };
    const Case cases[] = {
        {"good.lyr", kGood, 0, ""},
        {"short.lyr", "T\r\nM\r\n3\r\n1,2\r\n", 62,
         "vescontour: @: Input past end of file (error 62)\n"},
        {"two.lyr", "T\r\nM\r\n2\r\n1,2\r\n3,4\r\n", 5,
         "@:3: the layer count, 2, is below 3, the fewest layers a profile is built from\n"
         "vescontour: @: Illegal function call (error 5)\n"},
        {"missing.lyr", "", 53, "vescontour: @: File not found (error 53)\n"},
    };
    for (const Case& c : cases) {
        const std::string path = c.bytes.empty() ? dir_ / c.name : file(c.name, c.bytes);
        std::vector<std::pair<std::string, int>> failed;
        const std::optional<Sounding> s =
            read_sounding(path, err_, [&](const std::string& p, int number) {
                failed.push_back({p, number});
            });
        std::string said;
        for (const char ch : c.said) said += ch == '@' ? path : std::string(1, ch);
        EXPECT_EQ(slurp(err_), said) << c.name;
        std::fclose(err_);
        err_ = std::tmpfile();
        EXPECT_EQ(s ? s->model.title : "(none)", c.number == 0 ? "LINE 4 STATION 12" : "(none)")
            << c.name;
        const std::vector<std::pair<std::string, int>> wanted =
            c.number == 0 ? std::vector<std::pair<std::string, int>>{}
                          : std::vector<std::pair<std::string, int>>{{path, c.number}};
        EXPECT_EQ(failed, wanted) << c.name;
    }
}

TEST_F(Batch, AllGoodIsStatusZero) {
    EXPECT_EQ(run_report({file("a.lyr", kGood)}, out_, err_), 0);
    EXPECT_EQ(slurp(err_), "");
    // 7 header lines, 18 picks, the empty line and the last depth.
    const std::string out = slurp(out_);
    std::size_t lines = 0;
    for (std::size_t i = out.find("\r\n"); i != std::string::npos; i = out.find("\r\n", i + 2))
        ++lines;
    EXPECT_EQ(lines, 27u);
}

// A report that cannot be written says why, and the run ends there.
TEST_F(Batch, AWriteErrorSaysItsCause) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    const std::string a = file("a.lyr", kGood);
    EXPECT_EQ(run_report({a, file("b.lyr", kGood)}, full, err_), 1);
    std::fclose(full);
    EXPECT_EQ(slurp(err_),
              "vescontour: cannot write the report of " + a + ": No space left on device\n");
}

// Running out of memory on one file is that file's error 14; the next file
// is read as if nothing had happened.
TEST_F(Batch, AnAllocationFailureIsTheFilesErrorAndTheRunGoesOn) {
    const std::string a = file("a.lyr", kGood);
    const std::string b = file("b.lyr", kGood);
    std::vector<std::string> read, failed;
    const int status = run_batch(
        {a, b}, err_,
        [&](const std::string& path, const Sounding& s) {
            if (path == a) throw std::bad_alloc();
            read.push_back(path);
            EXPECT_EQ(s.picks.count, 18);
            return true;
        },
        [&](const std::string& path, int number) {
            failed.push_back(path + " " + std::to_string(number));
        });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read, std::vector<std::string>{b});
    EXPECT_EQ(failed, std::vector<std::string>{a + " 14"});
    EXPECT_EQ(slurp(err_), "vescontour: " + a + ": Out of string space (error 14)\n");
}

// Names are written so that they cannot drive the terminal: control bytes and
// bytes that are not UTF-8 escaped as ls quotes them, other names unchanged.
TEST(ShownName, EscapesWhatWouldDriveTheTerminal) {
    const std::pair<std::string, std::string> cases[] = {
        {"L4S01.LYR", "L4S01.LYR"},
        {"my survey/caf\xC3\xA9 \"1\".lyr", "my survey/caf\xC3\xA9 \"1\".lyr"},
        {"it's.lyr", "it's.lyr"},
        {"", ""},
        {"a\nb", "'a'$'\\n''b'"},
        {"\nb", "''$'\\n''b'"},
        {"x\x1b[2J", "'x'$'\\033''[2J'"},
        {"it's\tok", "'it'\\''s'$'\\t''ok'"},
        {"bad\xFF\xFE", "'bad'$'\\377\\376'"},
        {"c1\xC2\x9Bz", "'c1'$'\\302\\233''z'"},  // CSI, a C1 control
        {"del\x7F", "'del'$'\\177'"},
        {std::string("nul\0x", 5), "'nul'$'\\000''x'"},
        {"cut\xC3", "'cut'$'\\303'"},                    // a sequence cut short
        {"over\xC0\xAF", "'over'$'\\300\\257'"},         // an overlong '/'
        {"sur\xED\xA0\x80", "'sur'$'\\355\\240\\200'"},  // a surrogate
        {"\r\a\b\v\f", "''$'\\r\\a\\b\\v\\f'"},
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(shown_name(name), shown) << shown;

    // A text that may hold a name: only what must be escaped changes.
    EXPECT_EQ(shown_text("it's /a\nb\x1b[2J: caf\xC3\xA9 \xFF"),
              "it's /a\\nb\\033[2J: caf\xC3\xA9 \\377");
    EXPECT_EQ(shown_text("plain 'text'"), "plain 'text'");
}

TEST_F(Batch, FailuresAndNotesShowNamesEscaped) {
    const std::string bad = dir_ / "a\nvescontour: forged\x1b[2J";
    EXPECT_EQ(run_report({bad}, out_, err_), 1);
    EXPECT_EQ(slurp(err_), "vescontour: " + shown_name(bad) + ": File not found (error 53)\n");
    EXPECT_EQ(shown_name(bad).find_first_of("\n\x1b"), std::string::npos);
}

// What the reading of a file noticed, report and picks say on standard error
// as check says it, once per file; their output and status stay what they are
// without the notes.
TEST_F(Batch, ReportAndPicksSayTheNotesOfCheck) {
    const std::vector<std::string> paths = {
        file("letter.lyr", "T\r\nM\r\n3\r\n2,1O0\r\n10,10\r\n50,1000\r\n"),
        file("tab.lyr", "T\r\nM\r\n3\r\n2,1\t00\r\n10,10\r\n50,1000\r\n"),
        file("back.lyr", "T\r\nM\r\n3\r\n20,100\r\n10,10\r\n50,1000\r\n"),
        file("more.lyr", "T\r\nM\r\n3\r\n2,100\r\n10,10\r\n50,1000\r\n5,5\r\n"),
        file("clean.lyr", kGood),
    };
    std::FILE* check = std::tmpfile();
    std::FILE* unused = std::tmpfile();
    run_check(paths, check, unused);
    const std::string notes = slurp(check);
    std::fclose(check);
    std::fclose(unused);

    const auto stderr_of = [&](auto run) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        EXPECT_EQ(run(out, err), 0);
        std::string said = slurp(err);
        std::fclose(out);
        std::fclose(err);
        return said;
    };
    EXPECT_EQ(stderr_of([&](std::FILE* o, std::FILE* e) { return run_report(paths, o, e); }),
              notes);
    for (const PicksFormat format : {PicksFormat::Csv, PicksFormat::Json}) {
        EXPECT_EQ(
            stderr_of([&](std::FILE* o, std::FILE* e) { return run_picks(paths, format, o, e); }),
            notes);
    }
}

}  // namespace
}  // namespace vc

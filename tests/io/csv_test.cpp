/*
 * Runs the CSV reader over byte strings and checks the records and line numbers it hands to a
 * callback, the faults it throws, and how the callback can stop it. A table of cases goes through
 * one parameterised test body, where a lambda collects records until the input ends or a CsvError
 * comes. The last test checks how the delimiter is told from a header line.
 */
#include "io/csv.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vc {

using namespace vc::io;
namespace {

using namespace std::string_literals;

// A record as the reader hands it over: the line it begins on, its fields.
struct Record {
    int line;
    std::vector<std::string> fields;
    bool operator==(const Record&) const = default;
};

// gtest finds this by argument-dependent lookup; the brackets make an empty field or a stray blank
// visible in a failed comparison.
void PrintTo(const Record& r, std::ostream* os) {
    *os << "line " << r.line << ":";
    for (const std::string& f : r.fields) *os << " [" << f << "]";
}

struct Fault {
    int line;
    std::string what;
};

struct Bytes {
    const char* what;
    std::string bytes;
    char delimiter;
    std::vector<Record> records;  // those read before the fault, if any
    std::optional<Fault> fault;
};

// gtest names a case by this, not by its bytes (padding included).
void PrintTo(const Bytes& c, std::ostream* os) {
    *os << c.what;
}

class CsvRows : public ::testing::TestWithParam<Bytes> {};

TEST_P(CsvRows, EachRecordWithItsLineOrTheFaultWithItsLine) {
    const Bytes& c = GetParam();
    std::vector<Record> got;
    // Copies the fields, which arrive by reference to a vector it does not own, and returns true
    // to ask for the next record.
    const auto keep = [&](std::vector<std::string>& fields, int line) {
        got.push_back({line, fields});
        return true;
    };
    if (c.fault) {
        try {
            read_csv_rows(c.bytes, c.delimiter, keep);
            // Records the failure without leaving the test, so the records are still compared
            // below.
            ADD_FAILURE() << "no fault";
        } catch (const CsvError& e) {
            EXPECT_EQ(e.line, c.fault->line);
            EXPECT_EQ(e.what(), c.fault->what);
        }
    } else {
        read_csv_rows(c.bytes, c.delimiter, keep);
    }
    EXPECT_EQ(got, c.records);
}

const char* const kStray =
    "a stray quote (a field with a quote in it is quoted, its quotes doubled)";

INSTANTIATE_TEST_SUITE_P(
    Files, CsvRows,
    ::testing::Values(
        Bytes{"CR LF", "a,b\r\n1,2\r\n", ',', {{1, {"a", "b"}}, {2, {"1", "2"}}}, {}},
        Bytes{"LF, no end at the last", "a,b\n1,2", ',', {{1, {"a", "b"}}, {2, {"1", "2"}}}, {}},
        Bytes{"a byte-order mark passed over",
              "\xEF\xBB\xBF"
              "a,b\n1,2\n",
              ',',
              {{1, {"a", "b"}}, {2, {"1", "2"}}},
              {}},
        Bytes{"blank lines are no records", "a\n\n  \nb\n", ',', {{1, {"a"}}, {4, {"b"}}}, {}},
        Bytes{"an empty field", "a,,b\n", ',', {{1, {"a", "", "b"}}}, {}},
        Bytes{"a quoted comma and a doubled quote",
              "\"x,y\",\"say \"\"hi\"\"\"\n",
              ',',
              {{1, {"x,y", "say \"hi\""}}},
              {}},
        Bytes{"a quoted line end, the next record on its own line",
              "\"a\r\nb\",c\r\nd\r\n",
              ',',
              {{1, {"a\r\nb", "c"}}, {3, {"d"}}},
              {}},
        Bytes{"a NUL is a byte of its field", "a\0b,c\n"s, ',', {{1, {"a\0b"s, "c"}}}, {}},
        Bytes{"runs of blanks",
              "ab2   rhoa\n 1  2 \n",
              kBlankRuns,
              {{1, {"ab2", "rhoa"}}, {2, {"1", "2"}}},
              {}},
        Bytes{"a semicolon", "a;b\n1,5;2\n", ';', {{1, {"a", "b"}}, {2, {"1,5", "2"}}}, {}},
        Bytes{"empty", "", ',', {}, {}},
        Bytes{"a quote not closed, on the line its record began",
              "a\n\"b,c\nd\ne\n",
              ',',
              {{1, {"a"}}},
              Fault{2, "line 2: a quote is not closed"}},
        Bytes{"a stray quote, on its own line",
              "a\nb\nc\"d,e\n",
              ',',
              {{1, {"a"}}, {2, {"b"}}},
              Fault{3, "line 3: "s + kStray}},
        Bytes{"a stray quote after a closed one",
              "\"a\"b\n",
              ',',
              {},
              Fault{1, "line 1: "s + kStray}}));

TEST(CsvRows, ARowThatAnswersFalseEndsTheReading) {
    std::vector<int> lines;
    read_csv_rows("a\nb\nc\"\n", ',', [&](std::vector<std::string>&, int line) {
        lines.push_back(line);
        return line < 2;
    });
    EXPECT_EQ(lines, (std::vector<int>{1, 2}));  // and the stray quote after them unread
}

// Later lines do not count, so the semicolon in "1;2" changes nothing, nor does one inside quotes.
// A tab goes before a semicolon. Leading blanks before a single name are no blank-run delimiter;
// that header gets the comma, as empty text does.
TEST(CsvDelimiter, TheHeaderLineTellsIt) {
    const struct {
        const char* header;
        char delimiter;
    } cases[] = {{"a,b\n1;2\n", ','},
                 {"a;b\n", ';'},
                 {"a\tb;c\n", '\t'},
                 {"\"a;b\",c\n", ','},
                 {"ab2  rhoa\n", kBlankRuns},
                 {"  ab2\n", ','},
                 {"\xEF\xBB\xBF"
                  "a;b\n",
                  ';'},
                 {"", ','}};
    for (const auto& c : cases) EXPECT_EQ(csv_delimiter_of(c.header), c.delimiter) << c.header;
}

}  // namespace
}  // namespace vc

#include "io/line_file.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vc {

using namespace vc::io;
namespace {

using namespace std::string_literals;

struct LineBytes {
    const char* what;
    std::string bytes;
    std::string error;  // the message, or empty for a good file
};

// gtest names a case by this, not by its bytes (padding included).
void PrintTo(const LineBytes& c, std::ostream* os) {
    *os << c.what;
}

// The message of the file's fault, or empty when it is good.
std::string fault_of(const std::string& bytes) {
    try {
        parse_line_file(bytes);
    } catch (const LineFileError& e) {
        return e.what();
    }
    return "";
}

class LineFileFaults : public ::testing::TestWithParam<LineBytes> {};

// Each fault of the header or of a row, with the line it stands on.
TEST_P(LineFileFaults, AreNamedWithTheirLine) {
    const LineBytes& c = GetParam();
    EXPECT_EQ(fault_of(c.bytes), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LineFileFaults,
    ::testing::Values(
        LineBytes{"position", "file,position\na.lyr,1\n", ""},
        LineBytes{"any letter case, any order", "Elevation,POSITION,File\n3,1,a.lyr\n", ""},
        LineBytes{"empty", "",
                  "empty; it needs a header such as file,position,elevation or file,x,y"},
        LineBytes{"only blank lines", "\r\n\r\n",
                  "empty; it needs a header such as file,position,elevation or file,x,y"},
        LineBytes{"an unknown column", "file,position,depth\n",
                  "the header names an unknown column 'depth'"},
        LineBytes{"a long unknown column, quoted by its prefix",
                  "file,position," + std::string(50, 'q') + "\n",
                  "the header names an unknown column '" + std::string(40, 'q') + "...'"},
        LineBytes{"a column twice", "file,position,Position\n",
                  "the header names the column 'Position' twice"},
        LineBytes{"no file", "position,elevation\n", "the header has no column file"},
        LineBytes{"x without y", "file,x\n", "the header names one of x,y without the other"},
        LineBytes{"lat without lon", "file,lat\n",
                  "the header names one of lon,lat without the other"},
        LineBytes{"both pairs", "file,x,y,lon,lat\n",
                  "the header names both x,y and lon,lat; give one pair"},
        LineBytes{"no place", "file,elevation\n",
                  "the header needs position, or the map coordinates x,y or lon,lat"},
        LineBytes{"a row short of fields", "file,position\na.lyr,1\nb.lyr\n",
                  "line 3: wants 2 fields, not 1"},
        LineBytes{"an empty file name", "file,position\n\n,1\n", "line 3: the file name is empty"},
        LineBytes{"a NUL in a file name", "file,position\na\0.lyr,1\n"s,
                  "line 2: the file name has a NUL byte"},
        LineBytes{"a position not a number", "file,position\na.lyr,1m\n",
                  "line 2: the position '1m' is not a number"},
        LineBytes{"an elevation not a number", "file,position,elevation\na.lyr,1,\n",
                  "line 2: the elevation '' is not a number"},
        LineBytes{"y not a number", "file,x,y\na.lyr,1,north\n",
                  "line 2: y 'north' is not a number"},
        LineBytes{"a longitude beyond 180", "file,lon,lat\na.lyr,180.5,0\n",
                  "line 2: the longitude '180.5' is not a number from -180 to 180"},
        LineBytes{"a latitude beyond 90", "file,lon,lat\na.lyr,0,-91\n",
                  "line 2: the latitude '-91' is not a number from -90 to 90"},
        LineBytes{"the row after a quoted line end", "file,position\n\"a\nb.lyr\",1\nc.lyr,x\n",
                  "line 4: the position 'x' is not a number"},
        LineBytes{"a quote not closed", "file,position\na.lyr,1\n\"b.lyr,2\n",
                  "line 3: a quote is not closed"}));

TEST(LineFile, TheStationsWithTheirColumnsAndLines) {
    const LineFile got = parse_line_file(
        "\xEF\xBB\xBF"
        "file,x,y,elevation,data,ranges,fix\r\n"
        "S1.LYR,500000.5,4649776.25,12.5,s1.csv,,\r\n"
        "\r\n"
        "\"S,2.LYR\",500100,4649780,-3,,s2.json,rho1=10\r\n");
    EXPECT_FALSE(got.positions);
    EXPECT_EQ(got.coordinates, LineCoordinates::projected);
    ASSERT_EQ(got.entries.size(), 2u);
    const LineEntry& a = got.entries[0];
    const LineEntry& b = got.entries[1];
    EXPECT_EQ(a.file, "S1.LYR");
    EXPECT_EQ(a.x, 500000.5);
    EXPECT_EQ(a.y, 4649776.25);
    EXPECT_EQ(a.elevation, 12.5f);
    EXPECT_EQ(a.position, 0.0f);
    EXPECT_EQ(a.data, "s1.csv");
    EXPECT_EQ(a.ranges, "");
    EXPECT_EQ(a.line, 2);
    EXPECT_EQ(b.file, "S,2.LYR");
    EXPECT_EQ(b.elevation, -3.0f);
    EXPECT_EQ(b.ranges, "s2.json");
    EXPECT_EQ(b.fix, "rho1=10");
    EXPECT_EQ(b.line, 4);
}

TEST(LineFile, AtMostAHundredThousandStations) {
    std::string bytes = "file,position\n";
    for (std::size_t i = 0; i < kLineStationLimit; ++i) bytes += "a,1\n";
    EXPECT_EQ(parse_line_file(bytes).entries.size(), kLineStationLimit);
    bytes += "a,1\n";
    EXPECT_EQ(fault_of(bytes),
              "line 100002: more than 100000 stations, more than a line file may have");
}

// The fault of a row or of the CSV holds its line; one of the whole file, 0.
TEST(LineFile, AFaultHoldsItsLine) {
    const struct {
        std::string bytes;
        int line;
    } cases[] = {
        {"file,position\na.lyr,1\n\nb.lyr,x\n", 4},
        {"file,position\na.lyr,1\n\"b.lyr,2\n", 3},
        {"file,depth\n", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        try {
            parse_line_file(c.bytes);
            ADD_FAILURE() << c.bytes << ": no fault";
        } catch (const LineFileError& e) {
            EXPECT_EQ(e.line, c.line) << c.bytes;
        }
    }
}

}  // namespace
}  // namespace vc

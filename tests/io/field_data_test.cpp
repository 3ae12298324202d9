/*
 * Feeds whole field-data files as strings to parse_field_data and checks the readings, the unit
 * and the Wenner flag it returns, or the exact message of the FieldDataError it throws. Accepted
 * files range from single layouts to a table of spreadsheet and instrument formats. Refused ones
 * go through fault_of, which turns the throw into a string. Where a file gives voltage and
 * current, the expected resistivity is worked out in the test from the geometric factor.
 */
#include "io/field_data.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace vc {

using namespace vc::io;
namespace {

using namespace std::string_literals;

// The message of the data's fault, or empty when they are good.
std::string fault_of(const std::string& bytes) {
    try {
        parse_field_data(bytes);
    } catch (const FieldDataError& e) {
        return e.what();
    }
    // A file accepted by mistake gives the empty string, which matches no entry of the fault
    // table, so the case fails.
    return "";
}

TEST(FieldData, SchlumbergerRowsWithTheirOwnMN2AndErrors) {
    const FieldData d = parse_field_data(
        "AB/2,MN/2,RhoA,Error\r\n1.5,0.5,120,0.03\r\n10,0.5,80,\r\n10,2,81.5,0.05\r\n");
    EXPECT_FALSE(d.wenner);
    // ASSERT leaves the test here, since the indexing below would run past the end of a shorter
    // vector.
    ASSERT_EQ(d.readings.size(), 3u);
    EXPECT_EQ(d.readings[0].electrodes.ab2, 1.5);
    EXPECT_EQ(d.readings[0].electrodes.mn2, 0.5);
    EXPECT_EQ(d.readings[0].rhoa, 120.0);
    EXPECT_EQ(d.readings[0].error, 0.03);
    EXPECT_EQ(d.readings[1].error, 0.0);  // empty: not given
    EXPECT_EQ(d.readings[2].electrodes.mn2, 2.0);
}

// The comma in the quoted note stays inside its field, so the row still has the header's four
// fields. With no mn2 column, MN/2 is stored as 0, which stands for the ideal spread.
TEST(FieldData, WithoutMN2TheSpreadIsIdealAndOtherColumnsPassOver) {
    const FieldData d = parse_field_data("station,ab2,rhoa,note\nS1,3,45.5,\"wet, windy\"\n");
    ASSERT_EQ(d.readings.size(), 1u);
    EXPECT_EQ(d.readings[0].electrodes.ab2, 3.0);
    EXPECT_EQ(d.readings[0].electrodes.mn2, 0.0);
    EXPECT_EQ(d.readings[0].rhoa, 45.5);
}

TEST(FieldData, ReadingsGiveRhoaThroughTheGeometricFactor) {
    // Schlumberger L = 10, b = 1: K = pi 99 / 2; Wenner a = 4: K = 2 pi a.
    const FieldData s = parse_field_data("ab2,mn2,rhoa,v,i\n10,1,,0.2,0.5\n10,1,77,,\n");
    ASSERT_EQ(s.readings.size(), 2u);
    EXPECT_DOUBLE_EQ(s.readings[0].rhoa, std::numbers::pi * 99.0 / 2.0 * 0.2 / 0.5);
    EXPECT_EQ(s.readings[1].rhoa, 77.0);
    const FieldData w = parse_field_data("A,V,I\n4,0.3,0.1\n");
    EXPECT_TRUE(w.wenner);
    // A Wenner spacing is stored in Schlumberger terms: for a = 4, AB/2 is 3 a / 2 = 6 and MN/2 is
    // a / 2 = 2.
    EXPECT_EQ(w.readings[0].electrodes.ab2, 6.0);
    EXPECT_EQ(w.readings[0].electrodes.mn2, 2.0);
    EXPECT_DOUBLE_EQ(w.readings[0].rhoa, 2.0 * std::numbers::pi * 4.0 * 3.0);
}

// Each file as an instrument or a spreadsheet writes it, and the readings it
// holds, exactly.
TEST(FieldData, FilesAsInstrumentsAndSpreadsheetsWriteThem) {
    const double K = std::numbers::pi * 99.0 / 2.0;  // L = 10, b = 1
    struct Reading {
        double ab2, mn2, rhoa, error;
    };
    const struct {
        const char* what;
        std::string bytes;
        const char* unit;
        std::vector<Reading> readings;
    } cases[] = {
        {"a semicolon and decimal commas (a German spreadsheet)",
         "AB/2;MN/2;Rho_a\r\n1,5;0,5;120,5\r\n10;1;80\r\n",
         "",
         {{1.5, 0.5, 120.5, 0}, {10, 1, 80, 0}}},
        {"a byte-order mark, tabs, units and a decimal comma",
         "\xEF\xBB\xBF"
         "AB/2 (m)\tRho_a (Ohm.m)\r\n2,15\t98,1\r\n",
         "M",
         {{2.15, 0, 98.1, 0}}},
        {"runs of blanks, a unit after its name",
         "  AB/2 (m)   MN/2 (m)    Ra\n   1.0       0.3      148.5\n  10         1         21\n",
         "M",
         {{1, 0.3, 148.5, 0}, {10, 1, 21, 0}}},
        {"names with underscores and points, in any case",
         "ab_2,mn_2,app. res.\n3,0.5,45\n",
         "",
         {{3, 0.5, 45, 0}}},
        {"rhoa as RhoA", "AB2,RHOA\n3,45\n", "", {{3, 0, 45, 0}}},
        {"rhoa as rho_a with its unit in brackets",
         "ab2 [m],rho_a [ohm m]\n3,45\n",
         "M",
         {{3, 0, 45, 0}}},
        {"rho and the ohm sign",
         "AB/2 (m),\xCF\x81"
         "a (\xCE\xA9\xC2\xB7m)\n3,45\n",
         "M",
         {{3, 0, 45, 0}}},
        {"spacings in feet", "AB/2 (ft),MN/2 (ft),rhoa\n10,1,50\n", "FT", {{10, 1, 50, 0}}},
        {"readings in mV and mA",
         "AB/2 (m);MN/2 (m);V (mV);I (mA)\r\n10;1;200;500\r\n",
         "M",
         {{10, 1, K * 200 / 500, 0}}},
        {"readings in V and mA",
         "ab2,mn2,V (V),I (mA)\n10,1,0.2,500\n",
         "",
         {{10, 1, K * 0.2 / 500 * 1000, 0}}},
        {"the error in percent", "ab2,rhoa,error (%)\n1,10,3\n", "", {{1, 0, 10, 0.03}}},
        {"CR line ends", "ab2,rhoa\r1,10\r2,20\r", "", {{1, 0, 10, 0}, {2, 0, 20, 0}}},
    };
    for (const auto& c : cases) {
        const FieldData d = parse_field_data(c.bytes);
        EXPECT_EQ(d.unit, c.unit) << c.what;
        // A wrong count ends the whole test, later cases included, because the loop below indexes
        // d.readings by the expected count.
        ASSERT_EQ(d.readings.size(), c.readings.size()) << c.what;
        for (std::size_t i = 0; i < c.readings.size(); ++i) {
            const Reading& want = c.readings[i];
            EXPECT_EQ(d.readings[i].electrodes.ab2, want.ab2) << c.what;
            EXPECT_EQ(d.readings[i].electrodes.mn2, want.mn2) << c.what;
            // This is exact equality on doubles, so the order of operations in the table's K
            // expressions matters: a change of order in the parser's arithmetic can alter the last
            // bit and fail here.
            EXPECT_EQ(d.readings[i].rhoa, want.rhoa) << c.what;
            EXPECT_EQ(d.readings[i].error, want.error) << c.what;
        }
    }
}

TEST(FieldData, FaultsAreNamedWithTheirLine) {
    const std::string huge(100000, '9');
    // The range check covers text a double cannot hold properly: 1e-320 is below its normal range
    // and 1e999 above its largest value, yet both are reported as out of range, quoted as written,
    // and not as "not a number". MN/2 may be 0 but must stay below AB/2, since at b = L the
    // geometric factor would be 0.
    const struct {
        std::string bytes;
        std::string error;
    } cases[] = {
        {"", "empty; it needs a header with ab2 (or a, for Wenner) and rhoa (or V and I)"},
        {"ab2,mn2\n1,0.1\n",
         "line 1: the header has no column of the apparent resistivity; it names 'ab2', 'mn2', "
         "and the apparent resistivity is rhoa, Rho_a, Ra or app. res., or V and I for the "
         "readings"},
        {"station;rhoa (ohm.m)\nS1;4\n",
         "line 1: the header has no column of the spacing; it names 'station', 'rhoa (ohm.m)', "
         "and the spacing is ab2 or AB/2 (Schlumberger) or a (Wenner)"},
        // A wide header is listed by its first ten names.
        {"a1,a2,a3,a4,a5,,a6,a7,a8,a9,a10,a11,a12\n1\n",
         "line 1: the header has no column of the spacing; it names 'a1', 'a2', 'a3', 'a4', "
         "'a5', 'a6', 'a7', 'a8', 'a9', 'a10' and 2 more, and the spacing is ab2 or AB/2 "
         "(Schlumberger) or a (Wenner)"},
        {"ab2,a,rhoa\n1,1,1\n",
         "line 1: the header names both AB/2 (Schlumberger), as 'ab2', and a (Wenner), as 'a'; "
         "keep the one the readings were taken with"},
        {"ab2,AB/2,rhoa\n", "line 1: the header names AB/2 twice, as 'ab2' and 'AB/2'"},
        {"a,mn2,rhoa\n1,0.1,3\n",
         "line 1: the header names both a (Wenner) and MN/2; Wenner's MN/2 is a / 2"},
        {"AB/2 (km),rhoa\n1,3\n",
         "line 1: the unit 'km' of AB/2 is not one this program knows; it takes m or ft"},
        {"ab2,rhoa (ohm.ft)\n1,3\n",
         "line 1: the unit 'ohm.ft' of rhoa is not one this program knows; it takes ohm.m"},
        {"ab2 (m),mn2 (ft),rhoa\n1,0.1,3\n",
         "line 1: the header gives AB/2 in M and MN/2 in FT; give both in one unit"},
        {"ab2,rhoa\n", "no readings below the header"},
        // The line of the file, not the count of records.
        {"ab2,rhoa\n\n1,10\n\n\n2,ten\n", "line 6: the rhoa 'ten' is not a number"},
        {"ab2,rhoa\r\n1,10\r\n2\r\n", "line 3: wants 2 fields, not 1"},
        {"ab2,rhoa\n0,10\n", "line 2: the spacing '0' is not above 0"},
        {"ab2,mn2,rhoa\n1,1,10\n", "line 2: MN/2 '1' is not from 0 up to below AB/2 '1'"},
        {"ab2,rhoa\n1,-3\n", "line 2: the apparent resistivity is not above 0"},
        {"ab2,rhoa,v,i\n1,,0.1,2\n", "line 2: V and I need the row's MN/2"},
        {"ab2,mn2,v,i\n3,1,0.1,0\n", "line 2: the current I is 0"},
        {"ab2,mn2,rhoa\n3,1,\n", "line 2: gives neither rhoa nor V and I"},
        {"ab2,rhoa,error\n3,1,-0.1\n", "line 2: the error '-0.1' is below 0"},
        // Numbers no reading takes, which would make the misfit or the model overflow.
        {"ab2,rhoa\n1,1e-200\n",
         "line 2: the rhoa '1e-200' is outside the range of a reading, 1e-30 to 1e30 in size"},
        {"ab2,rhoa,error\n1,10,1e-300\n",
         "line 2: the error '1e-300' is outside the range of a reading, 1e-30 to 1e30 in size"},
        {"ab2,rhoa\n1e-320,10\n",
         "line 2: the ab2 '1e-320' is outside the range of a reading, 1e-30 to 1e30 in size"},
        {"ab2,rhoa\n1e999,10\n",
         "line 2: the ab2 '1e999' is outside the range of a reading, 1e-30 to 1e30 in size"},
        // A long value is quoted by its first 40 characters.
        {"ab2,rhoa\n1," + huge + "x\n",
         "line 2: the rhoa '" + huge.substr(0, 40) + "...' is not a number"},
        {"ab2,rhoa\n1,10\n\"2,20\n", "not a CSV file: line 3: a quote is not closed"},
        {"ab2,rhoa\n1,10\n2,2\"0\n",
         "not a CSV file: line 3: a stray quote (a field with a quote in it is quoted, its "
         "quotes doubled)"},
    };
    // The cut to 60 characters keeps the output of a failing case short, as one input holds 100000
    // digits.
    for (const auto& c : cases) EXPECT_EQ(fault_of(c.bytes), c.error) << c.bytes.substr(0, 60);
}

TEST(FieldData, ASoundingHasAtMostTenThousandReadings) {
    std::string bytes = "ab2,rhoa\n";
    // The rows are all alike: a repeated spacing is accepted, and each row counts as a reading of
    // its own.
    for (std::size_t i = 0; i < kFieldReadingLimit; ++i) bytes += "1,2\n";
    EXPECT_EQ(parse_field_data(bytes).readings.size(), kFieldReadingLimit);
    bytes += "1,2\n";
    EXPECT_EQ(fault_of(bytes),
              "line 10002: more than 10000 readings, more than a sounding may have");
}

}  // namespace
}  // namespace vc

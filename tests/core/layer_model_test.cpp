#include "core/layer_model.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "core/error.hpp"
#include "core/memory_files.hpp"
#include "extended_arithmetic.hpp"

namespace vc {

using namespace vc::core;
namespace {

struct Read {
    LayerModel model;
    int error = 0;
    bool closed = false;
};

Read read(const std::string& bytes, LayerModel start = {}, ReadNotes* notes = nullptr) {
    MemoryFiles files;
    files.open(1, bytes);
    Read r{std::move(start)};
    try {
        read_layer_model(files, 1, r.model, {}, notes);
    } catch (const RunTimeError& e) {
        r.error = e.number();
    }
    r.closed = !files.is_open(1);
    return r;
}

// Taking notes changes nothing of what is read.
void expect_same_with_notes(const std::string& bytes, const Read& r) {
    ReadNotes notes;
    const Read noted = read(bytes, {}, &notes);
    EXPECT_EQ(noted.error, r.error);
    EXPECT_EQ(noted.closed, r.closed);
    EXPECT_EQ(noted.model.title, r.model.title);
    EXPECT_EQ(noted.model.unit, r.model.unit);
    EXPECT_EQ(noted.model.layer_count, r.model.layer_count);
    for (int i = 1; i <= r.model.layer_count; ++i) {
        EXPECT_EQ(noted.model.bottom_depth(i), r.model.bottom_depth(i)) << "layer " << i;
        EXPECT_EQ(noted.model.resistivity(i), r.model.resistivity(i)) << "layer " << i;
    }
}

TEST(ReadLayerModel, WorkedExample) {
    Read r = read("LINE 4 STATION 12\r\nM\r\n3\r\n2.5,120\r\n10   35\r\n40 , 900\r\n");
    ASSERT_EQ(r.error, 0);
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(r.model.title, "LINE 4 STATION 12");
    EXPECT_EQ(r.model.unit, "M");
    EXPECT_EQ(r.model.layer_count, 3);
    const float d[] = {2.5f, 10, 40}, res[] = {120, 35, 900};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(r.model.bottom_depth(i), d[i - 1]);
        EXPECT_EQ(r.model.resistivity(i), res[i - 1]);
    }
    EXPECT_EQ(r.model.bottom_depth(0), 0.0f);
}

struct FileCase {
    const char* what;
    std::string bytes;
    std::string title, unit;
    int count;
    std::vector<float> depths, res;  // layers 1 ..
};

TEST(ReadLayerModel, FieldRules) {
    const FileCase cases[] = {
        {"quoted title keeps its comma",
         "\"LINE 4, STATION 12\"\r\nM\r\n1\r\n5,6\r\n",
         "LINE 4, STATION 12",
         "M",
         1,
         {5},
         {6}},
        {"unquoted comma splits the title",
         "LINE 4, STATION 12\r\nM\r\n3\r\n1,2\r\n",
         "LINE 4",
         "STATION 12",
         0,
         {},
         {}},
        {"blank line before the count", "T\r\nM\r\n\r\n3\r\n1,2\r\n", "T", "M", 0, {}, {}},
        {"negative count reads nothing", "T\r\nM\r\n-3\r\n", "T", "M", -3, {}, {}},
        {"exponent letters and signs",
         "T\r\nM\r\n3\r\n1.5e2 1.5E2\r\n1.5D2,+7\r\n12abc abc\r\n",
         "T",
         "M",
         3,
         {150, 150, 12},
         {150, 7, 0}},
        {"count rounds half to even",
         "T\r\nM\r\n2.5\r\n1 2\r\n3 4\r\n",
         "T",
         "M",
         2,
         {1, 3},
         {2, 4}},
        {"count rounds to nearest",
         "T\r\nM\r\n3.5\r\n1 2\r\n3 4\r\n5 6\r\n7 8\r\n",
         "T",
         "M",
         4,
         {1, 3, 5, 7},
         {2, 4, 6, 8}},
        {"tab joins two numbers", "T\r\nM\r\n1\r\n2.5\t100\r\n7\r\n", "T", "M", 1, {2.51f}, {7}},
        {"nothing after the last layer is read",
         "T\r\nM\r\n1\r\n5,6\r\n1e99,&Hzz\r\n\"",
         "T",
         "M",
         1,
         {5},
         {6}},
        {"last line without a line end", "T\r\nM\r\n1\r\n5,6", "T", "M", 1, {5}, {6}},
        {"nothing after ctrl-z is looked at", "T\r\nM\r\n1\r\n5,6\x1a,7", "T", "M", 1, {5}, {6}},
        {"hexadecimal and octal",
         "T\r\nM\r\n&H2\r\n&H1F,&o17\r\n&hff &O\r\n",
         "T",
         "M",
         2,
         {31, 255},
         {15, 0}},
        {"text loses leading blanks, tabs and trailing blanks",
         "  \t TITLE X  \r\n \tM \r\n0\r\n",
         "TITLE X",
         "M",
         0,
         {},
         {}},
        {"line feed alone does not end a line", "T\r\nU\nM\r\n0\r\n", "T", "UM", 0, {}, {}},
        {"line feed then return is passed over", "T\r\nU\n\rM\r\n0\r\n", "T", "UM", 0, {}, {}},
        {"after a first line ended by CR alone", "T\rU\nM\r0\r", "T", "UM", 0, {}, {}},
        {"line feed inside a number is ignored",
         "T\r\nM\r\n1\r\n1\n5,6\r\n",
         "T",
         "M",
         1,
         {15},
         {6}},
        {"empty fields are zero", "T\r\nM\r\n2\r\n,\r\n\r\n\r\n", "T", "M", 2, {0, 0}, {0, 0}},
        {"quoted text runs over line ends and to the end",
         "\"A,\r\nB\"  ,U\r\n0\r\n",
         "A,\r\nB",
         "U",
         0,
         {},
         {}},
        {"quoted text followed by more on its line", "\"A\" X\r\n0\r\n", "A", "X", 0, {}, {}},
        // Digits past the eighteenth are dropped: what is left lies exactly
        // halfway between two floats and goes to the even one.
        {"eighteen significant digits",
         "T\r\nM\r\n2.50000000000000000001\r\n16777217.0000000000001,1\r\n3 4\r\n",
         "T",
         "M",
         2,
         {16777216.0f, 3},
         {1, 4}},
        // The eighteenth digit alone lifts the value above the halfway point;
        // a reader that kept seventeen would round down to the even float.
        {"the eighteenth significant digit counts",
         "T\r\nM\r\n2\r\n16777217.0000000001,-16777217.0000000001\r\n"
         "0.0000167772170000000001e12,1677721.700000000001e1\r\n",
         "T",
         "M",
         2,
         {16777218.0f, 16777218.0f},
         {-16777218.0f, 16777216.0f}},
        {"the eighteenth digit lifts a count above the half",
         "T\r\nM\r\n2.50000000000000001\r\n1 2\r\n3 4\r\n5 6\r\n",
         "T",
         "M",
         3,
         {1, 3, 5},
         {2, 4, 6}},
        {"lower case e and negative exponent",
         "T\r\nM\r\n1\r\n25e-1 -4d+1\r\n",
         "T",
         "M",
         1,
         {2.5f},
         {-40}},
        {"tiny values become zero", "T\r\nM\r\n1\r\n1e-60 0\r\n", "T", "M", 1, {0}, {0}},
        // An editor's UTF-8 byte-order mark before the first byte is no part
        // of the title; the same bytes anywhere else are text.
        {"a byte-order mark is no part of the title",
         "\xEF\xBB\xBF\"LINE 4, STATION 12\"\r\nM\r\n1\r\n5,6\r\n",
         "LINE 4, STATION 12",
         "M",
         1,
         {5},
         {6}},
        {"a byte-order mark after a blank is text",
         " \xEF\xBB\xBFT\r\n\xEF\xBB\xBFM\r\n0\r\n",
         "\xEF\xBB\xBFT",
         "\xEF\xBB\xBFM",
         0,
         {},
         {}},
        {"a decimal comma parts two numbers",
         "T\r\nM\r\n3\r\n2,5 120\r\n10,5 35\r\n40,5 900\r\n",
         "T",
         "M",
         3,
         {2, 120, 5},
         {5, 10, 35}},
    };
    for (const FileCase& c : cases) {
        if (!vc::testing::extended_arithmetic() &&
            std::string(c.what) == "the eighteenth digit lifts a count above the half") {
            continue;  // the count is converted in extended precision
        }
        Read r = read(c.bytes);
        SCOPED_TRACE(c.what);
        expect_same_with_notes(c.bytes, r);
        ASSERT_EQ(r.error, 0);
        EXPECT_TRUE(r.closed);
        EXPECT_EQ(r.model.title, c.title);
        EXPECT_EQ(r.model.unit, c.unit);
        EXPECT_EQ(r.model.layer_count, c.count);
        for (std::size_t i = 0; i < c.depths.size(); ++i) {
            EXPECT_EQ(r.model.bottom_depth(static_cast<int>(i + 1)), c.depths[i])
                << "layer " << i + 1;
            EXPECT_EQ(r.model.resistivity(static_cast<int>(i + 1)), c.res[i]) << "layer " << i + 1;
        }
    }
}

std::string with_crlf(std::string lf) {
    for (std::size_t at = 0; (at = lf.find('\n', at)) != std::string::npos; at += 2) {
        lf.insert(at, 1, '\r');
    }
    return lf;
}

// A file whose first line ends with a line feed alone is a Unix text file: it
// reads as its twin with CR LF for every line feed, whatever else it holds.
TEST(ReadLayerModel, AUnixTextFileReadsAsItsCrLfTwin) {
    const std::string files[] = {
        "LINE 4 STATION 12\nM\n3\n2.5,120\n10   35\n40 , 900\n",
        "\"A,\nB\"  ,U\n0\n",                 // a quoted text keeps its line end
        "T\nM\n\n3\n1,2\n\n,\n5 6\n",         // blank lines: empty fields
        "T\nM\n2\n1\t5,6\n7 8",               // a tab, no last line end
        "T\nM\n1\n5,6\x1a\n,7",               // nothing after ctrl-z
        "T\nM\r\n3\n1\r2\n\r\n3,4\r\r5,6\n",  // stray returns
        "T \n  M\n3\n1,2\n",                  // too short: 62
        "T\nM\n1\n1e39,1\n",                  // overflow: 6
        "\n\nT\nM\n3\n1,2\n3,4\n5,6\n7,8\n",  // blank first lines, a line too many
    };
    for (const std::string& lf : files) {
        SCOPED_TRACE(lf);
        const Read r = read(lf), twin = read(with_crlf(lf));
        EXPECT_EQ(r.error, twin.error);
        EXPECT_EQ(r.closed, twin.closed);
        EXPECT_EQ(r.model.title, twin.model.title);
        EXPECT_EQ(r.model.unit, twin.model.unit);
        ASSERT_EQ(r.model.layer_count, twin.model.layer_count);
        for (int i = 1; i <= r.model.layer_count; ++i) {
            EXPECT_EQ(r.model.bottom_depth(i), twin.model.bottom_depth(i)) << "layer " << i;
            EXPECT_EQ(r.model.resistivity(i), twin.model.resistivity(i)) << "layer " << i;
        }
        expect_same_with_notes(lf, r);
    }
    const Read worked = read(files[0]);
    EXPECT_EQ(worked.error, 0);
    EXPECT_EQ(worked.model.unit, "M");
    EXPECT_EQ(worked.model.layer_count, 3);
    EXPECT_EQ(worked.model.resistivity(3), 900.0f);
    EXPECT_EQ(read(files[1]).model.title, "A,\r\nB");
}

TEST(ReadLayerModel, FailuresLeaveTheFileOpen) {
    const std::pair<const char*, int> cases[] = {
        {"", 62},
        {"   ", 62},
        {"T\r\n", 62},
        {"T\r\nM\r\n3\r\n1,2\r\n3,4\r\n", 62},  // shorter than its count
        {"T\r\nM\r\n2\r\n1,2\r\n3\r\n", 62},    // one number too few
        {"T\r\nM\r\n32767\r\n1,2\r\n", 62},     // a huge count gives up at once
        {"T\r\nM\r\n40000\r\n", 6},             // count beyond 16 bits
        {"T\r\nM\r\n-32768.6\r\n", 6},
        {"T\r\nM\r\n1\r\n1e39,1\r\n", 6},  // beyond single precision
        {"T\r\nM\r\n1\r\n1,-3.5e38\r\n", 6},
        {"T\r\nM\r\n1\r\n1,&H1000000000000000000000000000000000\r\n", 6},
    };
    for (auto [bytes, number] : cases) {
        Read r = read(bytes);
        EXPECT_EQ(r.error, number) << bytes;
        EXPECT_FALSE(r.closed) << bytes;
        expect_same_with_notes(bytes, r);
    }
}

TEST(ReadLayerModel, CountAtTheEdgesOfSixteenBits) {
    EXPECT_EQ(read("T\r\nM\r\n-32768\r\n").model.layer_count, -32768);
    EXPECT_EQ(read("T\r\nM\r\n-32768.5\r\n").model.layer_count, -32768);
    EXPECT_EQ(read("T\r\nM\r\n32767.5\r\n").error, 6);
}

TEST(ReadLayerModel, NoOpenFileUnderTheNumber) {
    MemoryFiles files;
    LayerModel m;
    try {
        read_layer_model(files, 1, m);
        FAIL() << "no error";
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number(), 52);
        EXPECT_EQ(e.module(), Module::Main);
    }
}

TEST(ReadLayerModel, EntriesAboveTheCountKeepAnEarlierModel) {
    Read longer = read("A\r\nM\r\n3\r\n1,10\r\n2,20\r\n3,30\r\n");
    Read r = read("B\r\nM\r\n1\r\n7,70\r\n", longer.model);
    EXPECT_EQ(r.model.bottom_depth(1), 7.0f);
    EXPECT_EQ(r.model.bottom_depth(2), 2.0f);
    EXPECT_EQ(r.model.resistivity(3), 30.0f);
    EXPECT_EQ(r.model.bottom_depth(0), 0.0f);
}

TEST(ReadLayerModel, MoreThanFortyLayersAreReadWhole) {
    std::string bytes = "T\r\nM\r\n500\r\n";
    for (int i = 1; i <= 500; ++i)
        bytes += std::to_string(i) + "," + std::to_string(2 * i) + "\r\n";
    Read r = read(bytes);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.model.layer_count, 500);
    EXPECT_EQ(r.model.bottom_depth(500), 500.0f);
    EXPECT_EQ(r.model.resistivity(41), 82.0f);
}

TEST(ReadLayerModel, ATextLongerThanOneMebibyteIsOutOfStringSpace) {
    const std::size_t mib = 1 << 20;
    const std::string rest = "\r\nM\r\n0\r\n";
    struct {
        const char* what;
        std::string bytes;
        int error;
        std::size_t title_size;
    } cases[] = {
        {"a title of 1 MiB", std::string(mib, 'T') + rest, 0, mib},
        {"one byte more", std::string(mib + 1, 'T') + rest, 14, 0},
        {"quoted, one byte more", "\"" + std::string(mib + 1, '\r') + "\"" + rest, 14, 0},
        {"blanks inside count", "T" + std::string(mib, ' ') + "T" + rest, 14, 0},
        // What the value drops takes no room.
        {"leading tabs and trailing blanks",
         std::string(mib, '\t') + "T" + std::string(2 * mib, ' ') + rest, 0, 1},
    };
    for (const auto& c : cases) {
        Read r = read(c.bytes);
        EXPECT_EQ(r.error, c.error) << c.what;
        if (c.error == 0) {
            EXPECT_EQ(r.model.title.size(), c.title_size) << c.what;
        }
    }
    EXPECT_EQ(read("T\r\n" + std::string(mib + 1, 'U') + "\r\n0\r\n").error, 14);
    // Stray line feeds (in a file whose first line ends with CR LF) take no room.
    const Read stray = read("T\r\nU" + std::string(2 * mib, '\n') + "U\r\n0\r\n");
    EXPECT_EQ(stray.error, 0);
    EXPECT_EQ(stray.model.unit, "UU");
}

TEST(ReadLayerModel, LongNumericFieldsKeepTheirValue) {
    const std::string zeros(2'000'000, '0');
    Read r = read("T\r\nM\r\n3\r\n1" + zeros + "e-2000000,0." + zeros + "5d2000001\r\n" + "0" +
                  zeros + "7\t" + zeros + "e-2000000 1e9999999999\r\n" +  //
                  "-" + zeros + "." + zeros + "1" + zeros + "E2000001,&H" + zeros + "1F\r\n");
    ASSERT_EQ(r.error, 6);  // the exponent of 1e9999999999 is beyond every float
    EXPECT_EQ(r.model.bottom_depth(1), 1.0f);
    EXPECT_EQ(r.model.resistivity(1), 5.0f);
    EXPECT_EQ(r.model.bottom_depth(2), 7.0f);
    Read more = read("T\r\nM\r\n1\r\n-" + zeros + "." + zeros + "1" + zeros + "E2000001,&H" +
                     zeros + "1F\r\n");
    ASSERT_EQ(more.error, 0);
    EXPECT_EQ(more.model.bottom_depth(1), -1.0f);
    EXPECT_EQ(more.model.resistivity(1), 31.0f);
}

// The conversions against the C library's, bit for bit, on a field of at most
// 18 significant digits (which the C library reads whole as well).
struct Converted {
    float value = 0;
    int error = 0;
};

Converted single_of(const std::string& field) {
    try {
        return {field_to_single(field), 0};
    } catch (const RunTimeError& e) {
        return {0, e.number()};
    }
}

void expect_strtof(const std::string& field) {
    const float want = std::strtof(field.c_str(), nullptr);
    const Converted got = single_of(field);
    if (!std::isfinite(want)) {
        EXPECT_EQ(got.error, 6) << field;
        return;
    }
    ASSERT_EQ(got.error, 0) << field;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got.value), std::bit_cast<std::uint32_t>(want)) << field;
}

TEST(FieldToSingle, TrickyNumbersGiveStrtofsFloat) {
    const char* fields[] = {
        // Ties between two floats, exact and one digit off.
        "16777217", "16777219", "16777217.000000001", "16777216.999999999", "8388608.5",
        "8388609.5", "8388608.50000001", "0.5000000298023224", "1.00000005960464477",
        // The largest mantissa exact in double, and one past it.
        "9007199254740992", "9007199254740993", "9007199254740992e-22", "9007199254740993e22",
        // 18 significant digits, the last one deciding.
        "123456789012345678", "1.00000005960464478", "0.100000000000000001",
        // The bounds of the exponent in a quick conversion, and past them.
        "1e22", "1e-22", "1e23", "1e-23", "3e22", "7e-23", "123e-25", "1.5e-20",
        // The range of single precision.
        "3.40282346638528859e38", "3.40282356779733661e38", "3.40282356779733662e38",
        "1.17549435e-38", "1.17549428e-38", "1.4e-45", "7.00649232162408535e-46",
        "7.0064923216240854e-46", "1e-46", "2.5e-45",
        // Ordinary values, signs and zeros.
        "0.1", "-0.1", "2.35", "99.95", "-7000", "+1.5D2", "0", ".5", "5.", "1.5e+2"};
    for (const char* f : fields) {
        std::string field = f;
        for (char& c : field)
            if (c == 'D') c = 'e';  // strtof knows no D; the reader reads it as E
        EXPECT_EQ(single_of(f).value, single_of(field).value) << f;
        expect_strtof(field);
    }
    EXPECT_EQ(single_of("16777217.0000000001").value, 16777218.0f);   // the 18th digit counts
    EXPECT_EQ(single_of("16777217.00000000001").value, 16777216.0f);  // the 19th does not
    // Past 18 digits, below the value at which floats end.
    EXPECT_EQ(single_of("340282356779733661637539395458142568448").value, FLT_MAX);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(single_of("-0").value), 0u);  // as 0
    EXPECT_EQ(single_of("1e39").error, 6);
    EXPECT_EQ(single_of("-1e39").error, 6);
    EXPECT_EQ(single_of("&H1000001").value, 16777216.0f);
    EXPECT_EQ(single_of("&H1000003").value, 16777220.0f);
    EXPECT_EQ(single_of("&HFFFFFFFFFFFFFFFFFF").value, 0x1p72f);
}

TEST(FieldToSingle, DecimalsNearestTheHalfwayPointsGiveStrtofsFloat) {
    // For random floats, the point halfway to the next float written with 6 to
    // 18 significant digits: the decimals that a conversion rounding twice gets
    // wrong.
    std::mt19937 random(12);
    std::uniform_int_distribution<std::uint32_t> bits(0x00800000, 0x7f7ffffe);
    std::uniform_int_distribution<std::uint32_t> near_one(0x33000000, 0x4b000000);
    for (int i = 0; i < 20000; ++i) {
        const float f = std::bit_cast<float>(i % 2 ? bits(random) : near_one(random));
        const double halfway =
            (static_cast<double>(f) + std::nextafter(f, INFINITY)) / 2;  // exact in double
        for (int digits = 6; digits <= 18; ++digits) {
            char field[40];
            std::snprintf(field, sizeof field, "%.*e", digits - 1, halfway);
            expect_strtof(field);
            if (HasFailure()) return;
        }
    }
}

TEST(FieldToCount, RoundsAsTheExtendedConversion) {
    if (!vc::testing::extended_arithmetic()) GTEST_SKIP() << "no extended arithmetic here";
    const char* fields[] = {"2.5",
                            "3.5",
                            "-2.5",
                            "32767.4999999999999",
                            "32767.5",
                            "-32768.5",
                            "-32769.5",
                            "0.000000000000000000000000003e27",
                            "3276750e-2",
                            "32767e0",
                            "1e-30",
                            "1e30",
                            "4.5000000000000001",
                            "0.5",
                            "-0.5"};
    for (const char* f : fields) {
        const long double want = std::rint(std::strtold(f, nullptr));
        int error = 0;
        std::int16_t got = 0;
        try {
            got = field_to_count(f);
        } catch (const RunTimeError& e) {
            error = e.number();
        }
        if (want >= -32768 && want <= 32767) {
            EXPECT_EQ(error, 0) << f;
            EXPECT_EQ(got, static_cast<int>(want)) << f;
        } else {
            EXPECT_EQ(error, 6) << f;
        }
    }
}

// A file whose drive goes away once, at one byte.
class FailingOnce : public ByteSource {
  public:
    FailingOnce(std::string bytes, std::size_t at) : src_(std::move(bytes)), at_(at) {}
    std::span<const std::uint8_t> window() override {
        std::span<const std::uint8_t> w = src_.window();
        if (failed_ || src_.position() > at_) return w;
        if (src_.position() == at_) {
            failed_ = true;
            raise(err::disk_not_ready);
        }
        return w.first(at_ - src_.position());  // the bytes before the bad block
    }
    void skip(std::size_t n) override { src_.skip(n); }

  private:
    MemorySource src_;
    std::size_t at_;
    bool failed_ = false;
};

class OneFile : public OpenFiles {
  public:
    explicit OneFile(ByteSource& src) : src_(&src) {}
    ByteSource* file(std::int16_t n) override { return n == 1 ? src_ : nullptr; }
    void close(std::int16_t) override { src_ = nullptr; }

  private:
    ByteSource* src_;
};

TEST(ReadLayerModel, RetriedGroupResumesAtTheCurrentPosition) {
    // The drive fails in the middle of the second layer's resistivity "345":
    // after "3" has been consumed, the repeated group reads the rest of the
    // line as the depth and the next line's first number as the resistivity.
    const std::string bytes = "T\r\nM\r\n3\r\n1,2\r\n7,345\r\n9,10\r\n11,12\r\n";
    FailingOnce src(bytes, bytes.find("345") + 1);
    OneFile files(src);
    LayerModel m;
    int retries = 0;
    read_layer_model(files, 1, m, [&](const std::function<void()>& group) {
        for (;;) {
            try {
                group();
                return;
            } catch (const RunTimeError& e) {
                ASSERT_EQ(e.number(), 71);
                ++retries;
            }
        }
    });
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(m.bottom_depth(2), 45.0f);
    EXPECT_EQ(m.resistivity(2), 9.0f);
    EXPECT_EQ(m.bottom_depth(3), 10.0f);
    EXPECT_EQ(m.resistivity(3), 11.0f);
}

TEST(ReadLayerModel, ARetriedTitleStillPassesOverTheByteOrderMark) {
    FailingOnce src("\xEF\xBB\xBFT\r\nM\r\n0\r\n", 0);
    OneFile files(src);
    LayerModel m;
    int retries = 0;
    read_layer_model(files, 1, m, [&](const std::function<void()>& group) {
        for (;;) {
            try {
                group();
                return;
            } catch (const RunTimeError&) {
                ++retries;
            }
        }
    });
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(m.title, "T");
}

// A file whose reading runs out of memory at its first byte.
class OutOfMemory : public ByteSource {
  public:
    std::span<const std::uint8_t> window() override { throw std::bad_alloc(); }
    void skip(std::size_t) override {}
};

TEST(ReadLayerModel, MemoryRunningOutIsOutOfStringSpace) {
    OutOfMemory src;
    OneFile files(src);
    LayerModel m;
    try {
        read_layer_model(files, 1, m);
        FAIL() << "no error";
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number(), 14);
        EXPECT_EQ(e.module(), Module::Main);
    }
}

// A model written by the program reads back as the same floats, title and unit.
TEST(WriteLayerModel, ReadsBackAsTheSameFloats) {
    std::mt19937 random(24);
    std::uniform_real_distribution<float> exponent(-3.0f, 5.0f);
    for (int round = 0; round < 200; ++round) {
        const int layers = 1 + round % 12;
        std::vector<double> depths, rho;
        float depth = 0.0f;
        for (int k = 0; k < layers; ++k) {
            depth += std::pow(10.0f, exponent(random));
            depths.push_back(depth);
            rho.push_back(std::pow(10.0f, exponent(random)));
        }
        const std::string bytes = write_layer_model(depths, rho, "STATION 7", "FT");
        const Read r = read(bytes);
        ASSERT_EQ(r.error, 0) << bytes;
        EXPECT_EQ(r.model.title, "STATION 7");
        EXPECT_EQ(r.model.unit, "FT");
        ASSERT_EQ(r.model.layer_count, layers);
        for (int k = 0; k < layers; ++k) {
            EXPECT_EQ(r.model.bottom_depth(k + 1), static_cast<float>(depths[k])) << bytes;
            EXPECT_EQ(r.model.resistivity(k + 1), static_cast<float>(rho[k])) << bytes;
        }
    }
}

TEST(WriteLayerModel, TheBytesOfTheFile) {
    const std::vector<double> depths = {2.5, 12.3456789012, 40};
    const std::vector<double> rho = {120, 0.0001234567891, 900};
    EXPECT_EQ(write_layer_model(depths, rho, "LINE 4", "M"),
              "LINE 4\r\nM\r\n3\r\n2.5,120\r\n12.3456789,0.000123456789\r\n40,900\r\n");
}

// A text field is quoted where the reader would cut it at a delimiter or trim
// its blanks; a double quote, which no field can hold, becomes '.
TEST(WriteLayerModel, TextFieldsQuotedWhereTheReaderWouldChangeThem) {
    const struct {
        const char* title;
        const char* line;  // the first line written
        const char* read;  // the title read back
    } cases[] = {
        {"LINE 4 STATION 12", "LINE 4 STATION 12", "LINE 4 STATION 12"},
        {"", "", ""},
        {"4,12", "\"4,12\"", "4,12"},
        {" lead", "\" lead\"", " lead"},
        {"trail ", "\"trail \"", "trail "},
        {"a \"b\" c", "a 'b' c", "a 'b' c"},
        {" \"x\",y", "\" 'x',y\"", " 'x',y"},
    };
    for (const auto& c : cases) {
        const std::string bytes =
            write_layer_model(std::vector<double>{5}, std::vector<double>{10}, c.title, "M");
        EXPECT_EQ(bytes, std::string(c.line) + "\r\nM\r\n1\r\n5,10\r\n") << c.title;
        const Read r = read(bytes);
        EXPECT_EQ(r.error, 0) << c.title;
        EXPECT_EQ(r.model.title, c.read) << c.title;
    }
    // A tab or an end-of-file byte is quoted too (the reader still ends the
    // file at the latter: invert says so before it writes).
    EXPECT_EQ(write_layer_model(std::vector<double>{5}, std::vector<double>{10}, "T", "a\tb"),
              "T\r\n\"a\tb\"\r\n1\r\n5,10\r\n");
    EXPECT_EQ(write_layer_model(std::vector<double>{5}, std::vector<double>{10}, "in\x1a", "M"),
              "\"in\x1a\"\r\nM\r\n1\r\n5,10\r\n");
}

}  // namespace
}  // namespace vc

/*
 * Pins the text of the printed report, from single number fields up to whole reports.
 * format_picture fills the # fields of a picture with numbers in order; the tables give the
 * expected text for rounding, overflow marks and exponent forms, and format_field is compared with
 * std::to_chars on random floats. For whole reports the helper report() sends write_report through
 * a PrinterChannel into a StringPort and returns the bytes. kFieldCases is shared: it also serves
 * the locale test and supplies the numbers of the pick lines.
 */
#include "core/report.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace vc {

using namespace vc::core;
namespace {

// Rounding works on the float's exact value, with halves away from zero: 12.25 is exact and gives
// 12.3, while 2.35f is slightly below 2.35 and gives 2.3. The minus sign takes one of the five
// integer positions, so -12345.6 overflows and gets the % mark, though 12345.66 fits. A value
// rounded to zero keeps its sign, as -0.04 does, but negative zero prints without one.
const std::pair<float, const char*> kFieldCases[] = {
    {0.0f, "    0.0"},
    {-0.0f, "    0.0"},
    {0.04f, "    0.0"},
    {0.05f, "    0.1"},
    {0.25f, "    0.3"},
    {0.5f, "    0.5"},
    {0.96f, "    1.0"},
    {1.234f, "    1.2"},
    {2.35f, "    2.3"},
    {12.25f, "   12.3"},
    {99.95f, "   99.9"},
    {1.5f, "    1.5"},
    {7000.0f, " 7000.0"},
    {12345.66f, "12345.7"},
    {-12.3f, "  -12.3"},
    {-0.04f, "   -0.0"},
    {-1234.5f, "-1234.5"},
    {99999.95f, "%100000.0"},
    {-12345.6f, "%-12345.6"},
    {123456.7f, "%123456.7"},
    {1.5e10f, "% 1500.0E+07"},
    {-1.5e10f, "%-1500.0E+07"},
    {123456789.0f, "%123456792.0"},
    {999999999.0f, "% 1000.0E+06"},
    {3.4028235e38f, "% 3402.8E+35"},
    {99999.96e5f, "% 1000.0E+07"},
};

TEST(FormatField, FiveIntegerPositionsOneDecimal) {
    for (auto [x, want] : kFieldCases) {
        const float numbers[] = {x};
        EXPECT_EQ(format_picture("#####.#", numbers), want) << x;
    }
}

// The interactive program runs in the user's locale, whose decimal point may
// be a comma; the report's numbers must not change with it.
TEST(FormatField, SameInALocaleWithADecimalComma) {
    namespace fs = std::filesystem;
    // The locale is built in a temporary directory, so the test does not depend on what the
    // machine has installed.
    const test::TempDir locales("locale");
    const fs::path dir = locales.path();
    const std::string made =
        "localedef -c -i de_DE -f UTF-8 " + (dir / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
    // setlocale returns a pointer into storage that later calls may overwrite, so the name is
    // copied before the locale changes. The value of LOCPATH is copied below for the same reason.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char* old_path = std::getenv("LOCPATH");
    const std::string saved_path = old_path ? old_path : "";
    ::setenv("LOCPATH", dir.c_str(), 1);
    // LOCPATH must be set before setlocale, which looks there for the new locale. The chain stops
    // at the first failure, so the locale is switched only if it was made, and the last condition
    // confirms that the decimal point really is a comma.
    const bool comma = std::system(made.c_str()) == 0 &&
                       std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr &&
                       std::string(std::localeconv()->decimal_point) == ",";
    if (comma) {
        for (auto [x, want] : kFieldCases) {
            const float numbers[] = {x};
            EXPECT_EQ(format_picture("#####.#", numbers), want) << x;
        }
    }
    // Both the locale and LOCPATH belong to the whole process and would leak into later tests.
    // They are put back before GTEST_SKIP, which returns from the test at once.
    std::setlocale(LC_ALL, saved.c_str());
    // old_path is used only to tell a variable that was unset from one that was empty; its text
    // comes from the copy.
    if (old_path) {
        ::setenv("LOCPATH", saved_path.c_str(), 1);
    } else {
        ::unsetenv("LOCPATH");
    }
    if (!comma) GTEST_SKIP() << "no de_DE locale can be made here (localedef, package locales)";
}

// Other pictures: halves at every place, exponent forms of small and wide
// fields, subnormals, the largest float; each as it was written when the
// formatting went through the C library's printf of long double.
const struct {
    // A number too wide for its field is printed in full after %, and a much wider one in exponent
    // form: in "#####.#" 999999936 still shows its nine digits, while 1e9 becomes 1000.0E+06.
    // There one integer position is kept for the sign, which leaves "#" with no digit before the
    // point, as in "% .E+06". The width is judged after rounding, so 99999.5 in "#" counts as
    // 100000. A minus sign in a single position displaces the leading zero: "-.00".
    const char* picture;
    float x;
    const char* want;
} kPictureCases[] = {
    {"#", 0.5f, "1"},
    {"#", 1.5f, "2"},
    {"#", 2.5f, "3"},
    {"#", 9.5f, "%10"},
    {"#", -9.5f, "%-10"},
    {"#", 0.49999997f, "0"},
    {"#", 99999.5f, "% .E+06"},
    {"#", 999999.5f, "% .E+07"},
    {"#", 1000000.0f, "% .E+07"},
    {"#", -1000000.0f, "%-.E+07"},
    {"#", 123456.0f, "% .E+06"},
    {"#.##", 0.125f, "0.13"},
    {"#.##", 0.375f, "0.38"},
    {"#.##", -0.00499999989f, "-.00"},
    {"#.##", 0.0149999997f, "0.01"},
    {"#.##", 9.99499989f, "9.99"},
    {"##.###", 0.000500000024f, " 0.001"},
    {"##.###", 1.00049996f, " 1.000"},
    {"##.###", 99.9994965f, "99.999"},
    {"##.###", 1.40129846e-45f, " 0.000"},
    {"###.#####", 1.40129846e-45f, "  0.00000"},
    {"#.###########", 1.40129846e-45f, "0.00000000000"},
    {"#.############", 1.17549435e-38f, "0.000000000000"},
    {"#.###########", 0.123456791f, "0.12345679104"},
    {"#.###########", 16777215.0f, "% .16777215000E+08"},
    {"#.############", 3.05175781e-05f, "0.000030517578"},
    {"#.#############", 0.333333343f, "0.3333333432674"},
    {"#.############", 12.5f, "%12.500000000000"},
    {"##.############", -0.5f, "-0.500000000000"},
    {"#####.#", 16777216.0f, "%16777216.0"},
    {"#####.#", 16777218.0f, "%16777218.0"},
    {"#####.#", 999999936.0f, "%999999936.0"},
    {"#####.#", 9.99999898e+09f, "% 1000.0E+07"},
    {"#####.#", 9.9999998e+10f, "% 1000.0E+08"},
    {"#####.#", 1.00000002e+20f, "% 1000.0E+17"},
    {"#####.#", -3.40282347e+38f, "%-3402.8E+35"},
    {"#####.#", 1.40129846e-45f, "    0.0"},
    {"#####.#", 0.0499999896f, "    0.0"},
    {"#####.#", 0.949999988f, "    0.9"},
    {"#####.#", 9999.9502f, "10000.0"},
    {"#####.#", 99999.9375f, "99999.9"},
    {"#########.#", 1e+09f, "%1000000000.0"},
    {"#########.#", 1e+14f, "% 10000000.0E+07"},
    {"#.#", 100000.0f, "% .1E+06"},
    {"#.#", 99999.9609f, "% .1E+06"},
    {"#.###", 100000.0f, "% .100E+06"},
    {"#.##########", 1234567.12f, "% .1234567125E+07"},
    {"##########.##########", 1234567.12f, "   1234567.1250000000"},
    {"##", 12345678.0f, "% 1.E+07"},
    {"###", 255.5f, "256"},
    {"###", -0.400000006f, " -0"},
    {"##.", 7.25f, " 7."},
    {"########################################.#", 3.40282347e+38f,
     " 340282346638528859811704183484516925440.0"},
};

TEST(FormatField, OtherPicturesAsBefore) {
    for (const auto& c : kPictureCases) {
        const float numbers[] = {c.x};
        EXPECT_EQ(format_picture(c.picture, numbers), c.want) << c.picture << " " << c.x;
    }
    // This is 2 to the power -149, whose decimal expansion has 149 places; the 154 asked for end
    // in five zeros.
    const float smallest[] = {1.40129846e-45f};  // every digit of the longest fraction
    EXPECT_EQ(format_picture("#." + std::string(154, '#'), smallest),
              "0.0000000000000000000000000000000000000000000014012984643248170709237295832899161312"
              "802619418765157717570682838897910826858606014866381883621215820312500000");
}

// The C++ library's exact conversion, rounding halves to even, as a field of
// 40 integer positions (wide enough for every float).
std::string library_field(float x, int decimals) {
    // The longest text is a sign, 39 integer digits, the point and the 160 decimals that half_at
    // asks for, 201 characters in all.
    char buf[256];
    // The sign is taken off and added again by x < 0, so a negative value that rounds to zero
    // keeps its minus.
    const char* end = std::to_chars(buf, buf + sizeof buf, std::fabs(static_cast<long double>(x)),
                                    std::chars_format::fixed, decimals)
                          .ptr;
    std::string body = (x < 0 ? "-" : "") + std::string(buf, static_cast<std::size_t>(end - buf));
    // With no decimals to_chars writes no point, but the field does, so it is added to make the
    // texts comparable.
    if (decimals == 0) body += '.';
    // Forty integer positions, the point and the decimals make the full width, 41 + decimals. A
    // longer body would make the subtraction wrap around.
    return std::string(41 + decimals - body.size(), ' ') + body;
}

// A float is a half at `decimals` when its exact expansion there is 5 and
// then zeros (the library rounds it to even, the field away from zero).
bool half_at(float x, int decimals) {
    // 160 decimals show a float exactly, as none needs more than 149. For 0.25 at one decimal, the
    // digits after "0.2" are 5 and then zeros: a half.
    const std::string all = library_field(x, 160);
    const std::string rest = all.substr(all.find('.') + 1 + decimals);
    return rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string::npos;
}

TEST(FormatField, AsTheLibraryOnRandomFloatsApartFromHalves) {
    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937_64 rng(2024);
    int halves = 0;
    for (int i = 0; i < 200'000; ++i) {
        float x = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        // Raw bit patterns cover the whole exponent range, including infinities and NaN, which are
        // skipped below. Every second number is instead an integer below 1e8 divided by a power of
        // two up to 2^29, which gives everyday sizes and many short binary fractions, where halves
        // occur.
        if (i % 2)
            x = std::ldexp(static_cast<float>(rng() % 100'000'000), -static_cast<int>(rng() % 30));
        if (!std::isfinite(x) || x == 0) continue;
        // up to 11 decimals by one road, and 150 (every digit) by the other
        const int decimals = i % 5 == 0 ? 150 : static_cast<int>(rng() % 12);
        if (half_at(x, decimals)) {
            ++halves;
            continue;
        }
        ASSERT_EQ(format_field(x, 40, decimals), library_field(x, decimals))
            << std::hexfloat << x << " " << decimals;
    }
    // Proves that the branch for halves was really taken and the filter did not just find nothing.
    EXPECT_GT(halves, 0);
}

TEST(FormatPicture, LiteralsAndFieldsInOrder) {
    const float two[] = {123456.7f, 700};
    // An overflowing field is not cut: it grows by its mark and pushes the rest of the line to the
    // right.
    EXPECT_EQ(format_picture(kPickPicture, two), "   %123456.7       700.0");
    const float one[] = {20};
    EXPECT_EQ(format_picture(kLastDepthPicture, one), "   LAST DEPTH =    20.0");
    EXPECT_EQ(format_picture("a ## b #.## c", two), "a %123457 b %700.00 c");
    // When the numbers run out, the text stops at the first field left without one; the literal
    // before it is still written.
    EXPECT_EQ(format_picture("x #.# y #.#", one), "x %20.0 y ");
    const float quarter[] = {0.25f};  // more decimals than a float has digits
    EXPECT_EQ(format_picture("#." + std::string(200, '#'), quarter),
              "0.25" + std::string(198, '0'));
}

struct StringPort : PrinterPort {
    std::string bytes;
    void open() override {}
    void write(std::uint8_t b) override { bytes += static_cast<char>(b); }
    void close() override {}
};

std::string report(const std::string& title, const std::string& unit, const std::vector<Pick>& list,
                   float last_depth) {
    PickList picks;
    // Picks count from 1, so the count is raised first and the new value is the index stored to.
    for (const Pick& p : list) picks.set(++picks.count, p);
    Profile profile;
    // Only the point at index count is filled, because the LAST DEPTH line takes its depth from
    // there.
    profile.count = 3;
    profile.set_depth(3, last_depth);
    StringPort port;
    PrinterChannel printer(port);
    write_report(printer, title, unit, picks, profile);
    return port.bytes;
}

std::string lines(const std::vector<std::string>& ls) {
    std::string out;
    for (const std::string& l : ls) out += l + "\r\n";
    return out;
}

TEST(WriteReport, WorkedExampleIsTwelveLines) {
    EXPECT_EQ(report("LINE 4 STATION 12", "M",
                     {{1.5346078f, 100}, {12.25f, 300}, {17.965193f, 700}}, 20.0f),
              lines({"", "", "    LINE 4 STATION 12", "", "    DEPTH IN    CONTOUR",
                     "     M      VALUE", "", "       1.5       100.0", "      12.3       300.0",
                     "      18.0       700.0", "", "   LAST DEPTH =    20.0"}));
}

TEST(WriteReport, EmptyPickListEmptyTitleAndUnit) {
    // The four spaces before the title are printed even when it is empty. The unit is inserted
    // without padding, so with none VALUE moves one column to the left.
    EXPECT_EQ(report("", "", {}, 1.5f),
              lines({"", "", "    ", "", "    DEPTH IN    CONTOUR", "           VALUE", "", "",
                     "   LAST DEPTH =     1.5"}));
}

TEST(WriteReport, LongTitlesBreakAtEightyColumns) {
    const std::string t76(76, 'T');
    std::string r = report(t76, "M", {}, 1);
    // The pieces are two empty lines (4 bytes), a full line of 80 with CR LF (82), and CR LF again
    // (2): the indent and 76 letters fill the line, which breaks by itself before the title's own
    // line end.
    EXPECT_EQ(r.substr(0, 4 + 82 + 2), "\r\n\r\n    " + t76 + "\r\n\r\n");

    const std::string t100 = std::string(76, 'A') + std::string(24, 'B');
    r = report(t100, "M", {}, 1);
    EXPECT_EQ(r.substr(0, 4 + 82 + 26),
              "\r\n\r\n    " + std::string(76, 'A') + "\r\n" + std::string(24, 'B') + "\r\n");
}

// Every pick line is its picture filled, by whichever road it is written,
// for reports of many thousand bytes and titles longer than that.
TEST(WriteReport, PickLinesAreTheirPictureFilled) {
    // Each pair of table numbers becomes a pick, so every kind of field, overflowing ones
    // included, meets every other on one line.
    std::vector<Pick> list;
    for (const auto& [depth, depth_text] : kFieldCases) {
        for (const auto& [value, value_text] : kFieldCases) list.push_back({depth, value});
    }
    std::mt19937_64 rng(7);
    for (int i = 0; i < 2000; ++i) {
        const float x =
            std::ldexp(static_cast<float>(rng() % 20'000'000), -static_cast<int>(rng() % 12));
        // Every third value is negative, while the depth stays positive or zero.
        list.push_back({x, i % 3 ? x : -x});
    }
    for (const std::string& title : {std::string("T"), std::string(5000, 'T')}) {
        std::string want = "\r\n\r\n    ";
        for (std::size_t i = 0; i < title.size(); i += 76) {
            // The first piece is 76 characters, as the indent takes four columns; later ones are
            // 80, which the extra step of 4 below makes up. A title of 5000 leaves 44 for its last
            // line, so no line is filled exactly at the end.
            want += title.substr(i, i == 0 ? 76 : 80) + "\r\n";
            if (i != 0) i += 4;
        }
        want += lines({"", "    DEPTH IN    CONTOUR", "     M      VALUE", ""});
        for (const Pick& pick : list) {
            const float numbers[] = {pick.depth, pick.value};
            want += format_picture(kPickPicture, numbers) + "\r\n";
        }
        want += lines({"", "   LAST DEPTH =     2.5"});
        EXPECT_EQ(report(title, "M", list, 2.5f), want) << title.size();
    }
}

}  // namespace
}  // namespace vc

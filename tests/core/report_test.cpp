#include "core/report.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vc {
namespace {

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
    const fs::path dir = fs::temp_directory_path() / ("vc-locale-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string made =
        "localedef -c -i de_DE -f UTF-8 " + (dir / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char* old_path = std::getenv("LOCPATH");
    const std::string saved_path = old_path ? old_path : "";
    ::setenv("LOCPATH", dir.c_str(), 1);
    const bool comma = std::system(made.c_str()) == 0 &&
                       std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr &&
                       std::string(std::localeconv()->decimal_point) == ",";
    if (comma) {
        for (auto [x, want] : kFieldCases) {
            const float numbers[] = {x};
            EXPECT_EQ(format_picture("#####.#", numbers), want) << x;
        }
    }
    std::setlocale(LC_ALL, saved.c_str());
    if (old_path) {
        ::setenv("LOCPATH", saved_path.c_str(), 1);
    } else {
        ::unsetenv("LOCPATH");
    }
    fs::remove_all(dir);
    if (!comma) GTEST_SKIP() << "no de_DE locale can be made here (localedef, package locales)";
}

TEST(FormatPicture, LiteralsAndFieldsInOrder) {
    const float two[] = {123456.7f, 700};
    EXPECT_EQ(format_picture(kPickPicture, two), "   %123456.7       700.0");
    const float one[] = {20};
    EXPECT_EQ(format_picture(kLastDepthPicture, one), "   LAST DEPTH =    20.0");
    EXPECT_EQ(format_picture("a ## b #.## c", two), "a %123457 b %700.00 c");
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
    for (const Pick& p : list) picks.set(++picks.count, p);
    Profile profile;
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
    EXPECT_EQ(report("", "", {}, 1.5f),
              lines({"", "", "    ", "", "    DEPTH IN    CONTOUR", "           VALUE", "", "",
                     "   LAST DEPTH =     1.5"}));
}

TEST(WriteReport, LongTitlesBreakAtEightyColumns) {
    const std::string t76(76, 'T');
    std::string r = report(t76, "M", {}, 1);
    EXPECT_EQ(r.substr(0, 4 + 82 + 2), "\r\n\r\n    " + t76 + "\r\n\r\n");

    const std::string t100 = std::string(76, 'A') + std::string(24, 'B');
    r = report(t100, "M", {}, 1);
    EXPECT_EQ(r.substr(0, 4 + 82 + 26),
              "\r\n\r\n    " + std::string(76, 'A') + "\r\n" + std::string(24, 'B') + "\r\n");
}

}  // namespace
}  // namespace vc

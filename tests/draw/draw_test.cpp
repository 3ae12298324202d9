#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "draw/canvas.hpp"
#include "draw/picture.hpp"

namespace vc {
namespace {

namespace fs = std::filesystem;

Sounding example_sounding(const std::string& title) {
    Sounding s;
    LayerModel& m = s.model;
    m.title = title;
    m.unit = "M";
    m.layer_count = 3;
    const float depths[] = {2, 10, 50}, res[] = {100, 10, 1000};
    for (int i = 1; i <= 3; ++i)
        m.set_bottom_depth(i, depths[i - 1]), m.set_resistivity(i, res[i - 1]);
    ContourLevels levels;
    load_contour_levels(levels);
    build_profile(m, s.profile);
    pick_contours(s.profile, levels, s.picks);
    return s;
}

Station station(const std::string& name, float position, float elevation,
                const std::vector<float>& res) {
    LayerModel m;
    m.layer_count = 3;
    const float depths[] = {2, 10, 50};
    for (int i = 1; i <= 3; ++i)
        m.set_bottom_depth(i, depths[i - 1]), m.set_resistivity(i, res[i - 1]);
    Profile p;
    build_profile(m, p);
    return station_of(p, name, position, elevation);
}

std::string section_bytes(ImageFormat format, bool linear, float elevation) {
    const std::vector<Station> stations = {station("A", 0, 0, {100, 10, 1000}),
                                           station("\xff name", 50, elevation, {10, 300, 20})};
    ContourLevels levels;
    load_contour_levels(levels);
    const SectionGrid grid = build_section_grid(stations);
    return draw_section(stations, grid, contour_section(grid, levels), levels,
                        {"Line \xc3\xa9", "M", linear}, format);
}

cairo_status_t take(void* closure, unsigned char* data, unsigned int length) {
    std::string& s = *static_cast<std::string*>(closure);
    if (s.size() < length) return CAIRO_STATUS_READ_ERROR;
    std::copy(s.begin(), s.begin() + length, data);
    s.erase(0, length);
    return CAIRO_STATUS_SUCCESS;
}

// PNG: the signature, and cairo reads it back at two pixels a point.
void expect_png(std::string bytes, int width, int height) {
    ASSERT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(take, &bytes);
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(s), width * 2);
    EXPECT_EQ(cairo_image_surface_get_height(s), height * 2);
    cairo_surface_destroy(s);
}

void expect_pdf(const std::string& bytes) {
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    EXPECT_NE(bytes.find("%%EOF", bytes.size() - 16), std::string::npos);
}

// SVG: an XML document whose root is svg, as python's XML parser reads it.
void expect_svg(const std::string& bytes) {
    const fs::path path =
        fs::temp_directory_path() / ("vc_draw_" + std::to_string(::getpid()) + ".svg");
    std::ofstream(path, std::ios::binary) << bytes;
    const std::string command =
        "python3 -c 'import sys, xml.etree.ElementTree as E; "
        "sys.exit(E.parse(sys.argv[1]).getroot().tag != \"{http://www.w3.org/2000/svg}svg\")' " +
        path.string();
    EXPECT_EQ(std::system(command.c_str()), 0) << bytes.substr(0, 200);
    fs::remove(path);
}

// The plot with its curve panel beside it, twice as wide, in every format.
TEST(DrawSounding, WithTheCurvePanelBesideIt) {
    ContourLevels levels;
    load_contour_levels(levels);
    const Sounding s = example_sounding("SOUNDING 2");
    CurvePanel c;
    c.spacing = {1, 10, 100};
    c.rhoa = {50, 20, 300};
    c.data_spacing = {2, 20};
    c.data_rhoa = {40, 60};
    c.data_error = {0.05, 0};
    c.rms_percent = 4.2;
    expect_svg(draw_sounding_with_curve(s, levels, c, ImageFormat::svg));
    expect_png(draw_sounding_with_curve(s, levels, c, ImageFormat::png), 1400, 800);
    expect_pdf(draw_sounding_with_curve(s, levels, c, ImageFormat::pdf));
}

TEST(DrawSounding, SvgPngAndPdfFromOneDrawing) {
    ContourLevels levels;
    load_contour_levels(levels);
    const Sounding s = example_sounding("SOUNDING \x81 1");  // CP437 u-umlaut
    expect_svg(draw_sounding(s, levels, ImageFormat::svg));
    expect_png(draw_sounding(s, levels, ImageFormat::png), 700, 800);
    expect_pdf(draw_sounding(s, levels, ImageFormat::pdf));
}

TEST(DrawSection, SvgPngAndPdfOnBothDepthAxes) {
    for (bool linear : {false, true}) {
        for (float elevation : {0.0f, 12.5f}) {
            SCOPED_TRACE(std::string(linear ? "linear" : "log") + " axis, elevation " +
                         std::to_string(elevation));
            expect_svg(section_bytes(ImageFormat::svg, linear, elevation));
            expect_png(section_bytes(ImageFormat::png, linear, elevation), 1000, 640);
            expect_pdf(section_bytes(ImageFormat::pdf, linear, elevation));
        }
    }
}

// Positions from a line file are in its unit; without one they are only the
// stations' numbers 0, 1, 2 and the label names no unit.
TEST(DrawSection, ThePositionAxisNamesAUnitOnlyForPositionsInOne) {
    EXPECT_EQ(position_axis_label({"", "FT", false, false}), "position along the line (FT)");
    EXPECT_EQ(position_axis_label({"", "FT", false, true}), "position along the line");
}

TEST(Canvas, NumbersReadTheSameInEveryLocaleWithoutTrailingZeros) {
    struct Case {
        long double v;
        int significant;
        const char* want;
    };
    const Case cases[] = {
        {0.1L, 4, "0.1"},        {1.5L, 4, "1.5"},         {7000, 4, "7000"},  {10000, 4, "10000"},
        {22.360682L, 3, "22.4"}, {0.61047L, 3, "0.61"},    {-150, 6, "-150"},  {0, 4, "0"},
        {2.5e-5L, 3, "2.5e-05"}, {-0.00001L, 2, "-1e-05"}, {99.96L, 3, "100"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(draw::number_text(c.v, c.significant), c.want) << static_cast<double>(c.v);
    }
}

TEST(Canvas, TextThatIsNotUtf8IsReplacedByteByByte) {
    EXPECT_EQ(draw::utf8_text("L4S01 \xc3\xa9\xe2\x82\xac"), "L4S01 \xc3\xa9\xe2\x82\xac");
    EXPECT_EQ(draw::utf8_text("a\xff"
                              "b\xc3"),
              "a?b?");
    EXPECT_EQ(draw::utf8_text("\xc0\xaf\xed\xa0\x80"), "?????");  // overlong, surrogate
}

}  // namespace
}  // namespace vc

// What the pictures fit to their data: the ends of the plot's depth axis, the
// label of a section's depth axis, the plot's warning, and the labels of a
// section's contours on a linear axis, read back from the PNG.
#include "draw/fitting.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_files.hpp"
#include "section/section.hpp"
#include "support/files.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;
using namespace vc::draw;
namespace {

TEST(FittedLogRange, EndsAtADecadeOrATwoOrFiveTickAtOrBeyondTheData) {
    const struct {
        double smallest, largest, lo, hi;
    } cases[] = {
        {0.7, 135, 0.5, 200},   // LINE 4 STATION 5: not 0.1 to 1000
        {1, 100, 1, 100},       // on the ticks already
        {0.41, 47.4, 0.2, 50},  //
        {2.5, 4.9, 2, 5},       // within one decade
        {3, 3, 2, 5},           // a single depth still gets an axis
        {0.0123, 12.5, 0.01, 20},
    };
    for (const auto& c : cases) {
        const draw::LogRange r = draw::fitted_log_range(c.smallest, c.largest);
        EXPECT_NEAR(std::pow(10.0, r.lo), c.lo, c.lo * 1e-12) << c.smallest;
        EXPECT_NEAR(std::pow(10.0, r.hi), c.hi, c.hi * 1e-12) << c.largest;
    }
}

TEST(DepthAxisLabel, NamesEveryUnitWhenTheSoundingsDiffer) {
    SectionStyle style{"", "M", false, false};
    EXPECT_EQ(draw::depth_axis_label(style, true), "depth (M)");
    EXPECT_EQ(draw::depth_axis_label(style, false), "depth below the highest ground (M)");
    style.depth_units = "M, FT";
    EXPECT_EQ(draw::depth_axis_label(style, true), "depth (M, FT, each sounding in its own)");
    style.linear_depth = true;
    EXPECT_EQ(draw::depth_axis_label(style, true), "elevation (M, FT, each sounding in its own)");
}

Sounding sounding_of(const std::string& bytes) {
    MemoryFiles files;
    files.open(1, bytes);
    ContourLevels levels;
    load_contour_levels(levels);
    Sounding s;
    process_sounding(files, 1, levels, s);
    return s;
}

TEST(PlotWarning, SaysInThePictureThatTheDepthsDoNotIncrease) {
    EXPECT_EQ(draw::plot_warning(sounding_of("T\r\nM\r\n3\r\n2,100\r\n10,10\r\n50,1000\r\n")), "");
    EXPECT_EQ(draw::plot_warning(sounding_of("T\r\nM\r\n3\r\n10,100\r\n2,10\r\n50,1000\r\n")),
              "warning: the profile's depths do not increase; its picks may be missing");
}

std::string example(const std::string& name) {
    return test::read_file(std::string(VC_SOURCE_DIR) + "/examples/drive_c/" + name);
}

cairo_status_t take(void* closure, unsigned char* data, unsigned int length) {
    std::string& s = *static_cast<std::string*>(closure);
    if (s.size() < length) return CAIRO_STATUS_READ_ERROR;
    std::copy(s.begin(), s.begin() + length, data);
    s.erase(0, length);
    return CAIRO_STATUS_SUCCESS;
}

using Image = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

Image image_of(std::string png) {
    return Image(cairo_image_surface_create_from_png_stream(take, &png), cairo_surface_destroy);
}

std::uint32_t pixel(const Image& image, int x, int y) {
    std::uint32_t p;
    std::memcpy(&p,
                cairo_image_surface_get_data(image.get()) +
                    y * cairo_image_surface_get_stride(image.get()) + x * 4,
                4);
    return p;
}

// The plot of LINE 4 STATION 5 (depths 0.7 to 135 m) has its depth axis from
// 0.5 to 200 m: the grid line of 1 m lies where that axis puts it, not where
// whole decades from 0.1 to 1000 m would.
TEST(PlotDepthAxis, IsFittedToTheSounding) {
    ContourLevels levels;
    load_contour_levels(levels);
    const Image image =
        image_of(draw_sounding(sounding_of(example("LINE4/L4S05.LYR")), levels, ImageFormat::png));
    ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);
    // The frame runs from 80 to 660 across and 80 to 690 down, at 2 pixels a point.
    auto grid_line_at = [&](double depth, double lo, double hi) {
        const double y =
            80 + (std::log10(depth) - std::log10(lo)) / (std::log10(hi) - std::log10(lo)) * 610;
        int most = 0;
        for (int row = static_cast<int>(y * 2) - 1; row <= static_cast<int>(y * 2) + 1; ++row) {
            int grey = 0;
            for (int x = 82 * 2; x < 658 * 2; ++x) {
                const std::uint32_t p = pixel(image, x, row);
                const int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
                grey += r == g && g == b && r >= 190 && r <= 240;
            }
            most = std::max(most, grey);
        }
        return most > 576;  // half the frame's width
    };
    EXPECT_TRUE(grid_line_at(1, 0.5, 200));
    EXPECT_TRUE(grid_line_at(10, 0.5, 200));
    EXPECT_FALSE(grid_line_at(1, 0.1, 1000));
}

// The warning is written in red under the title, where nothing else is red.
TEST(PlotWarning, IsInThePicture) {
    ContourLevels levels;
    load_contour_levels(levels);
    auto red_under_the_title = [&](const std::string& bytes) {
        const Image image = image_of(draw_sounding(sounding_of(bytes), levels, ImageFormat::png));
        int red = 0;
        for (int y = 34 * 2; y < 54 * 2; ++y) {
            for (int x = 0; x < 700 * 2; ++x) {
                const std::uint32_t p = pixel(image, x, y);
                red += (p >> 16 & 255) > 150 && (p >> 8 & 255) < 80 && (p & 255) < 80;
            }
        }
        return red;
    };
    EXPECT_EQ(red_under_the_title("T\r\nM\r\n3\r\n2,100\r\n10,10\r\n50,1000\r\n"), 0);
    EXPECT_GT(red_under_the_title("T\r\nM\r\n3\r\n10,100\r\n2,10\r\n50,1000\r\n"), 500);
}

// On a linear axis the shallow contours crowd under the ground line; their
// labels must not pile up along it. A label's box is the only near-white in
// the field (viridis has none): under the ground line, across the frame, at
// most one label's width of it.
TEST(SectionLabels, DoNotPileOntoTheGroundLineOnALinearAxis) {
    std::vector<Station> stations;
    for (const char* name : {"R1.LYR", "R2.LYR", "R3.LYR"}) {
        const Sounding s = sounding_of(example(std::string("RIVER/") + name));
        ASSERT_GT(s.profile.count, 0) << name;
        stations.push_back(station_of(s.profile, name, static_cast<float>(stations.size()), 0));
    }
    ContourLevels levels;
    load_contour_levels(levels);
    const SectionGrid grid = build_section_grid(stations);
    SectionStyle style{"", "M", true, true};
    std::string png = draw_section(stations, grid, contour_section(grid, levels), levels, style,
                                   ImageFormat::png);
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> image(
        cairo_image_surface_create_from_png_stream(take, &png), cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);
    const int scale = 2, stride = cairo_image_surface_get_stride(image.get());
    const unsigned char* data = cairo_image_surface_get_data(image.get());
    // The frame runs from 80 to 860 across and 140 to 580 down; the ground, at
    // elevation 0, lies 2% of the axis's span below its top.
    const double ground = 140 + 440 * 0.02 / 1.02;
    int white_columns = 0;
    for (int x = 81 * scale; x < 859 * scale; ++x) {
        for (int y = static_cast<int>((ground + 2) * scale); y < (ground + 16) * scale; ++y) {
            std::uint32_t pixel;
            std::memcpy(&pixel, data + y * stride + x * 4, 4);
            const int r = pixel >> 16 & 255, g = pixel >> 8 & 255, b = pixel & 255;
            if (r >= 200 && g >= 200 && b >= 200) {
                ++white_columns;
                break;
            }
        }
    }
    EXPECT_LT(white_columns, 40 * scale) << white_columns / scale << " points of labels";
}

}  // namespace
}  // namespace vc

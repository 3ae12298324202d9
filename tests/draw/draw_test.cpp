/*
 * Draws soundings and sections from small layer models and checks that the SVG, PNG and PDF output
 * can be read and has the right size, then tests the canvas helpers on their own. The models pass
 * through build_profile and on to picks or to a section grid with its contours before they are
 * drawn. The PNG is read back by cairo and the SVG by Python's XML parser. BoxIndex is compared
 * with a plain list of the same boxes that is searched in full, so the list defines the right
 * answer.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "draw/canvas.hpp"
#include "draw/picture.hpp"
#include "support/temp_dir.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;
using namespace vc::draw;
namespace {

Sounding example_sounding(const std::string& title) {
    Sounding s;
    LayerModel& m = s.model;
    m.title = title;
    m.unit = "M";
    m.layer_count = 3;
    const float depths[] = {2, 10, 50}, res[] = {100, 10, 1000};
    for (int i = 1; i <= 3; ++i)
        m.set_bottom_depth(i, depths[i - 1]), m.set_resistivity(i, res[i - 1]);
    // The order is fixed by the data: the picks are found where the contour levels cross the
    // profile, so both must be filled first.
    ContourLevels levels;
    load_contour_levels(levels);
    build_profile(m, s.profile);
    pick_contours(s.profile, levels, s.picks);
    return s;
}

// Every station has the same three bottom depths; only the resistivities, position and elevation
// vary. res must hold three values.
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
    // The second name starts with a byte that is not valid UTF-8 and the title holds a two-byte
    // character, so drawing must cope with both.
    const std::vector<Station> stations = {station("A", 0, 0, {100, 10, 1000}),
                                           station("\xff name", 50, elevation, {10, 300, 20})};
    ContourLevels levels;
    load_contour_levels(levels);
    const SectionGrid grid = build_section_grid(stations);
    return draw_section(stations, grid, contour_section(grid, levels), levels,
                        {"Line \xc3\xa9", "M", linear}, format);
}

// Acts as cairo's read callback: it hands over the next length bytes and removes them from the
// front of the string, so the string itself is the read position. Running out is reported as a
// read error, never as a short read.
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
    // The end mark must lie in the last 16 bytes. For shorter input the subtraction wraps to a
    // huge position, where find returns npos and the check fails.
    EXPECT_NE(bytes.find("%%EOF", bytes.size() - 16), std::string::npos);
}

// SVG: an XML document whose root is svg, as python's XML parser reads it.
void expect_svg(const std::string& bytes) {
    // The directory must outlive the command below, which reads the file from it.
    const test::TempDir dir("draw");
    const std::string path = dir.file("picture.svg", bytes);
    // The script exits with 0 only if the file parses and its root tag, written by ElementTree
    // with its namespace in braces, is svg; a parse error also ends Python with a nonzero status.
    const std::string command =
        "python3 -c 'import sys, xml.etree.ElementTree as E; "
        "sys.exit(E.parse(sys.argv[1]).getroot().tag != \"{http://www.w3.org/2000/svg}svg\")' " +
        path;
    EXPECT_EQ(std::system(command.c_str()), 0) << bytes.substr(0, 200);
}

// The plot with its curve panel beside it, twice as wide, in every format.
TEST(DrawSounding, WithTheCurvePanelBesideIt) {
    ContourLevels levels;
    load_contour_levels(levels);
    const Sounding s = example_sounding("SOUNDING 2");
    CurvePanel c;
    // The curve has three points and the data two, so the two sets differ in length; one data
    // error is zero.
    c.spacing = {1, 10, 100};
    c.rhoa = {50, 20, 300};
    c.data_spacing = {2, 20};
    c.data_rhoa = {40, 60};
    c.data_error = {0.05, 0};
    c.rms_percent = 4.2;
    expect_svg(draw_sounding_with_curve(s, levels, c, ImageFormat::svg));
    // 1400 is twice the 700 points of the plain plot, and the PNG is expected at 2800 by 1600
    // pixels.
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
            // The checks sit in helper functions, so a failure would not show which axis and
            // elevation it belongs to without this trace.
            SCOPED_TRACE(std::string(linear ? "linear" : "log") + " axis, elevation " +
                         std::to_string(elevation));
            expect_svg(section_bytes(ImageFormat::svg, linear, elevation));
            expect_png(section_bytes(ImageFormat::png, linear, elevation), 1000, 640);
            expect_pdf(section_bytes(ImageFormat::pdf, linear, elevation));
        }
    }
}

// A picture ended at the grid's own deepest depth, or coloured over the field's
// own lowest and highest value, is the default picture byte for byte; another
// depth or scale draws another.
TEST(DrawSection, MaxDepthAndColourRangeAtTheGridsOwnValuesDrawTheDefault) {
    const std::vector<Station> stations = {station("A", 0, 0, {100, 10, 1000}),
                                           station("B", 50, 0, {10, 300, 20})};
    ContourLevels levels;
    load_contour_levels(levels);
    const SectionGrid grid = build_section_grid(stations);
    const auto lines = contour_section(grid, levels);
    // Zero stands for the default here: a max_depth of 0 ends at the grid's deepest depth, and
    // equal limits of 0 take the colour range from the field.
    auto png = [&](double max_depth, double lo, double hi) {
        SectionStyle style{"Line", "M", false};
        style.max_depth = max_depth;
        style.colour_lo = lo, style.colour_hi = hi;
        return draw_section(stations, grid, lines, levels, style, ImageFormat::png);
    };
    const std::string plain = png(0, 0, 0);
    const double lo = static_cast<double>(grid.lowest), hi = static_cast<double>(grid.highest);
    EXPECT_EQ(png(grid.deepest, 0, 0), plain);
    EXPECT_EQ(png(0, lo, hi), plain);
    // The counter-check: without it, the equalities above would also hold if the settings were
    // ignored.
    EXPECT_NE(png(grid.deepest / 4, 0, 0), plain);
    EXPECT_NE(png(0, lo - 1, hi + 1), plain);
}

// Positions from a line file are in its unit; without one they are only the
// stations' numbers 0, 1, 2 and the label names no unit.
TEST(DrawSection, ThePositionAxisNamesAUnitOnlyForPositionsInOne) {
    EXPECT_EQ(position_axis_label({"", "FT", false, false}), "position along the line (FT)");
    EXPECT_EQ(position_axis_label({"", "FT", false, true}), "position along the line");
}

// The index of placed boxes answers as a check against every box would: for
// boxes of every size, touching ones (which do not overlap), ones far off the
// picture and ones of no number.
TEST(Canvas, TheBoxIndexFindsExactlyTheOverlapsEveryBoxWouldShow) {
    // A small generator of its own keeps the boxes the same on every platform. The multiplication
    // wraps at 32 bits by the rules of unsigned arithmetic; the upper 24 bits, divided by 2^24 =
    // 16777216, give a value from lo up to but not including hi.
    std::uint32_t seed = 7;
    auto next = [&](double lo, double hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * (seed >> 8) / 16777216.0;
    };
    draw::BoxIndex index;
    std::vector<draw::Box> all;
    // Placed (even i) or only asked about (odd i).
    const draw::Box odd[] = {{-1e12, -1e12, -1e12 + 5, -1e12 + 5},
                             {1e300, 0, 1e301, 10},
                             {NAN, 0, 10, 10},
                             {0, 0, 1e9, 1e9},
                             {100, 100, 100, 100}};
    int overlapping = 0;
    for (int i = 0; i < 4000; ++i) {
        draw::Box b;
        // As 400 is even, each odd box keeps its parity: 0, 2 and 4 are always placed, 1 and 3
        // only asked about. The box up to 1e9 is number 3; once placed, it would overlap later
        // boxes all over the picture and leave little to test.
        if (i % 400 < 5) {
            b = odd[i % 400];
        } else {
            // Whole coordinates make boxes that share an edge common, which is where a wrong
            // comparison would show. Every third box stays narrow and unrounded.
            const double x = std::round(next(-50, 1050)), y = std::round(next(-50, 700));
            const double w = i % 3 ? std::round(next(0.5, 40)) : next(0.1, 2);
            b = {x, y, x + w, y + std::round(next(1, 14))};
        }
        // The question comes before the box is added, or it would find itself.
        const bool want =
            std::any_of(all.begin(), all.end(), [&](const draw::Box& t) { return t.overlaps(b); });
        ASSERT_EQ(index.overlaps(b), want) << i;
        overlapping += want;
        if (i % 2 == 0) {
            index.add(b);
            all.push_back(b);
        }
    }
    // Bounds on both sides keep the test meaningful: an index that gave one constant answer could
    // not pass with both outcomes this frequent.
    EXPECT_GT(overlapping, 500);
    EXPECT_LT(overlapping, 3500);
}

TEST(Canvas, ASegmentInTheBoxIndexOverlapsWhatItsSquaresWould) {
    std::uint32_t seed = 15;
    auto next = [&](double lo, double hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * (seed >> 8) / 16777216.0;
    };
    // Segments of every slope, steps as the plot takes them and otherwise
    // (sparse, one, none), odd ends and sizes, on a fine and the usual grid.
    struct Odd {
        double ax, ay, bx, by;
        int steps;
        double half;
    };
    const Odd odd[] = {{10, 10, 10, 10, 1, 0.75},
                       {5, 5, 300, 7, 2, 0.75},
                       {0, 0, 100, 100, 0, 0.75},
                       {0, 0, 100, 100, -3, 0.75},
                       {NAN, 0, 100, 100, 50, 0.75},
                       {0, 0, INFINITY, 100, 50, 0.75},
                       {-1e300, 0, 1e300, 10, 9, 0.75},
                       {20, 30, 80, 90, 100, 40},
                       {-1e12, -1e12, -1e12 + 90, -1e12, 91, 0.75}};
    // The cell size may change only the cost of a search, not its answer, so the same checks run
    // on both grids.
    for (const double cell : {4.0, 16.0}) {
        draw::BoxIndex index(cell);
        std::vector<draw::Box> all;
        struct Segment {
            std::size_t first;
            int steps;
            bool right, down;
        };
        std::vector<Segment> segments;
        auto add = [&](double ax, double ay, double bx, double by, int steps, double half) {
            index.add_steps(ax, ay, bx, by, steps, half);
            // Only segments with finite ends, at least two squares and a small half size are kept
            // for the notch questions. This must come before the loop, while all.size() is still
            // the index of the segment's first square.
            if (std::isfinite(ax + bx) && steps > 0 && half < 10)
                segments.push_back({all.size(), steps, bx >= ax, by >= ay});
            // A segment has steps + 1 squares, both ends included. A negative count gives none;
            // with 0 the division is 0 / 0, which yields a box whose corners are not numbers.
            for (int k = 0; k <= steps; ++k) {
                const double cx = ax + (bx - ax) * k / steps, cy = ay + (by - ay) * k / steps;
                all.push_back({cx - half, cy - half, cx + half, cy + half});
            }
        };
        for (const Odd& o : odd) add(o.ax, o.ay, o.bx, o.by, o.steps, o.half);
        for (int i = 0; i < 80; ++i) {
            const double ax = next(0, 400), ay = next(0, 300);
            // Every fifth segment is vertical and every seventh horizontal. One step more than the
            // whole part of the length keeps the centres less than 1 apart, so squares of 1.5
            // overlap their neighbours; every eleventh has a random count and may leave gaps.
            const double bx = i % 5 ? next(0, 400) : ax, by = i % 7 ? next(0, 300) : ay;
            const int steps = i % 11 ? 1 + static_cast<int>(std::hypot(bx - ax, by - ay))
                                     : 1 + static_cast<int>(next(0, 30));
            add(ax, ay, bx, by, steps, i % 13 ? 0.75 : next(0, 3));
        }
        int overlapping = 0;
        for (int q = 0; q < 2000; ++q) {
            draw::Box b;
            if (q % 2) {
                // A label anywhere.
                const double x = next(-20, 420), y = next(-20, 320);
                b = {x, y, x + next(1, 40), y + next(1, 12)};
            } else {
                // The notch between squares k and k + 1, or a hair into
                // either, where the rounding of their sides decides.
                const Segment& g = segments[static_cast<std::size_t>(next(0, segments.size()))];
                // k stays below steps, so square k + 1 exists.
                const int k = static_cast<int>(next(0, g.steps));
                const draw::Box &t = all[g.first + k], &u = all[g.first + k + 1];
                // q is even in this branch, and the two flags run through all four combinations: q
                // % 8 = 0 reaches into both squares, 2 only into u, 4 only into t, and 6 touches
                // both without overlapping.
                const bool into_t = q % 4 == 0, into_u = q % 8 < 3;
                // For a segment running right and down, the notch lies right of t and above u, so
                // its corner is t's right side and u's top; the other directions mirror this.
                // nextafter moves a side by the smallest possible amount, so the index must
                // compute the same rounded sides as the list does.
                const double x = g.right ? t.x1 : t.x0, y = g.down ? u.y0 : u.y1;
                const double bx = into_t ? std::nextafter(x, g.right ? -INFINITY : INFINITY) : x;
                const double by = into_u ? std::nextafter(y, g.down ? INFINITY : -INFINITY) : y;
                b = {g.right ? bx : bx - 12, g.down ? by - 12 : by, g.right ? bx + 12 : bx,
                     g.down ? by : by + 12};
            }
            const bool want = std::any_of(all.begin(), all.end(),
                                          [&](const draw::Box& t) { return t.overlaps(b); });
            ASSERT_EQ(index.overlaps(b), want) << cell << " " << q;
            overlapping += want;
        }
        EXPECT_GT(overlapping, 400) << cell;
        EXPECT_LT(overlapping, 1900) << cell;
    }
}

TEST(Canvas, NumbersReadTheSameInEveryLocaleWithoutTrailingZeros) {
    struct Case {
        long double v;
        int significant;
        const char* want;
    };
    // The second number is a limit on significant digits, not a fixed count: 0.61047 at three
    // gives 0.61, as the rounded 0.610 loses its zero. Large whole numbers stay written out, 10000
    // at four digits included, while very small ones take an exponent.
    const Case cases[] = {
        {0.1L, 4, "0.1"},        {1.5L, 4, "1.5"},         {7000, 4, "7000"},  {10000, 4, "10000"},
        {22.360682L, 3, "22.4"}, {0.61047L, 3, "0.61"},    {-150, 6, "-150"},  {0, 4, "0"},
        {2.5e-5L, 3, "2.5e-05"}, {-0.00001L, 2, "-1e-05"}, {99.96L, 3, "100"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(draw::label_text(c.v, c.significant), c.want) << static_cast<double>(c.v);
    }
}

TEST(Canvas, TextThatIsNotUtf8IsReplacedByteByByte) {
    EXPECT_EQ(draw::cairo_text("L4S01 \xc3\xa9\xe2\x82\xac"), "L4S01 \xc3\xa9\xe2\x82\xac");
    // The literal is split because a hex escape takes every hex digit that follows, and the b
    // would become part of \xff. The final \xc3 opens a two-byte character that never ends, so it
    // is replaced too.
    EXPECT_EQ(draw::cairo_text("a\xff"
                               "b\xc3"),
              "a?b?");
    EXPECT_EQ(draw::cairo_text("\xc0\xaf\xed\xa0\x80"), "?????");  // overlong, surrogate
}

}  // namespace
}  // namespace vc

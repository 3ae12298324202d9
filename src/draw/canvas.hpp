// What both pictures draw with: the surface for each format, text, numbers
// and the colour map. Internal to draw/.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "draw/picture.hpp"

namespace vc::draw {

// Paints a picture of width x height points with paint and returns the
// file's bytes. PNG gets scale pixels per point. Throws std::runtime_error
// when cairo fails.
std::string render(ImageFormat format, double width, double height,
                   const std::function<void(cairo_t*, double scale)>& paint);

// Text with its anchor: ax, ay are 0 (left, top), 0.5 (centre) or 1 (right,
// bottom) of the text's box, placed at (x, y). Returns the box's width.
double text(cairo_t* cr, double x, double y, const std::string& s, double ax = 0.0, double ay = 0.0,
            double angle = 0.0);
double text_width(cairo_t* cr, const std::string& s);
void font(cairo_t* cr, double size, bool bold = false);

// A number with at most `significant` digits, without a trailing zero and
// without an exponent between 0.001 and 10^9; the same in every locale.
std::string label_text(long double v, int significant = 4);

// A name as cairo takes it: bytes that are not UTF-8, and NUL, become "?".
std::string cairo_text(std::string_view bytes);

// What draw_sounding paints, on 700 x 800 points from the origin.
std::function<void(cairo_t*, double scale)> sounding_painter(
    const core::Sounding& s, const core::ContourLevels& levels,
    const forward::RangesOverlay* ranges = nullptr);
// Throws what cairo's state says went wrong, if anything: std::bad_alloc
// when it ran out of memory, std::runtime_error otherwise.
void check(cairo_t* cr);
void check(cairo_surface_t* surface);

// A polyline of count vertices, at(i) the i-th, stroked in pieces of a
// bounded number of vertices that overlap by one, so that no path grows with
// the picture; cairo's state is checked after each.
template <class At>
void stroke_in_pieces(cairo_t* cr, std::size_t count, At at) {
    constexpr std::size_t kPiece = 2048;
    for (std::size_t from = 0; from < count; from += kPiece - 1) {
        const std::size_t to = std::min(count, from + kPiece);
        cairo_new_path(cr);
        for (std::size_t i = from; i < to; ++i) {
            const auto [x, y] = at(i);
            cairo_line_to(cr, x, y);
        }
        cairo_stroke(cr);
        check(cr);
        if (to == count) break;
    }
}

// A box of the picture, x0 < x1 and y0 < y1.
struct Box {
    double x0, y0, x1, y1;
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// The boxes placed so far, each in the buckets of a square grid that it
// covers, so that a new box is checked against its neighbours only.
class BoxIndex {
  public:
    explicit BoxIndex(double cell = 16) : cell_(cell) {}
    void add(const Box& b);
    // The squares of half-side half centred on the steps + 1 points
    // a + (b - a) * k / steps, k = 0 .. steps, of the segment from a to b.
    // The segment is kept with a run of k for each cell it passes, not its
    // squares: overlaps answers exactly as if each square had been added.
    void add_steps(double ax, double ay, double bx, double by, int steps, double half);
    bool overlaps(const Box& b) const;

  private:
    // One segment of add_steps.
    struct Steps {
        double ax, ay, bx, by, half;
        int steps;
        // The k-th square.
        Box square(int k) const;
        // Whether one of the squares from..to overlaps b.
        bool overlaps(const Box& b, int from, int to) const;
    };
    // The squares from..to of a segment that enter a bucket.
    struct Run {
        std::uint32_t segment;
        int from, to;
    };

    // A box covering more cells than this is kept aside, checked every time.
    static constexpr std::int64_t kMostCells = 64;
    // The cells b covers; false when it has no number or covers too many.
    bool cells(const Box& b, std::int64_t& i0, std::int64_t& i1, std::int64_t& j0,
               std::int64_t& j1) const;
    static std::uint64_t key(std::int64_t i, std::int64_t j) {
        return static_cast<std::uint64_t>(i) << 32 ^ static_cast<std::uint32_t>(j);
    }

    double cell_;
    std::unordered_map<std::uint64_t, std::vector<Box>> buckets_;
    std::vector<Box> large_;
    std::vector<Steps> segments_;
    std::unordered_map<std::uint64_t, std::vector<Run>> segment_buckets_;
};

// The frame of a plot's axes, in the picture.
struct Frame {
    double left, right, top, bottom;
};
// The ranges on the sounding plot's axes (x and y map a resistivity and a
// depth to the picture): the envelope shaded, each band a bar; an open end
// runs to the frame, with an arrow.
void paint_ranges(cairo_t* cr, const forward::RangesOverlay& ranges,
                  const std::function<double(double)>& x, const std::function<double(double)>& y,
                  const Frame& frame);
// The depth of investigation as a dashed line, what lies below it veiled
// (drawn over the profile).
void paint_depth_of_investigation(cairo_t* cr, const forward::RangesOverlay& ranges,
                                  const std::function<double(double)>& y, const Frame& frame);
// One band: a bar from top to bottom at px, with caps, or arrowheads at the
// ends the data leave open.
void band_bar(cairo_t* cr, double px, double top, double bottom, bool open_top, bool open_bottom);
// Their legend entries, from (x, y); the veil's too with doi.
void ranges_legend(cairo_t* cr, double x, double y, bool doi);

struct Rgb {
    double r, g, b;
};
// Viridis at t in [0, 1] (clamped).
Rgb viridis(double t);

}  // namespace vc::draw

// The equivalent models on the sounding plot: their envelope, the picks'
// depth bands and the depth of investigation. An end the data leave open
// runs to the frame, with an arrow.
#include <algorithm>
#include <cmath>

#include "draw/canvas.hpp"

namespace vc::draw {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;

namespace {

constexpr double kEnvelope[] = {0.55, 0.7, 0.9, 0.45};  // r, g, b, alpha
constexpr double kBand[] = {0.9, 0.5, 0.05, 0.7};
constexpr double kOpen[] = {0.2, 0.35, 0.6};

// An arrowhead at (px, py) pointing along (dx, dy), a unit vector.
void arrowhead(cairo_t* cr, double px, double py, double dx, double dy, double size) {
    cairo_move_to(cr, px, py);
    cairo_line_to(cr, px - size * dx - size * 0.6 * dy, py - size * dy + size * 0.6 * dx);
    cairo_line_to(cr, px - size * dx + size * 0.6 * dy, py - size * dy - size * 0.6 * dx);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// An arrow from (x0, y) to (x1, y), its head at x1.
void arrow(cairo_t* cr, double x0, double x1, double y) {
    cairo_set_source_rgb(cr, kOpen[0], kOpen[1], kOpen[2]);
    cairo_set_line_width(cr, 1.2);
    cairo_move_to(cr, x0, y);
    cairo_line_to(cr, x1, y);
    cairo_stroke(cr);
    arrowhead(cr, x1, y, x1 > x0 ? 1 : -1, 0, 6);
}

}  // namespace

void band_bar(cairo_t* cr, double px, double top, double bottom, bool open_top, bool open_bottom) {
    cairo_set_source_rgba(cr, kBand[0], kBand[1], kBand[2], kBand[3]);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, px, top);
    cairo_line_to(cr, px, bottom);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.2);
    // A cap at a closed end, an arrowhead at an open one.
    if (open_top) {
        arrowhead(cr, px, top, 0, -1, 6);
    } else {
        cairo_move_to(cr, px - 3, top);
        cairo_line_to(cr, px + 3, top);
    }
    if (open_bottom) {
        arrowhead(cr, px, bottom, 0, 1, 6);
    } else {
        cairo_move_to(cr, px - 3, bottom);
        cairo_line_to(cr, px + 3, bottom);
    }
    cairo_stroke(cr);
}

void paint_ranges(cairo_t* cr, const RangesOverlay& r, const std::function<double(double)>& x,
                  const std::function<double(double)>& y, const Frame& frame) {
    cairo_save(cr);
    // Down along the least resistivities, back up along the greatest; an
    // open end at the frame's edge.
    const std::size_t n = std::min({r.depth.size(), r.lo.size(), r.hi.size()});
    auto open = [](const std::vector<bool>& v, std::size_t i) { return i < v.size() && v[i]; };
    auto usable = [&](std::size_t i) {
        return r.depth[i] > 0 && (open(r.lo_open, i) || r.lo[i] > 0) &&
               (open(r.hi_open, i) || r.hi[i] > 0);
    };
    auto left = [&](std::size_t i) { return open(r.lo_open, i) ? frame.left - 2 : x(r.lo[i]); };
    auto right = [&](std::size_t i) { return open(r.hi_open, i) ? frame.right + 2 : x(r.hi[i]); };
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!usable(i)) continue;
        cairo_line_to(cr, left(i), y(r.depth[i]));
        any = true;
    }
    for (std::size_t i = n; i-- > 0;) {
        if (!usable(i)) continue;
        cairo_line_to(cr, right(i), y(r.depth[i]));
    }
    if (any) {
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, kEnvelope[0], kEnvelope[1], kEnvelope[2], kEnvelope[3]);
        cairo_fill(cr);
    } else {
        cairo_new_path(cr);
    }
    // Each run of open depths gets an arrow out through the frame at its
    // middle.
    for (const bool low : {true, false}) {
        const std::vector<bool>& flags = low ? r.lo_open : r.hi_open;
        for (std::size_t i = 0; i < n;) {
            if (!(open(flags, i) && usable(i))) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end + 1 < n && open(flags, end + 1) && usable(end + 1)) ++end;
            const double py = y(std::sqrt(r.depth[i] * r.depth[end]));
            if (py > frame.top && py < frame.bottom) {
                if (low) {
                    arrow(cr, frame.left + 24, frame.left + 3, py);
                } else {
                    arrow(cr, frame.right - 24, frame.right - 3, py);
                }
            }
            i = end + 1;
        }
    }
    for (const RangesOverlay::Band& b : r.bands) {
        if (!(b.contour > 0 && b.shallowest > 0 && b.deepest >= b.shallowest)) continue;
        // A level's later crossings a little to the right, so that their
        // bands stay apart.
        band_bar(cr, x(b.contour) + 5.0 * (std::max(b.crossing, 1) - 1),
                 b.open_shallow ? frame.top + 1 : y(b.shallowest),
                 b.open_deep ? frame.bottom - 1 : y(b.deepest), b.open_shallow, b.open_deep);
    }
    cairo_restore(cr);
}

void paint_depth_of_investigation(cairo_t* cr, const RangesOverlay& r,
                                  const std::function<double(double)>& y, const Frame& frame) {
    if (!(r.doi > 0)) return;
    const double py = y(r.doi);
    if (py >= frame.bottom) return;
    cairo_save(cr);
    // A veil over what lies below: the data no longer decide it.
    const double top = std::max(py, frame.top);
    cairo_rectangle(cr, frame.left, top, frame.right - frame.left, frame.bottom - top);
    cairo_set_source_rgba(cr, 0.82, 0.82, 0.82, 0.6);
    cairo_fill(cr);
    if (py > frame.top) {
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
        cairo_set_line_width(cr, 1);
        const double dash[] = {5, 3};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_move_to(cr, frame.left, py);
        cairo_line_to(cr, frame.right, py);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
        font(cr, 9);
        text(cr, frame.right - 4, py + 3, "depth of investigation " + label_text(r.doi, 3), 1, 0);
    }
    cairo_restore(cr);
}

void ranges_legend(cairo_t* cr, double x, double y, bool doi) {
    cairo_save(cr);
    cairo_set_source_rgba(cr, kEnvelope[0], kEnvelope[1], kEnvelope[2], kEnvelope[3]);
    cairo_rectangle(cr, x, y - 5, 20, 10);
    cairo_fill(cr);
    band_bar(cr, x + 155, y - 6, y + 6, false, false);
    arrow(cr, x + 275, x + 295, y);
    if (doi) {
        cairo_rectangle(cr, x + 425, y - 5, 20, 10);
        cairo_set_source_rgba(cr, 0.82, 0.82, 0.82, 0.9);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    font(cr, 10);
    text(cr, x + 26, y, "models that fit as well", 0, 0.5);
    text(cr, x + 165, y, "a pick's depth band", 0, 0.5);
    text(cr, x + 301, y, "no limit from the data", 0, 0.5);
    if (doi) text(cr, x + 451, y, "below the DOI", 0, 0.5);
}

}  // namespace vc::draw

// The equivalent models on the sounding plot: their envelope and the picks'
// depth bands.
#include <algorithm>

#include "draw/canvas.hpp"

namespace vc::draw {

namespace {

constexpr double kEnvelope[] = {0.55, 0.7, 0.9, 0.45};  // r, g, b, alpha
constexpr double kBand[] = {0.9, 0.5, 0.05, 0.7};

}  // namespace

void band_bar(cairo_t* cr, double px, double top, double bottom) {
    cairo_set_source_rgba(cr, kBand[0], kBand[1], kBand[2], kBand[3]);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, px, top);
    cairo_line_to(cr, px, bottom);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.2);
    for (const double y : {top, bottom}) {
        cairo_move_to(cr, px - 3, y);
        cairo_line_to(cr, px + 3, y);
    }
    cairo_stroke(cr);
}

void paint_ranges(cairo_t* cr, const RangesOverlay& r, const std::function<double(double)>& x,
                  const std::function<double(double)>& y) {
    cairo_save(cr);
    // Down along the least resistivities, back up along the greatest.
    const std::size_t n = std::min({r.depth.size(), r.lo.size(), r.hi.size()});
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!(r.depth[i] > 0 && r.lo[i] > 0 && r.hi[i] > 0)) continue;
        cairo_line_to(cr, x(r.lo[i]), y(r.depth[i]));
        any = true;
    }
    for (std::size_t i = n; i-- > 0;) {
        if (!(r.depth[i] > 0 && r.lo[i] > 0 && r.hi[i] > 0)) continue;
        cairo_line_to(cr, x(r.hi[i]), y(r.depth[i]));
    }
    if (any) {
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, kEnvelope[0], kEnvelope[1], kEnvelope[2], kEnvelope[3]);
        cairo_fill(cr);
    } else {
        cairo_new_path(cr);
    }
    for (const RangesOverlay::Band& b : r.bands) {
        if (!(b.contour > 0 && b.shallowest > 0 && b.deepest >= b.shallowest)) continue;
        // A level's later crossings a little to the right, so that their
        // bands stay apart.
        band_bar(cr, x(b.contour) + 5.0 * (std::max(b.crossing, 1) - 1), y(b.shallowest),
                 y(b.deepest));
    }
    cairo_restore(cr);
}

void ranges_legend(cairo_t* cr, double x, double y) {
    cairo_save(cr);
    cairo_set_source_rgba(cr, kEnvelope[0], kEnvelope[1], kEnvelope[2], kEnvelope[3]);
    cairo_rectangle(cr, x, y - 5, 20, 10);
    cairo_fill(cr);
    band_bar(cr, x + 230 + 10, y - 6, y + 6);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    font(cr, 10);
    text(cr, x + 26, y, "models that fit as well", 0, 0.5);
    text(cr, x + 256, y, "depth band of a pick over them", 0, 0.5);
}

}  // namespace vc::draw

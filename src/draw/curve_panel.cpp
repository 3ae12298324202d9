// The sounding-curve panel beside the plot of a sounding.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/cp437.hpp"
#include "draw/canvas.hpp"
#include "draw/picture.hpp"

namespace vc::draw {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;

namespace {

// Paints a picture of 1400 x 800 points: the sounding's plot on the left 700 and, right of it, a
// log-log panel that lays the layered model, its computed curve and the field data over one
// another. frame_of first derives a PanelFrame from the values to be shown; the axes, stairs,
// curve and data are then placed through that one frame, so depths share the horizontal axis with
// spacings. draw_sounding_with_curve keeps the order: plot, axes, then stairs, curve and data
// under a clip, and the legend once the clip is lifted.
constexpr double kPlotWidth = 700, kWidth = 1400, kHeight = 800;
// The panel's room, right of the plot; its frame is fitted inside with equal decades.
constexpr double kRoomLeft = kPlotWidth + 80, kRoomRight = kWidth - 40, kRoomTop = 80,
                 kRoomBottom = kHeight - 110;

struct Decades {
    double lo, hi;  // log10 of the ends, whole decades
};

// Rounds outwards to whole decades: 3 to 250 gives 0 to 3. When both ends fall on the same power
// of ten, as with 10 and 10, hi moves up to 2, because frame_of divides by hi - lo. Both arguments
// have to be above 0 for log10.
Decades decades_of(double smallest, double largest) {
    double lo = std::floor(std::log10(smallest)), hi = std::ceil(std::log10(largest));
    if (hi <= lo) hi = lo + 1;
    return {lo, hi};
}

// The frame: a decade is as long across as up.
struct PanelFrame {
    Decades x, y;
    // decade is the length of one decade in points, shared by both axes; left and top are the
    // frame's upper left corner.
    double left, top, decade;
    double right() const { return left + (x.hi - x.lo) * decade; }
    double bottom() const { return top + (y.hi - y.lo) * decade; }
    double px(double v) const { return left + (std::log10(v) - x.lo) * decade; }
    // The picture's y grows downwards, so larger values are subtracted from bottom(). With y.lo =
    // 1, bottom() = 690 and decade = 152.5, the value 100 lands at 537.5.
    double py(double v) const { return bottom() - (std::log10(v) - y.lo) * decade; }
};

// Steps through m = 1 to 9 in each decade, so ticks fall at multiples of a power of ten and crowd
// towards the next one; m = 1 alone gets a line across the frame, a label and the longer tick.
void grid(cairo_t* cr, const PanelFrame& f) {
    cairo_set_line_width(cr, 0.5);
    for (double d = f.x.lo; d <= f.x.hi; ++d) {
        for (int m = 1; m < 10; ++m) {
            const double v = std::pow(10.0, d) * m;
            // d also reaches x.hi, to draw the closing decade's line; there m = 2 lies past the
            // edge and ends the loop. The 1e-9 keeps a rounding error in pow or log10 from
            // dropping the line on the edge itself.
            if (std::log10(v) > f.x.hi + 1e-9) break;
            const double x = f.px(v);
            if (m == 1) {
                cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
                cairo_move_to(cr, x, f.top);
                cairo_line_to(cr, x, f.bottom());
                cairo_stroke(cr);
                cairo_set_source_rgb(cr, 0, 0, 0);
                font(cr, 10);
                text(cr, x, f.bottom() + 6, label_text(v), 0.5, 0);
            }
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_move_to(cr, x, f.bottom());
            cairo_line_to(cr, x, f.bottom() - (m == 1 ? 6 : 3));
            cairo_stroke(cr);
        }
    }
    for (double d = f.y.lo; d <= f.y.hi; ++d) {
        for (int m = 1; m < 10; ++m) {
            const double v = std::pow(10.0, d) * m;
            if (std::log10(v) > f.y.hi + 1e-9) break;
            const double y = f.py(v);
            if (m == 1) {
                cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
                cairo_move_to(cr, f.left, y);
                cairo_line_to(cr, f.right(), y);
                cairo_stroke(cr);
                cairo_set_source_rgb(cr, 0, 0, 0);
                font(cr, 10);
                text(cr, f.left - 6, y, label_text(v), 1, 0.5);
            }
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_move_to(cr, f.left, y);
            cairo_line_to(cr, f.left + (m == 1 ? 6 : 3), y);
            cairo_stroke(cr);
        }
    }
    // The border comes last, so that it covers the grey lines running along the frame's edges.
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, f.left, f.top, f.right() - f.left, f.bottom() - f.top);
    cairo_stroke(cr);
}

void circle(cairo_t* cr, double x, double y, double r) {
    // Without a new sub-path cairo_arc would first draw a line from the current point, if there is
    // one, to the circle's start. The path is left for the caller to fill.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
}

// One legend entry: its sign at (x, y) and its label after it.
void entry(cairo_t* cr, double x, double y, int kind, const std::string& label) {
    cairo_save(cr);
    if (kind == 0) {  // the layered model
        cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, x, y + 4);
        cairo_line_to(cr, x + 10, y + 4);
        cairo_line_to(cr, x + 10, y - 4);
        cairo_line_to(cr, x + 20, y - 4);
        cairo_stroke(cr);
    } else if (kind == 1) {  // the model's curve
        cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
        cairo_set_line_width(cr, 1.8);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + 20, y);
        cairo_stroke(cr);
    } else {  // the data
        cairo_set_source_rgb(cr, 0.1, 0.3, 0.8);
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, x + 10, y - 6);
        cairo_line_to(cr, x + 10, y + 6);
        cairo_stroke(cr);
        circle(cr, x + 10, y, 3);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    font(cr, 10);
    text(cr, x + 26, y, label, 0, 0.5);
}

// The frame of the curve panel: whole decades over the spacings, the model's
// depths, the curve's and the data's values (with their error bars) and the
// model's resistivities, square decades centred in the room.
PanelFrame frame_of(const LayerModel& model, const CurvePanel& c) {
    const int n = model.layer_count;
    double xmin = HUGE_VAL, xmax = 0, ymin = HUGE_VAL, ymax = 0;
    auto take = [](double v, double& lo, double& hi) {
        // Zero, negative, infinite and NaN values are passed over, as they have no place on a
        // logarithmic axis.
        if (v > 0 && std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    };
    for (double v : c.spacing) take(v, xmin, xmax);
    for (double v : c.data_spacing) take(v, xmin, xmax);
    for (double v : c.rhoa) take(v, ymin, ymax);
    for (std::size_t i = 0; i < c.data_rhoa.size(); ++i) {
        take(c.data_rhoa[i] * (1 + c.data_error[i]), ymin, ymax);
        // An error of 1 or more would push the lower end to 0 or below, so it is capped at 0.9:
        // 100 with an error of 1.2 runs from 10 to 220. field_data applies the same cap, which
        // keeps its bars within this range.
        take(c.data_rhoa[i] * (1 - std::min(c.data_error[i], 0.9)), ymin, ymax);
    }
    for (int i = 1; i <= n; ++i) take(model.resistivity(i), ymin, ymax);
    // The last layer's bottom is not read; model_stairs runs that layer past the right edge
    // instead.
    for (int i = 1; i < n; ++i) take(model.bottom_depth(i), xmin, xmax);
    // A maximum still at 0 means that no value was taken and the minimum is still HUGE_VAL, so one
    // decade from 1 to 10 stands in.
    if (xmax == 0) xmin = 1, xmax = 10;
    if (ymax == 0) ymin = 1, ymax = 10;
    PanelFrame f{decades_of(xmin, xmax), decades_of(ymin, ymax), 0, 0, 0};
    // The tighter direction sets the scale. With 2 decades across and 4 up, 580 / 2 = 290 and 610
    // / 4 = 152.5, so a decade is 152.5 points, the frame 305 wide and left (780 + 1360 - 305) / 2
    // = 917.5.
    f.decade = std::min((kRoomRight - kRoomLeft) / (f.x.hi - f.x.lo),
                        (kRoomBottom - kRoomTop) / (f.y.hi - f.y.lo));
    f.left = (kRoomLeft + kRoomRight - (f.x.hi - f.x.lo) * f.decade) / 2;
    f.top = kRoomTop;
    return f;
}

// The panel's title, grid and axis names.
void curve_axes(cairo_t* cr, const PanelFrame& f, const CurvePanel& c, const std::string& unit) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    font(cr, 12, true);
    text(cr, (f.left + f.right()) / 2, kRoomTop - 30, "Sounding curve", 0.5, 1);
    grid(cr, f);
    cairo_set_source_rgb(cr, 0, 0, 0);
    font(cr, 11);
    text(cr, (f.left + f.right()) / 2, f.bottom() + 22,
         (c.wenner ? "a, depth (" : "AB/2, depth (") + unit + ")", 0.5, 0);
    text(cr, f.left - 52, (f.top + f.bottom()) / 2, "apparent resistivity, resistivity (ohm-m)",
         0.5, 0, -M_PI / 2);
}

void model_stairs(cairo_t* cr, const PanelFrame& f, const LayerModel& model) {
    const int n = model.layer_count;
    // The layered model: each layer's resistivity from its top depth to
    // its bottom; the first from the left edge, the last to the right.
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
    cairo_set_line_width(cr, 2);
    std::vector<std::pair<double, double>> stairs;
    // Both ends overshoot the frame by 10 points; the clip set in draw_sounding_with_curve cuts
    // them off at the border.
    double from = f.left - 10;
    for (int i = 1; i <= n; ++i) {
        const double r = model.resistivity(i);
        // Written as a negation so that NaN stops the stairs too, like a resistivity of 0 or
        // below.
        if (!(r > 0)) break;
        const double d = model.bottom_depth(i);
        const double to = (i < n && d > 0) ? f.px(d) : f.right() + 10;
        stairs.push_back({from, f.py(r)});
        // Each layer gives two vertices, and the next starts at this same x, so the polyline draws
        // the riser between them by itself.
        stairs.push_back({to, f.py(r)});
        from = to;
    }
    stroke_in_pieces(cr, stairs.size(), [&](std::size_t i) { return stairs[i]; });
}

void model_curve(cairo_t* cr, const PanelFrame& f, const CurvePanel& c) {
    // The model's curve.
    cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
    cairo_set_line_width(cr, 1.8);
    // Copied because the end index is appended. Starts 0 and 12 with 20 spacings become 0, 12, 20:
    // strokes of 12 and 8 points, with no line joining the branches. The starts must ascend and
    // stay within spacing.size(), or the unsigned difference below wraps round.
    std::vector<std::size_t> starts = c.branch_starts;
    if (starts.empty()) starts.push_back(0);
    starts.push_back(c.spacing.size());
    for (std::size_t b = 0; b + 1 < starts.size(); ++b) {
        const std::size_t from = starts[b];
        stroke_in_pieces(cr, starts[b + 1] - from, [&](std::size_t i) {
            return std::pair<double, double>{f.px(c.spacing[from + i]), f.py(c.rhoa[from + i])};
        });
    }
}

void field_data(cairo_t* cr, const PanelFrame& f, const CurvePanel& c) {
    // The data with their error bars.
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.8);
    cairo_set_line_width(cr, 1);
    for (std::size_t i = 0; i < c.data_spacing.size(); ++i) {
        const double x = f.px(c.data_spacing[i]);
        const double e = c.data_error[i];
        // A point whose error is not above 0 gets its dot alone.
        if (e > 0) {
            cairo_move_to(cr, x, f.py(c.data_rhoa[i] * (1 + e)));
            cairo_line_to(cr, x, f.py(c.data_rhoa[i] * (1 - std::min(e, 0.9))));
            cairo_stroke(cr);
        }
        circle(cr, x, f.py(c.data_rhoa[i]), 3);
        cairo_fill(cr);
    }
}

void curve_legend(cairo_t* cr, const CurvePanel& c) {
    const double ly = kRoomBottom + 60;
    entry(cr, kRoomLeft, ly, 0, "layered model");
    // Wenner takes precedence: the MN/2 wording appears only when c.wenner is false and there is
    // more than one branch start.
    entry(cr, kRoomLeft + 130, ly, 1,
          c.wenner                     ? "model's curve (Wenner)"
          : c.branch_starts.size() > 1 ? "model's curve at each MN/2"
                                       : "model's curve");
    if (!c.data_spacing.empty()) {
        entry(cr, kRoomLeft + 300, ly, 2,
              "field data, RMS misfit " + label_text(c.rms_percent, 3) + " %");
    }
}

}  // namespace

// ranges goes to the sounding's plot only; the curve panel shows nothing of it.
std::string draw_sounding_with_curve(const Sounding& s, const ContourLevels& levels,
                                     const CurvePanel& c, ImageFormat format,
                                     const RangesOverlay* ranges) {
    const PanelFrame f = frame_of(s.model, c);
    const std::string unit = cp437_to_utf8(s.model.unit);
    const auto plot = sounding_painter(s, levels, ranges);

    return render(format, kWidth, kHeight, [&](cairo_t* cr, double scale) {
        plot(cr, scale);
        curve_axes(cr, f, c, unit);
        cairo_save(cr);
        cairo_rectangle(cr, f.left, f.top, f.right() - f.left, f.bottom() - f.top);
        cairo_clip(cr);
        model_stairs(cr, f, s.model);
        model_curve(cr, f, c);
        field_data(cr, f, c);
        // The clip has to go before the legend, which sits at y = 750, below the lowest the frame
        // can reach (690), and would be cut away.
        cairo_restore(cr);
        curve_legend(cr, c);
    });
}

}  // namespace vc::draw

/*
 * Draws one sounding as a picture on two logarithmic axes, resistivity across and depth downward.
 * A painter object fits both axes to the model and profile when it is built, then maps every
 * curve, marker and label through them each time it is called. The data layers are painted under a
 * clip to the frame, while the title, the axis names and the legend lie outside it. The picture
 * can be rendered straight to an image format, or the painter handed out as a function that draws
 * on a given cairo context. The painter keeps references to its input, so the input has to outlive
 * it.
 */
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/cp437.hpp"
#include "draw/canvas.hpp"
#include "draw/fitting.hpp"
#include "draw/picture.hpp"

namespace vc::draw {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;

namespace {

// Picture units, with y growing downward. The frame spans 80 to 660 across and 80 to 690 down; the
// 110 units below it hold the tick labels, the axis name and the legend rows, the lowest of which
// starts at 788.
constexpr double kWidth = 700, kHeight = 800;
constexpr double kLeft = 80, kRight = kWidth - 40, kTop = 80, kBottom = kHeight - 110;

// A logarithmic axis over whole decades, from a to b in picture units.
struct LogAxis {
    double lo, hi;  // log10 of the ends
    double a, b;
    // Linear in log10: with lo 0, hi 2, a 80 and b 660, the value 10 falls at 80 + 1/2 * 580 =
    // 370. The value must be above 0. Nothing is clamped, so a value beyond the ends lands outside
    // a..b and the caller has to skip or clip it.
    double at(double value) const { return a + (std::log10(value) - lo) / (hi - lo) * (b - a); }
};

// Widens the range outward to whole powers of ten: 3 and 450 give lo 0 and hi 3. Both arguments
// must be above 0.
LogAxis decades(double smallest, double largest, double a, double b) {
    double lo = std::floor(std::log10(smallest)), hi = std::ceil(std::log10(largest));
    // When both values are the same power of ten, floor and ceil agree: 100 and 100 give 2 and 2.
    // One more decade keeps at() from dividing by zero.
    if (hi <= lo) hi = lo + 1;
    return {lo, hi, a, b};
}

void axes(cairo_t* cr, const LogAxis& x, const LogAxis& y) {
    // Decade lines and the 2 .. 9 ticks of each decade.
    cairo_set_line_width(cr, 0.5);
    for (double d = x.lo; d <= x.hi; ++d) {
        for (int m = 1; m < 10; ++m) {
            const double v = std::pow(10.0, d) * m;
            // The last pass has d equal to x.hi and should draw only that decade's own line: with
            // hi 3, 1000 is drawn and 2000 ends the loop. The 1e-9 absorbs rounding in pow and
            // log10, which could otherwise drop the final line.
            if (std::log10(v) > x.hi + 1e-9) break;
            const double px = x.at(v);
            cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
            if (m == 1) {
                cairo_move_to(cr, px, kTop);
                cairo_line_to(cr, px, kBottom);
                cairo_stroke(cr);
                cairo_set_source_rgb(cr, 0, 0, 0);
                font(cr, 10);
                text(cr, px, kBottom + 6, label_text(v), 0.5, 0);
            }
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_move_to(cr, px, kBottom);
            cairo_line_to(cr, px, kBottom - (m == 1 ? 6 : 3));
            cairo_stroke(cr);
        }
    }
    // The depth axis is fitted to the data: it may end at a 2 or 5 tick, which
    // is labelled as the decades are.
    for (double d = std::floor(y.lo + 1e-9); d <= y.hi; ++d) {
        for (int m = 1; m < 10; ++m) {
            const double v = std::pow(10.0, d) * m;
            // The axis may start inside a decade. With y.lo = log10(2), about 0.301, d starts at
            // 0, so m = 1 is skipped and 2 is the first tick.
            if (std::log10(v) < y.lo - 1e-9) continue;
            if (std::log10(v) > y.hi + 1e-9) break;
            const double py = y.at(v);
            cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
            // Compared within a tolerance because v is rebuilt through pow while the ends are
            // stored as logarithms.
            const bool end =
                std::abs(std::log10(v) - y.lo) < 1e-9 || std::abs(std::log10(v) - y.hi) < 1e-9;
            if (m == 1 || end) {
                cairo_move_to(cr, kLeft, py);
                cairo_line_to(cr, kRight, py);
                cairo_stroke(cr);
                cairo_set_source_rgb(cr, 0, 0, 0);
                font(cr, 10);
                text(cr, kLeft - 6, py, label_text(v), 1, 0.5);
            }
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_move_to(cr, kLeft, py);
            cairo_line_to(cr, kLeft + (m == 1 ? 6 : 3), py);
            cairo_stroke(cr);
        }
    }
    // The frame comes last so that it covers the grey lines that run along its edges.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, kLeft, kTop, kRight - kLeft, kBottom - kTop);
    cairo_stroke(cr);
}

// Fills with whatever colour is current, so the caller sets it first; r is the circle's radius or
// the diamond's half diagonal.
void marker(cairo_t* cr, double x, double y, double r, bool diamond) {
    if (diamond) {
        cairo_move_to(cr, x, y - r);
        cairo_line_to(cr, x + r, y);
        cairo_line_to(cr, x, y + r);
        cairo_line_to(cr, x - r, y);
        cairo_close_path(cr);
    } else {
        // Without a fresh sub-path, cairo would join any current point to the start of the arc
        // with a line.
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    }
    cairo_fill(cr);
}

// Draws a sample 20 units wide, centred on height y, with its label to the right. The samples
// repeat the colours and line widths used in the plot, so a change to one needs the same change in
// the other.
void legend_entry(cairo_t* cr, double x, double y, const char* label, int kind) {
    cairo_save(cr);
    switch (kind) {
        case 0:  // staircase
            cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
            cairo_set_line_width(cr, 2);
            cairo_move_to(cr, x, y - 4);
            cairo_line_to(cr, x + 10, y - 4);
            cairo_line_to(cr, x + 10, y + 4);
            cairo_line_to(cr, x + 20, y + 4);
            cairo_stroke(cr);
            break;
        case 1:  // profile
            cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
            cairo_set_line_width(cr, 1.5);
            cairo_move_to(cr, x, y);
            cairo_line_to(cr, x + 20, y);
            cairo_stroke(cr);
            marker(cr, x + 10, y, 2.5, false);
            break;
        case 2:  // level
            cairo_set_source_rgba(cr, 0.1, 0.3, 0.8, 0.35);
            cairo_set_line_width(cr, 1);
            cairo_move_to(cr, x + 10, y - 6);
            cairo_line_to(cr, x + 10, y + 6);
            cairo_stroke(cr);
            break;
        default:  // pick
            cairo_set_source_rgb(cr, 0, 0, 0);
            marker(cr, x + 10, y, 3.5, true);
    }
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    font(cr, 10);
    text(cr, x + 26, y, label, 0, 0.5);
}

}  // namespace

std::string draw_sounding(const Sounding& s, const ContourLevels& levels, ImageFormat format,
                          const RangesOverlay* ranges) {
    // The size has to be the one the constants above assume, since the painter works in fixed
    // coordinates and does not scale itself.
    return render(format, kWidth, kHeight, sounding_painter(s, levels, ranges));
}

namespace {

// The sounding's picture, in the order it is painted: the title, the levels,
// the axes; then clipped to the frame the ranges, the layered model, the
// profile, the depth of investigation and the picks; then the legend.
class SoundingPainter {
  public:
    // Fits the axes once, here, so that painting can be const and repeated. Only the model and the
    // profile decide the ranges; levels, picks and the overlay do not widen them.
    SoundingPainter(const Sounding& s, const ContourLevels& levels, const RangesOverlay* ranges)
        : s(s),
          levels(levels),
          model(s.model),
          profile(s.profile),
          n(s.model.layer_count),
          m(s.profile.count),
          ranges(ranges),
          unit(cp437_to_utf8(s.model.unit)) {
        // Starting values that any usable number replaces; a maximum still 0 afterwards means that
        // none was found.
        double rmin = HUGE_VAL, rmax = 0, dmin = HUGE_VAL, dmax = 0;
        auto take_r = [&](double r) {
            // Zero, negative, infinite and NaN values are passed over, since one of them would
            // spoil the logarithmic range.
            if (r > 0 && std::isfinite(r)) rmin = std::min(rmin, r), rmax = std::max(rmax, r);
        };
        auto take_d = [&](double d) {
            if (d > 0 && std::isfinite(d)) dmin = std::min(dmin, d), dmax = std::max(dmax, d);
        };
        for (int i = 1; i <= n; ++i) take_r(model.resistivity(i));
        // The last layer's bottom is left out, because that layer is drawn on past the frame and
        // its stored depth should not stretch the axis.
        for (int i = 1; i < n; ++i) take_d(model.bottom_depth(i));
        for (int j = 1; j <= m; ++j) take_r(profile.resistivity(j)), take_d(profile.depth(j));
        // With nothing usable, an axis from 1 to 10 still lets the frame and its ticks be drawn.
        if (rmax == 0) rmin = 1, rmax = 10;
        if (dmax == 0) dmin = 1, dmax = 10;
        x = decades(rmin, rmax, kLeft, kRight);
        const LogRange depths = fitted_log_range(dmin, dmax);
        // The top of the frame takes the smaller depth, so depth increases downward.
        y = LogAxis{depths.lo, depths.hi, kTop, kBottom};
    }

    void operator()(cairo_t* cr, double) const {
        title(cr);
        level_lines(cr);
        axes_and_names(cr);
        // Everything up to the matching restore is cut at the frame. The staircase relies on this,
        // as it starts 10 units above the frame and ends 10 below it.
        cairo_save(cr);
        cairo_rectangle(cr, kLeft, kTop, kRight - kLeft, kBottom - kTop);
        cairo_clip(cr);
        if (ranges) {
            paint_ranges(
                cr, *ranges, [&](double v) { return x.at(v); }, [&](double v) { return y.at(v); },
                {kLeft, kRight, kTop, kBottom});
        }
        layered_model(cr);
        profile_line(cr);
        if (ranges) {
            paint_depth_of_investigation(cr, *ranges, [&](double v) { return y.at(v); },
                                         {kLeft, kRight, kTop, kBottom});
        }
        picks(cr);
        // Lifts the clip; the legend lies below the frame and would otherwise not show.
        cairo_restore(cr);
        legend(cr);
    }

  private:
    // References, not copies: each copy of the painter reads the same caller-owned sounding,
    // levels and overlay.
    const Sounding& s;
    const ContourLevels& levels;
    const LayerModel& model;
    const Profile& profile;
    int n, m;
    // May be null, in which case the overlay and its legend row are left out.
    const RangesOverlay* ranges;
    std::string unit;
    LogAxis x{}, y{};

    void title(cairo_t* cr) const {
        cairo_set_source_rgb(cr, 0, 0, 0);
        font(cr, 14, true);
        text(cr, kWidth / 2, 18, cp437_to_utf8(model.title), 0.5, 0);
        if (const std::string warning = plot_warning(s); !warning.empty()) {
            cairo_set_source_rgb(cr, 0.75, 0.05, 0.05);
            font(cr, 11, true);
            text(cr, kWidth / 2, 38, warning, 0.5, 0);
            cairo_set_source_rgb(cr, 0, 0, 0);
        }
    }

    void level_lines(cairo_t* cr) const {
        // The levels, faint, with their values above the frame.
        cairo_set_line_width(cr, 0.8);
        // Right edge of the last label written, starting far to the left so that the first label
        // always fits.
        double last_label = -1e9;
        for (int k = 1; k <= levels.count; ++k) {
            const double v = levels.value[k];
            // The clip is not yet set at this stage, so this test is what keeps the lines within
            // the frame. A level of 0 has a logarithm of minus infinity and is skipped too.
            if (std::log10(v) < x.lo || std::log10(v) > x.hi) continue;
            cairo_set_source_rgba(cr, 0.1, 0.3, 0.8, 0.3);
            cairo_move_to(cr, x.at(v), kTop);
            cairo_line_to(cr, x.at(v), kBottom);
            cairo_stroke(cr);
            font(cr, 7);
            const std::string label = label_text(v);
            // A label needs a gap of more than 2 units from the one before. If that one ends at
            // 306, a label 12 wide centred at 313 would start at 307 and is left out, though its
            // line stays. This counts on the levels running from left to right.
            if (x.at(v) - text_width(cr, label) / 2 > last_label + 2) {
                cairo_set_source_rgb(cr, 0.1, 0.3, 0.8);
                text(cr, x.at(v), kTop - 4, label, 0.5, 1);
                last_label = x.at(v) + text_width(cr, label) / 2;
            }
        }
        cairo_set_source_rgb(cr, 0.1, 0.3, 0.8);
        font(cr, 9);
        text(cr, kLeft, kTop - 16, "contour levels", 0, 1);
    }

    void axes_and_names(cairo_t* cr) const {
        axes(cr, x, y);
        cairo_set_source_rgb(cr, 0, 0, 0);
        font(cr, 11);
        text(cr, (kLeft + kRight) / 2, kBottom + 22, "resistivity (ohm-m)", 0.5, 0);
        text(cr, 22, (kTop + kBottom) / 2, "depth (" + unit + ")", 0.5, 0, -M_PI / 2);
    }

    void layered_model(cairo_t* cr) const {
        // The layered model: each layer's resistivity from its top to its
        // bottom; the last one goes on below the frame.
        cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
        cairo_set_line_width(cr, 2);
        // Both lines are stroked in bounded pieces, as long as the file is.
        std::vector<std::pair<double, double>> line;
        double top = kTop - 10;
        for (int i = 1; i <= n; ++i) {
            const double r = model.resistivity(i);
            // Written as a negation so that NaN also ends the staircase, as zero and negative
            // values do.
            if (!(r > 0)) break;
            const double px = x.at(r);
            const double d = model.bottom_depth(i);
            // The last layer, or one without a positive bottom depth, runs to just below the
            // frame.
            const double bottom = (i < n && d > 0) ? y.at(d) : kBottom + 10;
            if (i == 1) line.emplace_back(px, top);
            line.emplace_back(px, top);
            line.emplace_back(px, bottom);
            // The next layer starts at this height with its own x, which makes the horizontal step
            // between the two.
            top = bottom;
        }
        stroke_in_pieces(cr, line.size(), [&](std::size_t i) { return line[i]; });
    }

    void profile_line(cairo_t* cr) const {
        // The profile through its points.
        cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
        cairo_set_line_width(cr, 1.5);
        std::vector<std::pair<double, double>> line;
        for (int j = 1; j <= m; ++j) {
            // Points without a positive depth have no place on the axis; the line then joins the
            // points on either side of them. The marker loop below skips the same ones.
            if (!(profile.depth(j) > 0)) continue;
            line.emplace_back(x.at(profile.resistivity(j)), y.at(profile.depth(j)));
        }
        stroke_in_pieces(cr, line.size(), [&](std::size_t i) { return line[i]; });
        for (int j = 1; j <= m; ++j) {
            if (!(profile.depth(j) > 0)) continue;
            marker(cr, x.at(profile.resistivity(j)), y.at(profile.depth(j)), 2.5, false);
        }
    }

    void picks(cairo_t* cr) const {
        // The picks, each with its depth beside it where there is room: to
        // the right, the left, above or below, else to the right regardless.
        // The profile in steps of a point, so that no label covers it.
        BoxIndex taken;
        for (int j = 2; j <= m; ++j) {
            if (!(profile.depth(j - 1) > 0)) continue;
            const double ax = x.at(profile.resistivity(j - 1)), ay = y.at(profile.depth(j - 1));
            const double bx = x.at(profile.resistivity(j)), by = y.at(profile.depth(j));
            // Truncating and adding 1 keeps each step shorter than one unit: a segment of length 5
            // is cut into 6 steps.
            const int steps = 1 + static_cast<int>(std::hypot(bx - ax, by - ay));
            taken.add_steps(ax, ay, bx, by, steps, 0.75);
        }
        // The font is set before measuring, as both the line height here and the label widths
        // below depend on it.
        font(cr, 8);
        cairo_font_extents_t fe;
        cairo_font_extents(cr, &fe);
        const double h = fe.ascent + fe.descent;
        // All markers are drawn and recorded before any label is placed, so that a label also
        // avoids the markers of picks later in the list.
        for (int p = 1; p <= s.picks.count; ++p) {
            const Pick& pick = s.picks.pick(p);
            if (!(pick.depth > 0)) continue;
            const double px = x.at(pick.value), py = y.at(pick.depth);
            cairo_set_source_rgb(cr, 0, 0, 0);
            marker(cr, px, py, 3.5, true);
            taken.add({px - 3.5, py - 3.5, px + 3.5, py + 3.5});
        }
        for (int p = 1; p <= s.picks.count; ++p) {
            const Pick& pick = s.picks.pick(p);
            if (!(pick.depth > 0)) continue;
            const double px = x.at(pick.value), py = y.at(pick.depth);
            const std::string label = label_text(pick.depth, 3);
            const double w = text_width(cr, label);
            // In order of preference, the last two being above left and below left. For a pick at
            // (300, 200) with w 20 and h 10, the first box runs from 305 to 325 across and from
            // 195 to 205 down.
            const Box candidates[] = {
                {px + 5, py - h / 2, px + 5 + w, py + h / 2},
                {px - 5 - w, py - h / 2, px - 5, py + h / 2},
                {px + 3, py - 4 - h, px + 3 + w, py - 4},
                {px + 3, py + 4, px + 3 + w, py + 4 + h},
                {px - 3 - w, py - 4 - h, px - 3, py - 4},
                {px - 3 - w, py + 4, px - 3, py + 4 + h},
            };
            // Stands if no candidate is both inside the frame and free.
            Box at = candidates[0];
            for (const Box& c : candidates) {
                const bool inside =
                    c.x0 >= kLeft && c.x1 <= kRight && c.y0 >= kTop && c.y1 <= kBottom;
                if (inside && !taken.overlaps(c)) {
                    at = c;
                    break;
                }
            }
            // Recorded even when it is the fallback, so that later labels keep clear of it.
            // Earlier picks therefore get the first choice of room.
            taken.add(at);
            cairo_set_source_rgb(cr, 0, 0, 0);
            text(cr, at.x0, at.y0, label);
        }
    }

    void legend(cairo_t* cr) const {
        // This puts the samples at 750, the summary line at 768 and the overlay's row at 788,
        // within the height of 800.
        const double ly = kBottom + 60;
        legend_entry(cr, kLeft, ly, "layered model", 0);
        legend_entry(cr, kLeft + 130, ly, "profile", 1);
        legend_entry(cr, kLeft + 230, ly, "contour level", 2);
        legend_entry(cr, kLeft + 360, ly, "pick, labelled with its depth", 3);
        if (ranges) ranges_legend(cr, kLeft, ly + 38, ranges->doi > 0);
        font(cr, 9);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        text(cr, kLeft, ly + 18,
             std::to_string(s.picks.count) + " picks; last depth " + label_text(s.last_depth(), 4) +
                 " " + unit,
             0, 0);
    }
};

}  // namespace

// The returned function holds its own painter with the axes already fitted, but only refers to s,
// levels and ranges. They must stay alive and in place until its last call, and changing their
// values afterwards does not refit the axes.
std::function<void(cairo_t*, double)> sounding_painter(const Sounding& s,
                                                       const ContourLevels& levels,
                                                       const RangesOverlay* ranges) {
    return SoundingPainter(s, levels, ranges);
}

}  // namespace vc::draw

/*
 * Paints the contoured section of a line of soundings on a page of fixed size and returns it as
 * the bytes of the chosen format. draw_section builds one SectionPainter and gives render a
 * callback that runs paint with a cairo context and a pixel scale. Positions reach the page
 * through px and depths through py and Vertical, so the layers line up on one pair of axes fixed
 * at construction. The layers share that context and cover one another, which makes their order in
 * paint matter. The stations must be in order of position, because the ends of the line are read
 * from the first and the last.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "draw/canvas.hpp"
#include "draw/fitting.hpp"
#include "draw/picture.hpp"

namespace vc::draw {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;

namespace {

constexpr double kWidth = 1000, kHeight = 640;
// The frame is 780 wide and 440 high, with y growing downward. The top margin holds the title, the
// note and the upright station names, the right one the colour legend.
constexpr double kLeft = 80, kRight = kWidth - 140, kTop = 140, kBottom = kHeight - 60;

// From elevation - depth to the picture and back.
class Vertical {
  public:
    // Fixes both ends of the axis once, from the highest and lowest ground and the depth to show.
    // At least one station is needed, since the search starts from the first.
    Vertical(const std::vector<Station>& stations, const SectionGrid& grid, bool linear,
             double max_depth)
        : linear_(linear) {
        top_ground_ = stations.front().elevation;
        double low_ground = top_ground_;
        for (const Station& s : stations) {
            top_ground_ = std::max<double>(top_ground_, s.elevation);
            low_ground = std::min<double>(low_ground, s.elevation);
        }
        const double deepest = max_depth > 0 ? max_depth : grid.deepest;
        if (linear_) {
            hi_ = top_ground_;
            lo_ = low_ground - deepest;
            // Two percent of headroom keeps the highest ground off the frame's top edge. Grounds
            // of 100 and 90 with a depth of 50 give lo_ = 40 and hi_ = 100 + 60 * 0.02 = 101.2.
            hi_ += (hi_ - lo_) * 0.02;
        } else {
            // Depth below the highest ground, t = E_max - y, on log axes.
            hi_ = std::log10(static_cast<double>(grid.shallowest));
            // The drop to the lowest ground is added so that the lowest station also shows the
            // full depth: grounds of 100 and 90 with a depth of 50 end the axis at t = 60.
            lo_ = std::log10(top_ground_ - low_ground + deepest);
        }
    }
    bool linear() const { return linear_; }
    double top_ground() const { return top_ground_; }
    // y is elevation - depth.
    double at(double y) const {
        if (linear_) return kTop + (hi_ - y) / (hi_ - lo_) * (kBottom - kTop);
        const double t = top_ground_ - y;
        // At or above the highest ground t has no logarithm. The point is sent far above the
        // frame, where py clamps it to the top edge.
        if (!(t > 0)) return kTop - 1e6;
        return kTop + (std::log10(t) - hi_) / (lo_ - hi_) * (kBottom - kTop);
    }
    // The inverse of at inside the frame, used to go from a pixel or a label's box back to
    // elevation - depth. Points that at sent far above the frame do not come back to their own y.
    double y_of(double py) const {
        const double f = (py - kTop) / (kBottom - kTop);
        if (linear_) return hi_ - f * (hi_ - lo_);
        return top_ground_ - std::pow(10.0, hi_ + f * (lo_ - hi_));
    }
    double hi() const { return hi_; }
    double lo() const { return lo_; }

  private:
    bool linear_;
    double top_ground_ = 0;
    double hi_ = 0, lo_ = 0;  // the top and bottom of the axis (log10 of t when logarithmic)
};

// Round steps of 1, 2 or 5 times a power of ten, about `count` of them.
double nice_step(double span, int count) {
    // The span must be positive for the logarithm. A span of 300 in 8 steps gives raw = 37.5 and p
    // = 10; 10 and 20 are too small, so the step is 50.
    const double raw = span / count;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (raw <= m * p) return m * p;
    }
    // Reached when raw lies above 5 * p: a raw step of 87.5 becomes 100.
    return 10 * p;
}

}  // namespace

std::string position_axis_label(const SectionStyle& style) {
    const std::string label = "position along the line";
    return style.numbered ? label : label + " (" + cairo_text(style.unit) + ")";
}

namespace {

// The picture of a section, in the order it is painted: the field, then
// (clipped to the frame) the stations' columns, the contour lines, the veil
// below the depth of investigation, the pick bands and the contour labels;
// then the ground and the stations, the frame and axes, and the legend.
class SectionPainter {
  public:
    // Keeps references to its arguments, so they must outlive the painter. The members are
    // initialised in the order of their declaration, which is why vert can be built last from the
    // same arguments.
    SectionPainter(const std::vector<Station>& stations, const SectionGrid& grid,
                   const std::vector<SectionLine>& lines, const ContourLevels& levels,
                   const SectionStyle& style)
        : stations(stations),
          grid(grid),
          lines(lines),
          levels(levels),
          style(style),
          x0(stations.front().position),
          x1(stations.back().position),
          vert(stations, grid, style.linear_depth, style.max_depth) {
        const bool fixed_colours = style.colour_hi > style.colour_lo;
        vmin = fixed_colours ? style.colour_lo : static_cast<double>(grid.lowest);
        vmax = fixed_colours ? style.colour_hi : static_cast<double>(grid.highest);
        // A nearly uniform field would make colour_of and the legend divide by almost zero. The
        // scale is widened by half a decade either way: a field of 2.0 throughout gets 1.5 to 2.5
        // and the middle colour.
        if (vmax - vmin < 1e-6) vmin -= 0.5, vmax += 0.5;
    }

    // Only the layers that can run past the frame are clipped. The ground and the stations come
    // after the clip is lifted, because the markers stand above the ground line and may reach over
    // the frame's top edge. The labels follow the veil and the bands so that these do not cover
    // them.
    void paint(cairo_t* cr, double scale) const {
        field(cr, scale);
        cairo_save(cr);
        cairo_rectangle(cr, kLeft, kTop, kRight - kLeft, kBottom - kTop);
        cairo_clip(cr);
        station_columns(cr);
        contour_lines(cr);
        doi_veil(cr);
        pick_bands(cr);
        contour_labels(cr);
        cairo_restore(cr);
        ground_and_stations(cr);
        frame_and_axes(cr);
        legend(cr);
    }

  private:
    const std::vector<Station>& stations;
    const SectionGrid& grid;
    const std::vector<SectionLine>& lines;
    const ContourLevels& levels;
    const SectionStyle& style;
    const double x0, x1;
    const Vertical vert;
    // The ends of the colour scale in log10 of resistivity, used by both colour_of and the legend
    // so that the two agree.
    double vmin = 0, vmax = 0;

    // Linear from the first station at kLeft to the last at kRight, whose positions must differ.
    // With stations from 0 to 100, position 25 lands at 80 + 0.25 * 780 = 275.
    double px(double x) const { return kLeft + (x - x0) / (x1 - x0) * (kRight - kLeft); }
    double ground(double x) const { return static_cast<double>(elevation_at(stations, x)); }
    // Clamped at the top only: depth 0 under the highest station, or a depth shallower than the
    // logarithmic axis begins, is drawn on the top edge. Points below the axis run past kBottom
    // and are left to the clip.
    double py(double x, double depth) const { return std::max(kTop, vert.at(ground(x) - depth)); }
    Rgb colour_of(double v) const { return viridis((v - vmin) / (vmax - vmin)); }

    // Samples the field into an image of scale pixels per page unit, then paints that image into
    // the frame. At a scale of 2 the image is 1560 by 880 pixels.
    void field(cairo_t* cr, double scale) const {
        // The field, one pixel at a time; above the ground stays clear.
        const int w = static_cast<int>(std::ceil((kRight - kLeft) * scale));
        const int h = static_cast<int>(std::ceil((kBottom - kTop) * scale));
        std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> fill(
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
        // Cairo reports a failed creation through the surface's status rather than a null pointer,
        // so the status is checked before the pixels are touched.
        check(fill.get());
        // Cairo requires a flush before its pixels are written directly, and
        // cairo_surface_mark_dirty afterwards so that it sees the new contents.
        cairo_surface_flush(fill.get());
        unsigned char* data = cairo_image_surface_get_data(fill.get());
        // Rows are stepped by the stride in bytes, since cairo may pad a row beyond its w pixels.
        const int stride = cairo_image_surface_get_stride(fill.get());
        for (int j = 0; data && j < h; ++j) {
            // The half added here and to i samples each pixel at its centre, not at its corner.
            const double yp = kTop + (j + 0.5) / scale;
            auto* row = reinterpret_cast<std::uint32_t*>(data + j * stride);
            for (int i = 0; i < w; ++i) {
                const double x = x0 + ((i + 0.5) / scale) / (kRight - kLeft) * (x1 - x0);
                const double depth = ground(x) - vert.y_of(yp);
                // Pixels at or above the ground become fully transparent, and the test also keeps
                // log10 below from a depth it cannot take.
                if (!(depth > 0)) {
                    row[i] = 0;
                    continue;
                }
                const Rgb c = colour_of(field_at(grid, x, std::log10(depth)));
                // ARGB32 holds premultiplied colour in one native 32-bit word; with full alpha the
                // channels need no scaling. Adding 0.5 rounds to the nearest value, so 0.5 becomes
                // 128.
                row[i] = 0xff000000u | static_cast<std::uint32_t>(c.r * 255 + 0.5) << 16 |
                         static_cast<std::uint32_t>(c.g * 255 + 0.5) << 8 |
                         static_cast<std::uint32_t>(c.b * 255 + 0.5);
            }
        }
        cairo_surface_mark_dirty(fill.get());
        cairo_save(cr);
        cairo_translate(cr, kLeft, kTop);
        // Undoes the pixel scale, so that the image's w by h pixels cover the frame in page units.
        cairo_scale(cr, 1 / scale, 1 / scale);
        cairo_set_source_surface(cr, fill.get(), 0, 0);
        // The filter belongs to the current source pattern, so it has to be set after the surface
        // becomes the source.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_fill(cr);
        cairo_restore(cr);
        check(cr);
    }

    void station_columns(cairo_t* cr) const {
        // The stations' columns, faint.
        cairo_set_source_rgba(cr, 1, 1, 1, 0.45);
        cairo_set_line_width(cr, 0.6);
        const double dash[] = {2, 3};
        cairo_set_dash(cr, dash, 2, 0);
        for (const Station& s : stations) {
            cairo_move_to(cr, px(s.position), py(s.position, 0));
            cairo_line_to(cr, px(s.position), kBottom);
            cairo_stroke(cr);
        }
        // The dash stays in the context until it is changed; without this reset the contour lines
        // would be dashed too.
        cairo_set_dash(cr, nullptr, 0, 0);
    }

    void contour_lines(cairo_t* cr) const {
        // The contour lines, each stroked on its own in pieces of a bounded
        // number of vertices (overlapping by one), so that no path grows with
        // the section; then their values where they fit.
        cairo_set_source_rgba(cr, 0, 0, 0, 0.85);
        cairo_set_line_width(cr, 0.8);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        for (const SectionLine& line : lines) {
            const std::vector<SectionPoint>& pts = line.points;
            // Vertices are converted to page coordinates by index on request, so no converted copy
            // of the line is built here.
            stroke_in_pieces(cr, pts.size(), [&](std::size_t i) {
                return std::pair{px(pts[i].position), py(pts[i].position, pts[i].depth)};
            });
        }
    }

    // Works on pairs of neighbouring stations, so fewer than two depths of investigation draw
    // nothing. Each panel is a filled shape from the interpolated depth down to the frame's
    // bottom, with a dashed line along its upper edge.
    void doi_veil(cairo_t* cr) const {
        // Below each panel's depth of investigation (between two stations
        // that have one), the field is veiled: the data no longer decide it.
        for (std::size_t k = 0; k + 1 < style.dois.size(); ++k) {
            const SectionStyle::StationDoi& a = style.dois[k];
            const SectionStyle::StationDoi& b = style.dois[k + 1];
            // Two entries at the same position, or out of order, span no panel and are skipped.
            if (!(b.position > a.position)) continue;
            constexpr int kSteps = 24;
            // Interpolates the depth, not the height on the page, because a line straight in depth
            // bends on the logarithmic axis. Between depths of 20 and 40, step 12 of 24 gives 30.
            auto doi_at = [&](int i) {
                const double x = a.position + (b.position - a.position) * i / kSteps;
                return std::pair{x, a.doi + (b.doi - a.doi) * i / kSteps};
            };
            for (int i = 0; i <= kSteps; ++i) {
                const auto [x, d] = doi_at(i);
                cairo_line_to(cr, px(x), py(x, d));
            }
            // Where the depth lies below the end of the axis, the shape falls under the frame and
            // the clip removes it.
            cairo_line_to(cr, px(b.position), kBottom);
            cairo_line_to(cr, px(a.position), kBottom);
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, 0.85, 0.85, 0.85, 0.6);
            cairo_fill(cr);
            // The fill consumed the path, so the upper edge is traced again. Stroking it alone
            // leaves the panel's sides and bottom without a dashed line.
            for (int i = 0; i <= kSteps; ++i) {
                const auto [x, d] = doi_at(i);
                cairo_line_to(cr, px(x), py(x, d));
            }
            cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
            cairo_set_line_width(cr, 1);
            const double doi_dash[] = {5, 3};
            cairo_set_dash(cr, doi_dash, 2, 0);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
        }
    }

    void pick_bands(cairo_t* cr) const {
        // The stations' pick bands, side by side three apart so that
        // neighbouring levels' bands stay apart.
        for (const SectionStyle::StationBands& sb : style.bands) {
            for (std::size_t k = 0; k < sb.bands.size(); ++k) {
                const RangesOverlay::Band& b = sb.bands[k];
                // The offsets run -4, 0, +4 and then repeat, so a fourth band falls in the same
                // column as the first.
                const double x = px(sb.position) + 4.0 * (static_cast<double>(k % 3) - 1);
                band_bar(cr, x, py(sb.position, b.shallowest), py(sb.position, b.deepest), false,
                         false);
            }
        }
    }

    // Walks each contour line by its length on the page, proposes spots along it, and paints a
    // value where its box lies inside the frame, meets no earlier label and passes
    // clear_of_other_lines.
    void contour_labels(cairo_t* cr) const {
        // A label stays below the ground and hides no other level's line: the
        // field across its box passes no other level. On a linear axis the
        // shallow lines crowd under the ground, and their labels would pile up
        // there.
        auto clear_of_other_lines = [&](const Box& b, double value) {
            // Nine points of the box, its corners, edge middles and centre, give the range of the
            // field under the label.
            double lo = HUGE_VAL, hi = -HUGE_VAL;
            for (double fx : {0.0, 0.5, 1.0}) {
                const double x =
                    x0 + (b.x0 + (b.x1 - b.x0) * fx - kLeft) / (kRight - kLeft) * (x1 - x0);
                for (double fy : {0.0, 0.5, 1.0}) {
                    const double depth = ground(x) - vert.y_of(b.y0 + (b.y1 - b.y0) * fy);
                    // One sample at or above the ground is enough to reject the spot.
                    if (!(depth > 0)) return false;
                    const double v = field_at(grid, x, std::log10(depth));
                    lo = std::min(lo, v), hi = std::max(hi, v);
                }
            }
            for (int k = 1; k <= levels.count; ++k) {
                const double l = std::log10(static_cast<double>(levels.value[k]));
                // The line's own level is exempt, since it runs through the box. The comparison is
                // strict, so a level that only equals the lowest or highest sample does not reject
                // the spot.
                if (levels.value[k] != value && l > lo && l < hi) return false;
            }
            return true;
        };
        // Shared by all the lines, so that labels of different levels keep clear of each other as
        // well.
        BoxIndex taken;
        font(cr, 8);
        for (const SectionLine& line : lines) {
            // The length on the page up to each vertex, index for index with the points. Starting
            // with 0 keeps back() valid for a line without points.
            std::vector<double> along{0};
            for (std::size_t i = 1; i < line.points.size(); ++i) {
                const SectionPoint &a = line.points[i - 1], &b = line.points[i];
                along.push_back(along.back() +
                                std::hypot(px(b.position) - px(a.position),
                                           py(b.position, b.depth) - py(a.position, a.depth)));
            }
            // Lines shorter than 60 page units get no value. This also drops an empty line before
            // its points are indexed below.
            if (along.back() < 60) continue;
            const std::string label = label_text(line.value);
            const double tw = text_width(cr, label);
            // A label for each stretch of about 400 points: in the middle of
            // the stretch, else a quarter of it either way.
            const int parts = std::max(1, static_cast<int>(std::lround(along.back() / 400)));
            for (int part = 0; part < parts; ++part) {
                // With two stretches the first has mid = 0.25 and quarter = 0.125, so the spots
                // tried are 0.25, 0.125 and 0.375 of the line.
                const double mid = (part + 0.5) / parts, quarter = 0.25 / parts;
                for (double f : {mid, mid - quarter, mid + quarter}) {
                    // The lengths never decrease, so a binary search finds the first vertex at or
                    // past the wanted length. The label is centred on that vertex, not between
                    // two.
                    const std::size_t i =
                        std::lower_bound(along.begin(), along.end(), along.back() * f) -
                        along.begin();
                    const SectionPoint& p = line.points[std::min(i, line.points.size() - 1)];
                    const double cx = px(p.position), cy = py(p.position, p.depth);
                    const Box b{cx - tw / 2 - 2, cy - 6, cx + tw / 2 + 2, cy + 6};
                    if (b.y0 < kTop || b.y1 > kBottom || b.x0 < kLeft || b.x1 > kRight) continue;
                    if (taken.overlaps(b) || !clear_of_other_lines(b, line.value)) continue;
                    taken.add(b);
                    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
                    cairo_rectangle(cr, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
                    cairo_fill(cr);
                    cairo_set_source_rgb(cr, 0, 0, 0);
                    text(cr, cx, cy, label, 0.5, 0.5);
                    check(cr);
                    // One label per stretch: the first spot that passes ends the search. If all
                    // three fail, the stretch stays without a value.
                    break;
                }
            }
        }
    }

    void ground_and_stations(cairo_t* cr) const {
        // The ground line and the stations on it. Straight in elevation, it
        // bends on the logarithmic axis: drawn in short steps to follow the
        // fill's edge.
        cairo_set_source_rgb(cr, 0.45, 0.25, 0.05);
        cairo_set_line_width(cr, 2.5);
        // Each panel has 64 steps, plus one closing point, and at least two stations are needed.
        // Three stations give 129 points; the last, i = 128, has s held at 1 so that s + 1 remains
        // a valid index.
        stroke_in_pieces(cr, 64 * (stations.size() - 1) + 1, [&](std::size_t i) {
            const std::size_t s = std::min(i / 64, stations.size() - 2);
            const double a = stations[s].position, b = stations[s + 1].position;
            // At a panel's ends the station's own position is taken, so that the line meets each
            // marker without rounding error.
            const double x = i % 64 == 0 ? stations[i / 64].position
                                         : a + (b - a) * static_cast<double>(i % 64) / 64;
            return std::pair{px(x), py(x, 0)};
        });
        for (std::size_t i = 0; i < stations.size(); ++i) {
            const Station& s = stations[i];
            const double sx = px(s.position), sy = py(s.position, 0);
            cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
            // A triangle with its tip on the ground line, pointing down at the station.
            cairo_move_to(cr, sx, sy);
            cairo_line_to(cr, sx - 5, sy - 9);
            cairo_line_to(cr, sx + 5, sy - 9);
            cairo_close_path(cr);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            font(cr, 9);
            // The given labels are used only when there is exactly one per station; otherwise the
            // positions themselves are printed, so labels cannot shift onto the wrong station.
            text(cr, sx, kTop - 14,
                 style.position_labels.size() == stations.size() ? style.position_labels[i]
                                                                 : label_text(s.position, 6),
                 0.5, 1);
            font(cr, 9, true);
            text(cr, sx, kTop - 30, cairo_text(s.name), 0, 0.5, -M_PI / 2);
        }
    }

    void frame_and_axes(cairo_t* cr) const {
        // Frame and axes.
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, kLeft, kTop, kRight - kLeft, kBottom - kTop);
        cairo_stroke(cr);
        font(cr, 10);
        const double step = nice_step(x1 - x0, 8);
        // Starts at the first multiple of the step not left of x0. The small tolerance keeps a
        // last tick at x1 that repeated addition has pushed slightly past it.
        for (double t = std::ceil(x0 / step) * step; t <= x1 + step * 1e-9; t += step) {
            cairo_move_to(cr, px(t), kBottom);
            cairo_line_to(cr, px(t), kBottom + 5);
            cairo_stroke(cr);
            text(cr, px(t), kBottom + 7, label_text(t, 6), 0.5, 0);
        }
        font(cr, 11);
        text(cr, (kLeft + kRight) / 2, kBottom + 24, position_axis_label(style), 0.5, 0);
        font(cr, 10);
        if (vert.linear()) {
            const double s = nice_step(vert.hi() - vert.lo(), 8);
            // Ticks fall on round elevations: an axis from 40 to 101.2 gets a step of 10 and ticks
            // from 40 to 100.
            for (double t = std::ceil(vert.lo() / s) * s; t <= vert.hi(); t += s) {
                const double y = vert.at(t);
                cairo_move_to(cr, kLeft, y);
                cairo_line_to(cr, kLeft - 5, y);
                cairo_stroke(cr);
                text(cr, kLeft - 7, y, label_text(t, 6), 1, 0.5);
            }
        } else {
            // Covers whole decades around the axis and leaves the excess to the range test. For t
            // from 1 to 60 the ticks are 1, 2, 5, 10, 20 and 50, and 100 is skipped.
            for (double d = std::floor(vert.hi()); d <= std::ceil(vert.lo()); ++d) {
                for (int m : {1, 2, 5}) {
                    const double t = std::pow(10.0, d) * m;
                    const double lt = std::log10(t);
                    if (lt < vert.hi() || lt > vert.lo()) continue;
                    // Vertical::at takes elevation - depth, so the depth below the highest ground
                    // is first turned back into that.
                    const double y = vert.at(vert.top_ground() - t);
                    cairo_move_to(cr, kLeft, y);
                    cairo_line_to(cr, kLeft - (m == 1 ? 6 : 3), y);
                    cairo_stroke(cr);
                    text(cr, kLeft - 8, y, label_text(t, 4), 1, 0.5);
                }
            }
        }
        font(cr, 11);
        bool flat = true;
        // Flat means that every elevation equals the first exactly; depth_axis_label takes this
        // into account.
        for (const Station& s : stations) flat = flat && s.elevation == stations[0].elevation;
        text(cr, 20, (kTop + kBottom) / 2, depth_axis_label(style, flat), 0.5, 0, -M_PI / 2);
        font(cr, 14, true);
        text(cr, kLeft, 16, cairo_text(style.title), 0, 0);
        if (!style.note.empty()) {
            font(cr, 10);
            text(cr, kLeft, 38, cairo_text(style.note), 0, 0);
        }
    }

    void legend(cairo_t* cr) const {
        // The colour legend with the levels in its range.
        const double bx = kRight + 30, bw = 18;
        // Runs opposite to the page's y: vmin sits at the bottom of the bar and vmax at its top.
        auto by = [&](double v) { return kBottom - (v - vmin) / (vmax - vmin) * (kBottom - kTop); };
        for (int j = 0; j < 200; ++j) {
            const double v0 = vmin + (vmax - vmin) * j / 200,
                         v1 = vmin + (vmax - vmin) * (j + 1) / 200;
            const Rgb c = colour_of((v0 + v1) / 2);
            cairo_set_source_rgb(cr, c.r, c.g, c.b);
            // Each strip is 2.2 high and reaches 0.5 further down over the one painted before it,
            // which hides hairline seams between them.
            cairo_rectangle(cr, bx, by(v1), bw, by(v0) - by(v1) + 0.5);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 0.8);
        cairo_rectangle(cr, bx, kTop, bw, kBottom - kTop);
        cairo_stroke(cr);
        font(cr, 8);
        // Starts far below the page, so that the first level in range always gets its value.
        double last = 1e9;
        for (int k = 1; k <= levels.count; ++k) {
            const double v = std::log10(static_cast<double>(levels.value[k]));
            if (v < vmin || v > vmax) continue;
            cairo_move_to(cr, bx, by(v));
            cairo_line_to(cr, bx + bw + 3, by(v));
            cairo_stroke(cr);
            // Every level in range gets a tick, but a value only if it stands at least 9 above the
            // last one printed. This relies on the levels rising with k, so that by(v) moves up
            // the page.
            if (last - by(v) >= 9) {
                text(cr, bx + bw + 5, by(v), label_text(levels.value[k]), 0, 0.5);
                last = by(v);
            }
        }
        font(cr, 10);
        text(cr, bx + bw / 2, kTop - 8, "ohm-m", 0.5, 1);
    }
};

}  // namespace

std::string draw_section(const std::vector<Station>& stations, const SectionGrid& grid,
                         const std::vector<SectionLine>& lines, const ContourLevels& levels,
                         const SectionStyle& style, ImageFormat format) {
    // The painter refers to the arguments and the callback to the painter; both stay alive because
    // render's result is returned from this same scope.
    const SectionPainter painter(stations, grid, lines, levels, style);
    return render(format, kWidth, kHeight,
                  [&](cairo_t* cr, double scale) { painter.paint(cr, scale); });
}

}  // namespace vc::draw

/*
 * Paints a picture through cairo into a string of SVG, PDF or PNG bytes, and gives painters
 * helpers for text, number labels and colours. It also keeps an index of occupied boxes that tells
 * whether a new box overlaps one of them. Boxes are filed under the grid cells they touch, or in a
 * separate list when they span too many. Rows of equal squares along a segment are stored as one
 * formula, with the run of squares that touches each cell. Cells only select candidates; the
 * answer comes from an exact comparison.
 */
#include "draw/canvas.hpp"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "core/text.hpp"

namespace vc::draw {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;

namespace {

// The stream callback for cairo: closure is the string passed when the surface was created or the
// PNG written, so that string must outlive the surface.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A cairo object keeps its first error and ignores later drawing, so one check after a series of
// calls is enough. Running out of memory stays a bad_alloc, which callers can tell from other
// failures.
void check(cairo_status_t status) {
    if (status == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(std::string("cairo: ") + cairo_status_to_string(status));
    }
}

}  // namespace

void check(cairo_t* cr) {
    check(cairo_status(cr));
}

void check(cairo_surface_t* surface) {
    check(cairo_surface_status(surface));
}

// False has two meanings: the box is unordered or NaN, and the cell numbers are unset, or it
// covers more than kMostCells cells. Callers repeat the order test to tell them apart.
bool BoxIndex::cells(const Box& b, std::int64_t& i0, std::int64_t& i1, std::int64_t& j0,
                     std::int64_t& j1) const {
    if (!(b.x0 <= b.x1 && b.y0 <= b.y1)) return false;  // NaN overlaps nothing
    auto cell = [&](double v) {
        // The clamp keeps the cast defined for huge or infinite values and the product of the two
        // spans, at most about 4e12, within 64 bits. Boxes beyond the limit share the edge cells,
        // which costs extra comparisons but loses no overlap.
        return static_cast<std::int64_t>(std::floor(std::clamp(v / cell_, -1e6, 1e6)));
    };
    i0 = cell(b.x0), i1 = cell(b.x1), j0 = cell(b.y0), j1 = cell(b.y1);
    return (i1 - i0 + 1) * (j1 - j0 + 1) <= kMostCells;
}

void BoxIndex::add(const Box& b) {
    std::int64_t i0, i1, j0, j1;
    if (!cells(b, i0, i1, j0, j1)) {
        // A box too large for the buckets goes to the list that each query scans; one without a
        // valid order is dropped, since it can overlap nothing.
        if (b.x0 <= b.x1 && b.y0 <= b.y1) large_.push_back(b);
        return;
    }
    // The box is copied into each cell it touches, so a query that overlaps it meets it in at
    // least one shared cell.
    for (std::int64_t i = i0; i <= i1; ++i) {
        for (std::int64_t j = j0; j <= j1; ++j) buckets_[key(i, j)].push_back(b);
    }
}

namespace {

// The k in [lo, hi] where a predicate that changes at most once along k
// holds: {first, last}, first > last when none does.
template <class P>
std::pair<int, int> where(int lo, int hi, P holds) {
    const bool at_lo = holds(lo), at_hi = holds(hi);
    if (at_lo == at_hi) return at_lo ? std::pair{lo, hi} : std::pair{hi, lo - 1};
    // The one change lies between a (as at lo) and z (as at hi).
    int a = lo, z = hi;
    // Bisection keeps holds(a) equal to at_lo and holds(z) equal to at_hi. For lo = 0, hi = 8 and
    // a predicate true from 5 on, it tries 4, 6 and 5, ends with a = 4 and z = 5, and returns {5,
    // 8}.
    while (z - a > 1) {
        const int mid = a + (z - a) / 2;
        (holds(mid) == at_lo ? a : z) = mid;
    }
    return at_lo ? std::pair{lo, a} : std::pair{z, hi};
}

}  // namespace

// The centres run evenly from (ax, ay) at k = 0 to (bx, by) at k = steps, so there are steps + 1
// squares. From ax = 0 to bx = 10 in 4 steps, square 1 is centred at x = 2.5.
Box BoxIndex::Steps::square(int k) const {
    const double cx = ax + (bx - ax) * k / steps, cy = ay + (by - ay) * k / steps;
    return {cx - half, cy - half, cx + half, cy + half};
}

bool BoxIndex::Steps::overlaps(const Box& b, int from, int to) const {
    // Each side of the k-th square is a rounded monotone function of k, so
    // each of the four conditions of Box::overlaps holds on one run of k;
    // the squares at the ends bound all the others.
    const Box s = square(from), z = square(to);
    if (!(b.x0 < std::max(s.x1, z.x1) && std::min(s.x0, z.x0) < b.x1 &&
          b.y0 < std::max(s.y1, z.y1) && std::min(s.y0, z.y0) < b.y1)) {
        return false;
    }
    // Cuts [from, to] down to the squares that also meet one more condition. An empty run leaves
    // from > to, which ends the && chain; if a k survives all four, that one square overlaps b.
    const auto narrow = [&](auto holds) {
        const auto run = where(from, to, [&](int k) { return holds(square(k)); });
        from = std::max(from, run.first), to = std::min(to, run.second);
        return from <= to;
    };
    return narrow([&](const Box& q) { return b.x0 < q.x1; }) &&
           narrow([&](const Box& q) { return q.x0 < b.x1; }) &&
           narrow([&](const Box& q) { return b.y0 < q.y1; }) &&
           narrow([&](const Box& q) { return q.y0 < b.y1; });
}

void BoxIndex::add_steps(double ax, double ay, double bx, double by, int steps, double half) {
    const Steps seg{ax, ay, bx, by, half, steps};
    // The squares one by one where they have no number or no bucket of
    // their own, or are few against the cells they would span.
    const auto one_by_one = [&] {
        for (int k = 0; k <= steps; ++k) add(seg.square(k));
    };
    // The bisection needs finite, monotone sides, hence the tests on the differences too, which
    // can overflow even when both ends are finite.
    if (!(steps >= 1 && std::isfinite(ax) && std::isfinite(ay) && std::isfinite(bx - ax) &&
          std::isfinite(by - ay) && half >= 0 && half <= cell_)) {
        return one_by_one();
    }
    // For each cell the run of k whose squares add would enter there, found
    // column by column, then row by row within the column's run.
    const auto cell = [&](double v) {
        return static_cast<std::int64_t>(std::floor(std::clamp(v / cell_, -1e6, 1e6)));
    };
    // A square enters at most nine cells.
    const std::int64_t most = 9 * (std::int64_t{steps} + 1);
    const Box first = seg.square(0), end = seg.square(steps);
    const std::int64_t i0 = std::min(cell(first.x0), cell(end.x0));
    const std::int64_t i1 = std::max(cell(first.x1), cell(end.x1));
    // With steps = 1, most is 18: a segment crossing 19 or more columns is cheaper to enter as its
    // two squares.
    if (i1 - i0 >= most) return one_by_one();
    std::vector<std::pair<std::uint64_t, Run>> runs;
    const auto id = static_cast<std::uint32_t>(segments_.size());
    for (std::int64_t i = i0; i <= i1; ++i) {
        // Square k touches column i when its right side lies in column i or beyond and its left
        // side in column i or before. Each condition holds on one run of k, so their intersection
        // is one run too.
        const auto [a0, a1] = where(0, steps, [&](int k) { return cell(seg.square(k).x1) >= i; });
        const auto [b0, b1] = where(0, steps, [&](int k) { return cell(seg.square(k).x0) <= i; });
        const int from = std::max(a0, b0), to = std::min(a1, b1);
        // Squares set far apart can jump over a column entirely.
        if (from > to) continue;
        const Box s = seg.square(from), z = seg.square(to);
        const std::int64_t j0 = std::min(cell(s.y0), cell(z.y0));
        const std::int64_t j1 = std::max(cell(s.y1), cell(z.y1));
        if (j1 - j0 >= most) return one_by_one();
        for (std::int64_t j = j0; j <= j1; ++j) {
            const auto [c0, c1] =
                where(from, to, [&](int k) { return cell(seg.square(k).y1) >= j; });
            const auto [d0, d1] =
                where(from, to, [&](int k) { return cell(seg.square(k).y0) <= j; });
            const int lo = std::max(c0, d0), hi = std::min(c1, d1);
            if (lo <= hi) runs.push_back({key(i, j), {id, lo, hi}});
        }
        if (static_cast<std::int64_t>(runs.size()) > most) return one_by_one();
    }
    // The index is unchanged up to here, so each earlier return through one_by_one starts clean
    // and enters no square twice. The position taken as id is the one this push fills.
    segments_.push_back(seg);
    for (const auto& [k, run] : runs) segment_buckets_[k].push_back(run);
}

bool BoxIndex::overlaps(const Box& b) const {
    // The latest boxes first: a label is most often stopped by a neighbour
    // placed just before it.
    const auto hit = [&](const std::vector<Box>& boxes) {
        return std::any_of(boxes.rbegin(), boxes.rend(),
                           [&](const Box& t) { return t.overlaps(b); });
    };
    if (hit(large_)) return true;
    std::int64_t i0, i1, j0, j1;
    if (!cells(b, i0, i1, j0, j1)) {
        // No number, or a box too large for the buckets: against every box.
        if (!(b.x0 <= b.x1 && b.y0 <= b.y1)) return false;
        // A box filed in several cells may be compared more than once here, which cannot change a
        // yes or no answer.
        return std::any_of(buckets_.begin(), buckets_.end(),
                           [&](const auto& bucket) { return hit(bucket.second); }) ||
               std::any_of(segments_.begin(), segments_.end(),
                           [&](const Steps& s) { return s.overlaps(b, 0, s.steps); });
    }
    for (std::int64_t i = i0; i <= i1; ++i) {
        for (std::int64_t j = j0; j <= j1; ++j) {
            const auto it = buckets_.find(key(i, j));
            if (it != buckets_.end() && hit(it->second)) return true;
            const auto segs = segment_buckets_.find(key(i, j));
            if (segs != segment_buckets_.end() &&
                std::any_of(segs->second.rbegin(), segs->second.rend(), [&](const Run& r) {
                    // Only the run filed under this cell is tested; other squares of the segment
                    // that could overlap b are filed under the other cells b touches.
                    return segments_[r.segment].overlaps(b, r.from, r.to);
                })) {
                return true;
            }
        }
    }
    return false;
}

std::string render(ImageFormat format, double width, double height,
                   const std::function<void(cairo_t*, double)>& paint) {
    // Declared before the surface's owner, so it is still there for anything cairo writes while an
    // error unwinds.
    std::string bytes;
    // PNG gets two pixels per unit, so a width of 400.3 becomes 801 pixels. The context is scaled
    // to match, and paint uses the same coordinates in all formats.
    const double scale = format == ImageFormat::png ? 2.0 : 1.0;
    cairo_surface_t* surface = nullptr;
    switch (format) {
        case ImageFormat::svg:
            surface = cairo_svg_surface_create_for_stream(append, &bytes, width, height);
            break;
        case ImageFormat::pdf:
            surface = cairo_pdf_surface_create_for_stream(append, &bytes, width, height);
            break;
        case ImageFormat::png:
            surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                                 static_cast<int>(std::ceil(width * scale)),
                                                 static_cast<int>(std::ceil(height * scale)));
            break;
    }
    // Owned before the check, because cairo returns an error object rather than null and that too
    // must be released.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> s(surface,
                                                                         cairo_surface_destroy);
    check(cairo_surface_status(surface));
    {
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface), cairo_destroy);
        cairo_scale(cr.get(), scale, scale);
        cairo_set_source_rgb(cr.get(), 1, 1, 1);
        cairo_paint(cr.get());
        paint(cr.get(), scale);
        check(cairo_status(cr.get()));
    }
    if (format == ImageFormat::png) {
        cairo_surface_flush(surface);
        check(cairo_surface_write_to_png_stream(surface, append, &bytes));
    } else {
        // Finishing writes the remainder of the document through append; bytes is incomplete
        // before it, and the check below catches errors it met.
        cairo_surface_finish(surface);
    }
    check(cairo_surface_status(surface));
    return bytes;
}

// Sets the state of cr that text_width and text measure with, so it must be called before them.
void font(cairo_t* cr, double size, bool bold) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

double text_width(cairo_t* cr, const std::string& s) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    // The advance, unlike the inked width, counts leading and trailing spaces.
    return e.x_advance;
}

// ax and ay say which fraction of the text's width and height lies at (x, y): 0 puts its left or
// top edge there, 0.5 its middle. The text turns about that point, and the width returned is the
// unrotated one.
double text(cairo_t* cr, double x, double y, const std::string& s, double ax, double ay,
            double angle) {
    cairo_font_extents_t f;
    cairo_font_extents(cr, &f);
    const double w = text_width(cr, s);
    // The height comes from the font, not the letters, so labels with and without descenders share
    // a baseline.
    const double h = f.ascent + f.descent;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, -ax * w, -ay * h + f.ascent);
    cairo_show_text(cr, s.c_str());
    cairo_restore(cr);
    return w;
}

std::string label_text(long double v, int significant) {
    if (v == 0) return "0";
    const long double mag = std::fabs(v);
    char buf[64];
    std::to_chars_result r;
    if (mag >= 1e-3L && mag < 1e9L) {
        const int digits = static_cast<int>(std::floor(std::log10(mag))) + 1;
        // Integer digits are kept even beyond significant: with 3, 1234.5 has 4 digits, takes no
        // decimals and gives "1235". For 0.05, digits is -1, which asks for 4 decimals, and
        // "0.0500" is trimmed to "0.05".
        const int decimals = std::max(0, significant - digits);
        const long double unit = std::pow(10.0L, decimals);
        // Rounded here so that halves go away from zero; to_chars alone would turn 2.5 without
        // decimals into "2".
        const long double rounded = std::round(v * unit) / unit;
        r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(rounded),
                          std::chars_format::fixed, decimals);
        std::string s(buf, r.ptr);
        // Without a point the zeros belong to the integer, and stripping them would turn 100 into
        // 1.
        if (s.find('.') != std::string::npos) {
            while (s.back() == '0') s.pop_back();
            if (s.back() == '.') s.pop_back();
        }
        return s == "-0" ? "0" : s;
    }
    // Very small and very large values may take an exponent: 1234567890 with 3 digits becomes
    // "1.23e+09".
    r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::general,
                      significant);
    return std::string(buf, r.ptr);
}

// Invalid UTF-8 would put the cairo context into an error state. Each offending byte becomes one
// '?', so the length in bytes is unchanged.
std::string cairo_text(std::string_view b) {
    std::string out;
    for (std::size_t i = 0; i < b.size();) {
        // A NUL would end the text for cairo.
        const std::size_t n = b[i] == '\0' ? 0 : utf8_sequence_length(b, i);
        if (n > 0) {
            out.append(b.substr(i, n));
            i += n;
        } else {
            out += '?';
            ++i;
        }
    }
    return out;
}

Rgb viridis(double t) {
    // Ten equally spaced samples of the map, interpolated linearly.
    static constexpr std::array<unsigned, 10> samples = {0x440154, 0x482878, 0x3e4a89, 0x31688e,
                                                         0x26828e, 0x1f9e89, 0x35b779, 0x6dcd59,
                                                         0xb4de2c, 0xfde725};
    // Anything not finite, including positive infinity, takes the lowest colour.
    t = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0) * (samples.size() - 1);
    // The limit matters at t = 1, scaled to 9: i stays 8 and f becomes 1, giving the last sample
    // without reading past it.
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(t), samples.size() - 2);
    const double f = t - i;
    auto channel = [&](int shift) {
        const double a = (samples[i] >> shift) & 0xff, b = (samples[i + 1] >> shift) & 0xff;
        return (a + (b - a) * f) / 255.0;
    };
    return {channel(16), channel(8), channel(0)};
}

}  // namespace vc::draw

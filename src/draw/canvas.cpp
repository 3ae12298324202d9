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

namespace vc {

namespace draw {

namespace {

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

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

bool BoxIndex::cells(const Box& b, std::int64_t& i0, std::int64_t& i1, std::int64_t& j0,
                     std::int64_t& j1) const {
    if (!(b.x0 <= b.x1 && b.y0 <= b.y1)) return false;  // NaN overlaps nothing
    auto cell = [&](double v) {
        return static_cast<std::int64_t>(std::floor(std::clamp(v / cell_, -1e6, 1e6)));
    };
    i0 = cell(b.x0), i1 = cell(b.x1), j0 = cell(b.y0), j1 = cell(b.y1);
    return (i1 - i0 + 1) * (j1 - j0 + 1) <= kMostCells;
}

void BoxIndex::add(const Box& b) {
    std::int64_t i0, i1, j0, j1;
    if (!cells(b, i0, i1, j0, j1)) {
        if (b.x0 <= b.x1 && b.y0 <= b.y1) large_.push_back(b);
        return;
    }
    for (std::int64_t i = i0; i <= i1; ++i) {
        for (std::int64_t j = j0; j <= j1; ++j) buckets_[key(i, j)].push_back(b);
    }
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
        return std::any_of(buckets_.begin(), buckets_.end(),
                           [&](const auto& bucket) { return hit(bucket.second); });
    }
    for (std::int64_t i = i0; i <= i1; ++i) {
        for (std::int64_t j = j0; j <= j1; ++j) {
            const auto it = buckets_.find(key(i, j));
            if (it != buckets_.end() && hit(it->second)) return true;
        }
    }
    return false;
}

std::string render(ImageFormat format, double width, double height,
                   const std::function<void(cairo_t*, double)>& paint) {
    std::string bytes;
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
        cairo_surface_finish(surface);
    }
    check(cairo_surface_status(surface));
    return bytes;
}

void font(cairo_t* cr, double size, bool bold) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

double text_width(cairo_t* cr, const std::string& s) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    return e.x_advance;
}

double text(cairo_t* cr, double x, double y, const std::string& s, double ax, double ay,
            double angle) {
    cairo_font_extents_t f;
    cairo_font_extents(cr, &f);
    const double w = text_width(cr, s);
    const double h = f.ascent + f.descent;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, -ax * w, -ay * h + f.ascent);
    cairo_show_text(cr, s.c_str());
    cairo_restore(cr);
    return w;
}

std::string number_text(long double v, int significant) {
    if (v == 0) return "0";
    const long double mag = std::fabs(v);
    char buf[64];
    std::to_chars_result r;
    if (mag >= 1e-3L && mag < 1e9L) {
        const int digits = static_cast<int>(std::floor(std::log10(mag))) + 1;
        const int decimals = std::max(0, significant - digits);
        const long double unit = std::pow(10.0L, decimals);
        const long double rounded = std::round(v * unit) / unit;
        r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(rounded),
                          std::chars_format::fixed, decimals);
        std::string s(buf, r.ptr);
        if (s.find('.') != std::string::npos) {
            while (s.back() == '0') s.pop_back();
            if (s.back() == '.') s.pop_back();
        }
        return s == "-0" ? "0" : s;
    }
    r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::general,
                      significant);
    return std::string(buf, r.ptr);
}

std::string utf8_text(std::string_view b) {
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
    t = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0) * (samples.size() - 1);
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(t), samples.size() - 2);
    const double f = t - i;
    auto channel = [&](int shift) {
        const double a = (samples[i] >> shift) & 0xff, b = (samples[i + 1] >> shift) & 0xff;
        return (a + (b - a) * f) / 255.0;
    };
    return {channel(16), channel(8), channel(0)};
}

}  // namespace draw
}  // namespace vc

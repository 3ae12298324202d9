// What both pictures draw with: the surface for each format, text, numbers
// and the colour map. Internal to draw/.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>
#include <string_view>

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
std::string number_text(long double v, int significant = 4);

// Bytes that are not UTF-8 replaced by "?", so that cairo takes any name.
std::string utf8_text(std::string_view bytes);

// What draw_sounding paints, on 700 x 800 points from the origin.
std::function<void(cairo_t*, double scale)> sounding_painter(const Sounding& s,
                                                             const ContourLevels& levels);

struct Rgb {
    double r, g, b;
};
// Viridis at t in [0, 1] (clamped).
Rgb viridis(double t);

}  // namespace vc::draw

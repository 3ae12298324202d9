// Numbers as text and back: the one writer of a shortest decimal, the
// model file's nine-digit writer, and the one parser of a whole field.
#pragma once

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace vc::core {

// The shortest decimal that reads back to v (a float's own, or a double's).
template <class Number>
std::string shortest_text(Number v) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, ec == std::errc() ? end : buf);
}

// The shortest decimal of v as a float where the float is v exactly, else as
// a double: a value computed from stored floats keeps its short text.
inline std::string narrowest_text(long double v) {
    const double d = static_cast<double>(v);
    const float f = static_cast<float>(d);
    return static_cast<double>(f) == d ? shortest_text(f) : shortest_text(d);
}

// A number of a model file: nine significant digits, enough for a float.
inline std::string model_number_text(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 9);
    return std::string(buf, r.ptr);
}

// The whole field as a finite number, or false (a sign '+', a blank, a
// trailing character, inf, nan and a value out of range are refused).
template <class Number>
bool parse_number(std::string_view field, Number& out) {
    const char* end = field.data() + field.size();
    const auto [ptr, ec] = std::from_chars(field.data(), end, out);
    if (ec != std::errc() || ptr != end) return false;
    if constexpr (std::is_floating_point_v<Number>) return std::isfinite(out);
    return true;
}

}  // namespace vc::core

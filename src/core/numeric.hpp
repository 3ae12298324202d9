// Numbers: stored in single precision, computed in extended precision.
//
// Notation: every value the program keeps is a float; every operation on such
// values widens its operands to long double (64-bit significand on x86-64),
// computes there, and rounds to float only where the result is stored.
// Nothing is ever computed in float.
//
// The logarithm and the power of ten are first tried in double, which is many
// times faster; a double result is used only where it provably rounds to the
// float that the extended routine gives, and the extended routine runs
// wherever it does not (see numeric.cpp).
#pragma once

#include <cmath>
#include <optional>

#include "core/error.hpp"

namespace vc::core {

// Rounds an extended result to single precision for storing; a finite result
// beyond the single-precision range raises 6 (overflow).
inline float store_single(long double value) {
    const float f = static_cast<float>(value);
    if (!std::isfinite(f)) raise(err::overflow);
    return f;
}

// a / b in extended precision: a non-zero a over zero raises 11 (division by
// zero), zero over zero raises 6 (overflow).
inline long double quotient(long double a, long double b) {
    if (b == 0.0L) raise(a == 0.0L ? err::overflow : err::division_by_zero);
    return a / b;
}

// 10 raised to the power e, in extended precision.
long double power_of_ten(long double e);

// 10 ^ e rounded to single precision for storing: store_single(power_of_ten(e)),
// the same float and the same 6 (overflow) beyond the single range.
float single_power_of_ten(long double e);

// Base-10 logarithm, rounded to single precision: ln x / ln 10 with both
// logarithms in extended precision. Zero or a negative x raises 5 (illegal
// function call) in ATOSUB.
float log10_of(float x);

// A value's logarithm, taken once and used wherever the value comes back.
struct KnownLog {
    float value = 0.0f;
    bool known = false;
};

// log10_of(x), or the logarithm already known for x, which is then kept.
inline float log10_of(float x, KnownLog& log) {
    if (!log.known) log = {log10_of(x), true};
    return log.value;
}

// 10 ^ ((log10_of(a) + log10_of(b)) / 2), rounded to single precision (ATOSUB).
float geometric_mean(float a, float b);
// The same, using the logarithms of a and b where they are already known; the
// ones that are not are taken inside geometric_mean, a's first, and kept.
float geometric_mean(float a, float b, KnownLog& log_a, KnownLog& log_b);

// The extended routines the fast ones must agree with, and the fast ones
// alone (nothing where they give way to the extended one), for checking.
namespace reference {
float log10_of(float x);                   // x positive
float single_power_of_ten(long double e);  // infinity where 6 is raised
}  // namespace reference
namespace fast {
std::optional<float> log10_of(float x);                   // x positive and finite
std::optional<float> single_power_of_ten(long double e);  // infinity where 6 is raised
}  // namespace fast

}  // namespace vc::core

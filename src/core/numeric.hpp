// Numbers: stored in single precision, computed in extended precision.
//
// Notation: every value the program keeps is a float; every operation on such
// values widens its operands to long double (64-bit significand on x86-64),
// computes there, and rounds to float only where the result is stored.
// Nothing is ever computed in float.
#pragma once

namespace vc {

// Rounds an extended result to single precision for storing; a finite result
// beyond the single-precision range raises 6 (overflow).
float store_single(long double value);

// a / b in extended precision: a non-zero a over zero raises 11 (division by
// zero), zero over zero raises 6 (overflow).
long double quotient(long double a, long double b);

// 10 raised to the power e, in extended precision.
long double power_of_ten(long double e);

// Base-10 logarithm, rounded to single precision: ln x / ln 10 with both
// logarithms in extended precision. Zero or a negative x raises 5 (illegal
// function call) in ATOSUB.
float log10_of(float x);

// 10 ^ ((log10_of(a) + log10_of(b)) / 2), rounded to single precision (ATOSUB).
float geometric_mean(float a, float b);

}  // namespace vc

// Whether long double arithmetic keeps its 64-bit significand here. Under
// valgrind it does not (x87 arithmetic is emulated in double precision), so
// the cases that need the extended precision are left out there.
#pragma once

namespace vc::testing {

inline bool extended_arithmetic() {
    volatile long double one = 1;
    return one + 0x1p-63L != one;
}

}  // namespace vc::testing

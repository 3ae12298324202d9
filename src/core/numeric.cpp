#include "core/numeric.hpp"

#include <cmath>

#include "core/error.hpp"

namespace vc {

float store_single(long double value) {
    float f = static_cast<float>(value);
    if (!std::isfinite(f)) raise(err::overflow);
    return f;
}

long double quotient(long double a, long double b) {
    if (b == 0.0L) raise(a == 0.0L ? err::overflow : err::division_by_zero);
    return a / b;
}

long double power_of_ten(long double e) {
    return powl(10.0L, e);
}

float log10_of(float x) {
    ModuleScope scope(Module::ATOSUB, "log10_of");
    if (!(x > 0.0f)) raise(err::illegal_function_call);
    const float ten = 10.0f;
    return store_single(logl(static_cast<long double>(x)) / logl(static_cast<long double>(ten)));
}

float geometric_mean(float a, float b) {
    ModuleScope scope(Module::ATOSUB, "geometric_mean");
    const float la = log10_of(a);
    const float lb = log10_of(b);
    const long double s = (static_cast<long double>(la) + static_cast<long double>(lb)) / 2.0L;
    return store_single(power_of_ten(s));
}

}  // namespace vc

#include "core/numeric.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/error.hpp"

namespace vc::core {

// Fast and exact
// --------------
// A double result y of the logarithm or exp2 lies within a few units in the
// last place of double (ulps) of the true value: glibc lists at most 1 ulp
// for log and exp2 on x86-64, and the logarithm to base 10 taken from log
// adds two roundings. The extended routines lie within a few ulps
// of long double, 2^-11 of a double ulp. The float nearest to y is therefore
// the float the extended result rounds to, unless a single-precision rounding
// boundary (the midpoint between two neighbouring floats) lies within those
// few ulps of y. A float keeps the top 24 of the 53 significand bits of a
// double, so y's distance from the nearest boundary, in double ulps, is the
// distance of its 29 dropped bits from 2^28. Where it is at most kMargin ulps
// the extended routine is used instead: 2^12 ulps, over a thousand times the
// error budget, and taken on about 1 call in 65000.
//
// This holds where the float result is normal (at least 2^-126 in magnitude);
// below that the rounding boundaries of the subnormal floats are not the ones
// counted here, and the extended routine is used. The largest boundary is the
// overflow to infinity (halfway between the largest float and 2^128), counted
// like every other.
namespace {

constexpr std::uint64_t kDroppedHalf = std::uint64_t{1} << 28;
constexpr std::uint64_t kDroppedMask = (std::uint64_t{1} << 29) - 1;
constexpr std::uint64_t kMargin = std::uint64_t{1} << 12;

// y, normal in single precision, lies more than kMargin double ulps away from
// every single-precision rounding boundary.
bool safely_rounded(double y) {
    const std::uint64_t dropped = std::bit_cast<std::uint64_t>(y) & kDroppedMask;
    return dropped + kMargin - kDroppedHalf > 2 * kMargin;
}

constexpr long double kLog2Of10 = 3.321928094887362347870319429489390175865L;
constexpr double kLn2 = 0.6931471805599453094172321214581765680755;
constexpr double kLog10OfE = 0.4342944819032518276511289189166050822944;  // 1 / ln 10

}  // namespace

namespace fast {

// x converts to double exactly; the result lies between about -44.9 and 38.6
// and is 0 only for x = 1, where the extended routine gives 0 as well. It is
// ln x (within 1 ulp) times 1 / ln 10 rounded to double (half an ulp), rounded
// once more: within 2 ulps, as glibc's log10 is, at a third of its cost.
std::optional<float> log10_of(float x) {
    const double y = std::log(static_cast<double>(x)) * kLog10OfE;
    if (y == 0.0) return 0.0f;
    if (!safely_rounded(y)) return std::nullopt;
    return static_cast<float>(y);
}

// 10^e = 2^t with t = e log2 10 in extended precision (error below |t| 2^-63,
// a relative error of the result below 2^-56 for |t| < 128, a tenth of a
// double ulp). t splits exactly into the double th and the small tl; 2^t is
// 2^th (1 + tl ln 2) to within 2^-93, and the one rounding of the sum adds
// half an ulp to the error of exp2.
std::optional<float> single_power_of_ten(long double e) {
    const long double t = e * kLog2Of10;
    if (!(std::fabs(t) < 128.0L)) return std::nullopt;  // far outside, or not a number
    const double th = static_cast<double>(t);
    const double tl = static_cast<double>(t - th);
    const double p = std::exp2(th);
    const double y = p + p * (tl * kLn2);
    if (!(y >= 0x1p-126) || !safely_rounded(y)) return std::nullopt;
    return static_cast<float>(y);
}

}  // namespace fast

namespace {

// ln x / ln 10, the logarithm of 10 taken anew from the single constant 10.
long double extended_log10(float x) {
    const float ten = 10.0f;
    return logl(static_cast<long double>(x)) / logl(static_cast<long double>(ten));
}

}  // namespace

namespace reference {

float log10_of(float x) {
    return static_cast<float>(extended_log10(x));
}

float single_power_of_ten(long double e) {
    return static_cast<float>(power_of_ten(e));
}

}  // namespace reference

long double power_of_ten(long double e) {
    return powl(10.0L, e);
}

float single_power_of_ten(long double e) {
    if (const std::optional<float> f = fast::single_power_of_ten(e)) {
        if (std::isinf(*f)) raise(err::overflow);
        return *f;
    }
    return store_single(power_of_ten(e));
}

float log10_of(float x) {
    if (x > 0.0f && x <= 0x1.fffffep127f) {
        if (const std::optional<float> f = fast::log10_of(x)) return *f;
    }
    ModuleScope scope(Module::ATOSUB, "log10_of");
    if (!(x > 0.0f)) raise(err::illegal_function_call);
    return store_single(extended_log10(x));
}

float geometric_mean(float a, float b, KnownLog& log_a, KnownLog& log_b) {
    ModuleScope scope(Module::ATOSUB, "geometric_mean");
    const float la = log10_of(a, log_a);
    const float lb = log10_of(b, log_b);
    const long double s = (static_cast<long double>(la) + static_cast<long double>(lb)) / 2.0L;
    return single_power_of_ten(s);
}

float geometric_mean(float a, float b) {
    KnownLog log_a, log_b;
    return geometric_mean(a, b, log_a, log_b);
}

}  // namespace vc::core

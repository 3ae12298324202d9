// A sample of the comparison that bench/prove_numeric runs in full: the fast
// logarithm and power of ten give the float of the extended routines.
#include <gtest/gtest.h>

#include "numeric_check.hpp"

namespace vc {

using namespace vc::core;
namespace {

TEST(FastNumeric, LogarithmOfEveryFewThousandthPositiveFloat) {
    // An odd stride visits every exponent and many significand patterns.
    const check::Counts c = check::log10_over(check::kFirstPositive, check::kPastLargest, 4099);
    EXPECT_EQ(c.mismatches, 0u) << "first at " << static_cast<double>(c.first_mismatch);
    EXPECT_GT(c.arguments, 500'000u);
    EXPECT_LT(c.fallbacks, c.arguments / 1000);
}

TEST(FastNumeric, PowerOfTenOnEachKindOfExponent) {
    for (check::Family f : check::kFamilies) {
        const check::Counts c = check::powers(f, 12345 + static_cast<int>(f), 50'000);
        EXPECT_EQ(c.mismatches, 0u)
            << check::family_name(f) << ", first at " << static_cast<double>(c.first_mismatch);
        if (f == check::Family::NearBoundary) {
            EXPECT_GT(c.fallbacks - c.outside, 0u) << "the margin is never tried";
        }
    }
}

TEST(FastNumeric, ExactCasesTheFastPathMustNotChange) {
    // log10 of powers of ten and of 1 are exact in both; these are the levels'
    // and the unit's logarithms.
    EXPECT_EQ(log10_of(1.0f), 0.0f);
    EXPECT_EQ(log10_of(10.0f), 1.0f);
    EXPECT_EQ(log10_of(1000.0f), 3.0f);
    EXPECT_EQ(single_power_of_ten(0.0L), 1.0f);
    EXPECT_EQ(single_power_of_ten(3.0L), 1000.0f);
    EXPECT_EQ(single_power_of_ten(-46.0L), reference::single_power_of_ten(-46.0L));
}

}  // namespace
}  // namespace vc

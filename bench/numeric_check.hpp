// The comparison of the fast logarithm and power of ten against the extended
// routines, over the arguments the program gives them. Shared by the proof
// tool (prove_numeric) and the test suite, which runs a small sample.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>

#include "core/numeric.hpp"

namespace vc::check {

struct Counts {
    std::uint64_t arguments = 0;
    std::uint64_t mismatches = 0;
    std::uint64_t fallbacks = 0;  // arguments left to the extended routine
    std::uint64_t outside = 0;    // of those, results beyond the normal floats
    long double first_mismatch = 0;

    Counts& operator+=(const Counts& o) {
        if (mismatches == 0 && o.mismatches != 0) first_mismatch = o.first_mismatch;
        arguments += o.arguments;
        mismatches += o.mismatches;
        fallbacks += o.fallbacks;
        outside += o.outside;
        return *this;
    }
};

inline bool same_float(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// log10_of on the positive floats whose bit patterns are first, first +
// stride, ... below last.
inline Counts log10_over(std::uint32_t first, std::uint32_t last, std::uint32_t stride = 1) {
    Counts c;
    for (std::uint64_t bits = first; bits < last; bits += stride) {
        const float x = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        ++c.arguments;
        const std::optional<float> f = core::fast::log10_of(x);
        if (!f) {
            ++c.fallbacks;
        } else if (!same_float(*f, core::reference::log10_of(x))) {
            if (c.mismatches++ == 0) c.first_mismatch = x;
        }
    }
    return c;
}

inline constexpr std::uint32_t kFirstPositive = 0x00000001;  // the smallest subnormal
inline constexpr std::uint32_t kPastLargest = 0x7f800000;    // infinity

// The exponents of ten the program computes, each built as the program builds
// it from single-precision logarithms:
enum class Family {
    GeometricMean,  // (l(a) + l(b)) / 2
    FirstDepth,     // l(X1) - (l(X2) - l(X1)) * 0.5
    LastDepth,      // (l(Xn-1) - l(Xn-2)) * 0.5 + l(Xn-1)
    PickDepth,      // (l(L) - l(R(i))) / slope + l(D(i)), slope stored as a float
    Uniform,        // any extended value from -46 to 40
    NearBoundary,   // powers within 2^14 double ulps of a float rounding boundary
};
inline constexpr Family kFamilies[] = {Family::GeometricMean, Family::FirstDepth,
                                       Family::LastDepth,     Family::PickDepth,
                                       Family::Uniform,       Family::NearBoundary};

inline const char* family_name(Family f) {
    switch (f) {
        case Family::GeometricMean:
            return "geometric means";
        case Family::FirstDepth:
            return "first depths";
        case Family::LastDepth:
            return "last depths";
        case Family::PickDepth:
            return "pick depths";
        case Family::Uniform:
            return "any exponent in [-46, 40]";
        case Family::NearBoundary:
            return "near a rounding boundary";
    }
    return "";
}

class Arguments {
  public:
    explicit Arguments(std::uint64_t seed) : rng_(seed) {}

    // A model value: half of them log-uniform over the values of real
    // soundings (0.01 to 100000), half any positive float.
    float value() {
        if (rng_() & 1) {
            return static_cast<float>(std::pow(10.0, -2.0 + 7.0 * unit()));
        }
        return std::bit_cast<float>(
            static_cast<std::uint32_t>(kFirstPositive + rng_() % (kPastLargest - kFirstPositive)));
    }
    long double log() { return core::log10_of(value()); }

    long double exponent(Family f) {
        switch (f) {
            case Family::GeometricMean:
                return (log() + log()) / 2.0L;
            case Family::FirstDepth: {
                const long double a = log(), b = log();
                return a - (b - a) * 0.5L;
            }
            case Family::LastDepth: {
                const long double a = log(), b = log();
                return (a - b) * 0.5L + a;
            }
            case Family::PickDepth:
                return pick_exponent();
            case Family::Uniform:
                return -46.0L + 86.0L * static_cast<long double>(rng_()) * 0x1p-64L;
            case Family::NearBoundary:
                return near_boundary_exponent();
        }
        return 0;
    }

  private:
    // The margin matters only here: a power halfway between two neighbouring
    // normal floats, moved by up to 2^14 double ulps either way, in steps of
    // 1/1024 ulp.
    long double near_boundary_exponent() {
        const float f = std::bit_cast<float>(
            static_cast<std::uint32_t>(0x00800000 + rng_() % (0x7f7fffff - 0x00800000)));
        const long double half =
            (static_cast<long double>(f) + static_cast<long double>(std::nextafter(f, 2 * f))) / 2;
        const auto shift = static_cast<std::int64_t>(rng_() % (std::uint64_t{2} << 24)) - (1 << 24);
        const long double v =
            half + static_cast<long double>(shift) * std::ldexp(1.0L, std::ilogb(half) - 52 - 10);
        return log10l(v);
    }

    double unit() { return static_cast<double>(rng_() >> 11) * 0x1p-53; }

    // A segment from (d0, r0) to (d1, r1) in logarithms and one of the 24
    // levels; in half the cases the level lies within the segment's range, as
    // the walk picks it.
    long double pick_exponent() {
        static constexpr float levels[24] = {1,   1.5f, 2,    3,    4.5f, 7,    10,   15,
                                             20,  30,   45,   70,   100,  150,  200,  300,
                                             450, 700,  1000, 1500, 2000, 3000, 4500, 7000};
        for (;;) {
            const long double ll = core::log10_of(levels[rng_() % 24]);
            const long double d0 = log(), d1 = log();
            long double r0 = log(), r1 = log();
            if (rng_() & 1) {
                // r0 < ll <= r1 or r1 <= ll < r0
                const long double below = ll - (r0 < 0 ? -r0 : r0) * unit() - 1e-6L;
                const long double above = ll + (r1 < 0 ? -r1 : r1) * unit();
                if (rng_() & 1) {
                    r0 = below, r1 = above;
                } else {
                    r0 = above, r1 = below;
                }
                r0 = static_cast<float>(r0), r1 = static_cast<float>(r1);
            }
            if (d1 == d0) continue;
            const float slope = static_cast<float>((r1 - r0) / (d1 - d0));
            if (slope == 0.0f || !std::isfinite(slope)) continue;
            return (ll - r0) / slope + d0;
        }
    }

    std::mt19937_64 rng_;
};

// The power of ten on count exponents of the family, from the seed.
inline Counts powers(Family family, std::uint64_t seed, std::uint64_t count) {
    Arguments args(seed);
    Counts c;
    for (std::uint64_t n = 0; n < count; ++n) {
        const long double e = args.exponent(family);
        ++c.arguments;
        const std::optional<float> f = core::fast::single_power_of_ten(e);
        const float want = core::reference::single_power_of_ten(e);
        if (!f) {
            ++c.fallbacks;
            if (!(std::fabs(want) >= 0x1p-126f) || std::isinf(want)) ++c.outside;
        } else if (!same_float(*f, want)) {
            if (c.mismatches++ == 0) c.first_mismatch = e;
        }
    }
    return c;
}

}  // namespace vc::check

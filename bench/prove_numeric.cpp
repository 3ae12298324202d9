// Proves the fast logarithm and power of ten against the extended routines:
// log10_of over every positive float, and the power of ten over random
// exponents of each kind the program computes (10^8 of each unless given).
// Prints the arguments, the mismatches (which must be 0) and how often the
// extended routine was left to decide; exits 1 on a mismatch.
//
//   prove_numeric [ARGUMENTS_PER_KIND [THREADS]]
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "numeric_check.hpp"

using namespace vc::core;

namespace {

using vc::check::Counts;

// Runs part(i) for i = 0 .. parts - 1 on the threads and adds up the counts.
template <class Part>
Counts in_parallel(unsigned threads, std::uint64_t parts, Part part) {
    std::vector<Counts> results(threads);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (std::uint64_t i = t; i < parts; i += threads) results[t] += part(i);
        });
    }
    for (std::thread& th : pool) th.join();
    Counts total;
    for (const Counts& c : results) total += c;
    return total;
}

bool report(const char* what, const Counts& c, double seconds) {
    // The rate that counts is that of the results within the normal floats:
    // outside them the extended routine always decides.
    const std::uint64_t inside = c.arguments - c.outside;
    const std::uint64_t near = c.fallbacks - c.outside;
    std::printf("%-32s %11" PRIu64 " arguments  %" PRIu64 " mismatches  fallback %" PRIu64
                " of %" PRIu64 " in range (%.4f%%), %" PRIu64 " out of range  %.1f s\n",
                what, c.arguments, c.mismatches, near, inside,
                100.0 * static_cast<double>(near) / static_cast<double>(inside), c.outside,
                seconds);
    if (c.mismatches) std::printf("  first mismatch at %.21Lg\n", c.first_mismatch);
    std::fflush(stdout);
    return c.mismatches == 0;
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t per_kind = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100'000'000;
    const unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2]))
                                      : std::max(1u, std::thread::hardware_concurrency());
    std::printf("fast against extended routines, %u threads\n", threads);
    bool ok = true;

    {
        const auto start = std::chrono::steady_clock::now();
        constexpr std::uint64_t kParts = 4096;
        const std::uint64_t span = vc::check::kPastLargest - vc::check::kFirstPositive;
        const Counts c = in_parallel(threads, kParts, [&](std::uint64_t i) {
            const std::uint64_t lo = vc::check::kFirstPositive + span * i / kParts;
            const std::uint64_t hi = vc::check::kFirstPositive + span * (i + 1) / kParts;
            return vc::check::log10_over(static_cast<std::uint32_t>(lo),
                                         static_cast<std::uint32_t>(hi));
        });
        ok &= report("log10_of, every positive float", c, since(start));
    }

    for (vc::check::Family f : vc::check::kFamilies) {
        const auto start = std::chrono::steady_clock::now();
        constexpr std::uint64_t kParts = 1000;
        const Counts c = in_parallel(threads, kParts, [&](std::uint64_t i) {
            const std::uint64_t n = per_kind * (i + 1) / kParts - per_kind * i / kParts;
            return vc::check::powers(f, 0x5eed0000 + static_cast<std::uint64_t>(f) * kParts + i, n);
        });
        char what[64];
        std::snprintf(what, sizeof what, "10^e, %s", vc::check::family_name(f));
        ok &= report(what, c, since(start));
    }
    std::printf(ok ? "no mismatches\n" : "MISMATCHES\n");
    return ok ? 0 : 1;
}

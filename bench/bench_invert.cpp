// The inversion: 24 readings of a four-layer model with 3 % noise, fitted
// with four layers, its ranges (most-squares ends, 60 sampled models) and
// its depth of investigation. The target is 0.3 s on one core for all
// together, for 30 readings at finite MN/2. The spacings are the
// field's usual ones (6 a decade, 1, 1.47, 2.15, ...), whose curve shares no
// kernel values, and beside them spacings three filter steps apart, whose
// curve takes one pass of the kernel.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "forward/inversion.hpp"

using namespace vc::core;
using namespace vc::forward;

namespace {

vc::forward::SoundingData synthetic(const std::vector<vc::forward::Electrodes>& spreads) {
    const vc::forward::EarthLayers truth{{50, 10, 60, 500}, {1.5, 6, 20}};
    vc::forward::SoundingData d;
    d.spreads = spreads;
    std::mt19937_64 rng(4);
    std::normal_distribution<double> noise(0.0, 0.03);
    for (const double v : vc::forward::apparent_resistivity(truth, spreads)) {
        d.rhoa.push_back(v * (1 + noise(rng)));
        d.error.push_back(0.03);
    }
    return d;
}

std::vector<vc::forward::Electrodes> usual() {
    std::vector<vc::forward::Electrodes> s;
    for (int decade = 0; decade < 4; ++decade) {
        for (const double m : {1.0, 1.47, 2.15, 3.16, 4.64, 6.81}) {
            s.push_back({m * std::pow(10.0, decade), 0.0});
        }
    }
    return s;
}

// 30 readings, 9 a decade from 1 to 1000 m, on MN/2 segments of 0.5, 5
// and 25 m, each segment's first spacing read again on the one before it, as
// crews repeat the overlap.
std::vector<vc::forward::Electrodes> finite_mn2() {
    std::vector<vc::forward::Electrodes> s;
    for (int k = 0; k < 28; ++k) {
        const double ab2 = std::pow(10.0, k / 9.0);
        const double mn2 = ab2 < 9.9 ? 0.5 : ab2 < 99 ? 5 : 25;
        if (k == 9 || k == 18) s.push_back({ab2, k == 9 ? 0.5 : 5});
        s.push_back({ab2, mn2});
    }
    return s;
}

std::vector<vc::forward::Electrodes> lagged() {
    std::vector<vc::forward::Electrodes> s;
    for (int i = 0; i < 24; ++i) s.push_back({std::exp(3 * 0.124 * i), 0.0});
    return s;
}

// The fit, and with ranges the ranges and the depth of investigation, as
// invert --ranges computes them.
void invert(benchmark::State& state, const std::vector<vc::forward::Electrodes>& spreads,
            bool ranges) {
    const vc::forward::SoundingData data = synthetic(spreads);
    for (auto _ : state) {
        const vc::forward::Fit fit = vc::forward::fit_layers(data, 4);
        benchmark::DoNotOptimize(fit.misfit.chi2);
        if (ranges) {
            const vc::forward::Ranges r = vc::forward::explore_ranges(data, fit);
            benchmark::DoNotOptimize(r.models);
            benchmark::DoNotOptimize(vc::forward::depth_of_investigation(data).depth);
        }
    }
}

}  // namespace

BENCHMARK_CAPTURE(invert, fit_and_ranges_usual_spacings, usual(), true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(invert, fit_usual_spacings, usual(), false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(invert, fit_and_ranges_lagged_spacings, lagged(), true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(invert, fit_and_ranges_finite_mn2_30_readings, finite_mn2(), true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();

// The forward response: a curve of 40 spacings for a model of 10 layers.
// The target is 20 microseconds a curve on one core, for spacings a whole
// number of filter steps apart (three steps, 6.2 a decade), where the kernel
// is shared (lagged convolution); for spacings at the field's usual values
// (6 a decade, 1, 1.47, 2.15, ...), which share nothing, the figure is shown
// beside it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "forward/hankel_filter.hpp"
#include "forward/response.hpp"

using namespace vc::core;
using namespace vc::forward;

namespace {

vc::forward::EarthLayers ten_layers() {
    vc::forward::EarthLayers e;
    const double rho[] = {120, 15, 800, 40, 3000, 60, 10, 400, 25, 1500};
    double h = 0.8;
    for (int i = 0; i < 10; ++i) {
        e.resistivity.push_back(rho[i]);
        if (i < 9) e.thickness.push_back(h);
        h *= 1.6;
    }
    return e;
}

void curve(benchmark::State& state, const std::vector<vc::forward::Electrodes>& spreads) {
    const vc::forward::EarthLayers earth = ten_layers();
    for (auto _ : state) {
        std::vector<double> rhoa = vc::forward::apparent_resistivity(earth, spreads);
        benchmark::DoNotOptimize(rhoa.data());
    }
    state.counters["us_per_curve"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::vector<vc::forward::Electrodes> lagged(double mn2) {
    std::vector<vc::forward::Electrodes> s;
    for (int k = 0; k < 40; ++k) {
        const double L = 0.3 * std::exp(3 * k * vc::forward::kKey201Step);
        s.push_back({L, mn2 * L});
    }
    return s;
}

std::vector<vc::forward::Electrodes> usual(double mn2) {
    const double steps[] = {1, 1.47, 2.15, 3.16, 4.64, 6.81};
    std::vector<vc::forward::Electrodes> s;
    for (int k = 0; k < 40; ++k) {
        const double L = steps[k % 6] * std::pow(10.0, k / 6 - 1);
        s.push_back({L, mn2 * L});
    }
    return s;
}

void BM_SchlumbergerLagged(benchmark::State& state) {
    curve(state, lagged(0));
}
void BM_WennerLagged(benchmark::State& state) {
    std::vector<vc::forward::Electrodes> s;
    for (int k = 0; k < 40; ++k)
        s.push_back(
            vc::forward::wenner_electrodes(0.3 * std::exp(3 * k * vc::forward::kKey201Step)));
    curve(state, s);
}
void BM_SchlumbergerUsualSpacings(benchmark::State& state) {
    curve(state, usual(0));
}
void BM_FiniteMN2UsualSpacings(benchmark::State& state) {
    curve(state, usual(0.1));
}

}  // namespace

BENCHMARK(BM_SchlumbergerLagged);
BENCHMARK(BM_WennerLagged);
BENCHMARK(BM_SchlumbergerUsualSpacings);
BENCHMARK(BM_FiniteMN2UsualSpacings);
BENCHMARK_MAIN();

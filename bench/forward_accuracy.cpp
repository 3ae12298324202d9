// The forward response against the slow exact quadrature (tests/forward/
// exact_response.hpp) over random models of the field: 3 to 40 layers,
// resistivities 1 to 10^4 with neighbouring contrasts up to 300, the last
// boundary 3 to 300 times the first depth; spacings from a tenth of the first
// depth to 30 times the last boundary, in the three geometries (ideal
// Schlumberger, MN/2 = AB/2 / 25 and / 100, Wenner). Prints the worst
// relative error of each geometry; the bound is 1e-6.
//
//   forward_accuracy [MODELS [THREADS [SEED]]]
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "forward/exact_response.hpp"
#include "forward/response.hpp"

using namespace vc::core;
using namespace vc::forward;

namespace {

vc::forward::EarthLayers random_model(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int n = 3 + static_cast<int>(u(rng) * 38);
    const double span = std::exp(std::log(3.0) + u(rng) * std::log(100.0));
    vc::forward::EarthLayers e;
    // Thicknesses growing geometrically with a random factor each, scaled so
    // that the last boundary is span times the first depth.
    std::vector<double> h;
    double g = 1;
    for (int i = 0; i + 1 < n; ++i) {
        h.push_back(g * std::exp((2 * u(rng) - 1) * 0.7));
        g *= std::pow(span, 1.5 / (n - 1));
    }
    double sum = 0;
    for (double x : h) sum += x;
    const double scale = (span - 1) * h[0] / (sum - h[0]);
    for (std::size_t i = 1; i < h.size(); ++i) h[i] *= scale;
    e.thickness = h;
    double rho = std::exp(u(rng) * std::log(1e4));
    for (int i = 0; i < n; ++i) {
        e.resistivity.push_back(rho);
        do rho = e.resistivity.back() * std::exp((2 * u(rng) - 1) * std::log(300.0));
        while (rho < 1 || rho > 1e4);
    }
    return e;
}

}  // namespace

int main(int argc, char** argv) {
    const int models = argc > 1 ? std::atoi(argv[1]) : 200;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 4;
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 17;
    const char* names[] = {"ideal Schlumberger", "MN/2 = AB/2 / 25", "MN/2 = AB/2 / 100", "Wenner"};
    double worst[4] = {0, 0, 0, 0};
    long count[4] = {0, 0, 0, 0};
    std::mutex m;
    std::atomic<int> next{0};
    auto work = [&] {
        for (int k; (k = next++) < models;) {
            std::mt19937_64 rng(seed * 1000003ULL + static_cast<unsigned>(k));
            const vc::forward::EarthLayers e = random_model(rng);
            double bottom = 0;
            for (double h : e.thickness) bottom += h;
            const double lo = 0.1 * e.thickness[0], hi = 30 * bottom;
            std::vector<double> spacings = {lo, hi};
            std::uniform_real_distribution<double> u(0.0, 1.0);
            for (int i = 0; i < 6; ++i) spacings.push_back(lo * std::pow(hi / lo, u(rng)));
            // Each geometry's curve in one call, as the commands make them.
            for (int g = 0; g < 4; ++g) {
                std::vector<vc::forward::Electrodes> spreads;
                for (double L : spacings) {
                    const vc::forward::Electrodes all[4] = {
                        {L, 0}, {L, L / 25}, {L, L / 100}, vc::forward::wenner_electrodes(L / 1.5)};
                    spreads.push_back(all[g]);
                }
                const std::vector<double> got = vc::forward::apparent_resistivity(e, spreads);
                for (std::size_t i = 0; i < spreads.size(); ++i) {
                    const long double exact = vc::exact::response(e, spreads[i]);
                    const double err = static_cast<double>(std::fabs((got[i] - exact) / exact));
                    std::lock_guard<std::mutex> lock(m);
                    ++count[g];
                    if (err > worst[g]) {
                        worst[g] = err;
                        std::fprintf(stderr, "%s: %.3g (model %d, %zu layers, AB/2 %g)\n", names[g],
                                     err, k, e.resistivity.size(), spreads[i].ab2);
                    }
                }
            }
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
    double all = 0;
    for (int g = 0; g < 4; ++g) {
        std::printf("%-20s worst relative error %.3g over %ld values\n", names[g], worst[g],
                    count[g]);
        all = std::max(all, worst[g]);
    }
    std::printf("forward response: worst %.3g, bound 1e-6: %s\n", all,
                all < 1e-6 ? "met" : "MISSED");
    return all < 1e-6 ? 0 : 1;
}

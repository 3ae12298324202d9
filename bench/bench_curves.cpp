// The C++ side of the Python module's figure: the curves of many models at
// the same spacings through the forward library in one process, the same
// work as one call of vescontour.curves.
//
//   bench_curves MODELS.bin MODELS LAYERS SPACINGS REPEATS [CURVES.bin]
//
// MODELS.bin holds the models' resistivities (MODELS rows of LAYERS), then
// their thicknesses (rows of LAYERS - 1), then the spacings (AB/2, ideal
// Schlumberger), as float64. Prints the median seconds of REPEATS runs of the
// whole batch; writes the curves to CURVES.bin, to be compared with the
// module's bit for bit.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "forward/response.hpp"

using namespace vc::core;
using namespace vc::forward;

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(
            stderr, "usage: bench_curves MODELS.bin MODELS LAYERS SPACINGS REPEATS [CURVES.bin]\n");
        return 2;
    }
    const std::size_t models = std::strtoul(argv[2], nullptr, 10);
    const std::size_t layers = std::strtoul(argv[3], nullptr, 10);
    const std::size_t spacings = std::strtoul(argv[4], nullptr, 10);
    const int repeats = std::atoi(argv[5]);
    std::vector<double> all(models * layers + models * (layers - 1) + spacings);
    std::ifstream in(argv[1], std::ios::binary);
    in.read(reinterpret_cast<char*>(all.data()), static_cast<std::streamsize>(all.size() * 8));
    if (!in || layers < 1 || repeats < 1) {
        std::fprintf(stderr, "bench_curves: %s does not hold the models\n", argv[1]);
        return 1;
    }
    const double* rho = all.data();
    const double* h = rho + models * layers;
    std::vector<vc::forward::Electrodes> spreads;
    for (std::size_t s = 0; s < spacings; ++s) spreads.push_back({h[models * (layers - 1) + s], 0});

    std::vector<double> out;
    std::vector<double> seconds;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        out.clear();
        vc::forward::EarthLayers earth;
        for (std::size_t m = 0; m < models; ++m) {
            earth.resistivity.assign(rho + m * layers, rho + (m + 1) * layers);
            earth.thickness.assign(h + m * (layers - 1), h + (m + 1) * (layers - 1));
            const std::vector<double> c = vc::forward::apparent_resistivity(earth, spreads);
            out.insert(out.end(), c.begin(), c.end());
        }
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%.9f\n", seconds[seconds.size() / 2]);
    if (argc > 6) {
        std::ofstream(argv[6], std::ios::binary)
            .write(reinterpret_cast<const char*>(out.data()),
                   static_cast<std::streamsize>(out.size() * 8));
    }
    return 0;
}

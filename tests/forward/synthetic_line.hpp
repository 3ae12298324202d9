// A synthetic survey line for the joint inversion: stations 50 m apart over
// a smoothly varying three-layer earth whose middle layer is thin and
// conductive (2 to 3 m of 4 to 6 ohm-m under about 10 m of 100 to 150 ohm-m,
// over a half-space of 250 to 400 ohm-m), so that a station's data decide only
// its conductance; 25 readings from AB/2 = 1 to 500 m (ideal Schlumberger)
// with 3 % Gaussian noise of a fixed seed, errors of 3 %.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "forward/lateral.hpp"

namespace vc::test {

struct SyntheticLine {
    std::vector<forward::EarthLayers> truth;
    std::vector<forward::LateralStation> stations;
};

inline SyntheticLine synthetic_line(int count = 30, std::uint64_t seed = 26) {
    SyntheticLine line;
    std::vector<forward::Electrodes> spreads;
    for (int i = 0; i < 25; ++i) spreads.push_back({std::pow(500.0, i / 24.0), 0.0});
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.03);
    constexpr double kPi = 3.14159265358979323846;
    for (int s = 0; s < count; ++s) {
        // Smooth along the line: a slow sine per parameter, each its own phase,
        // over 1,500 m whatever the count.
        const double t = 2 * kPi * s * 50.0 / 1500.0;
        const forward::EarthLayers e{
            {125 + 25 * std::sin(t + 0.3), 5 + std::sin(0.8 * t + 1.1),
             320 + 70 * std::sin(0.6 * t + 2.0)},
            {10 + 2 * std::sin(0.7 * t + 0.5), 2.5 + 0.5 * std::sin(t + 2.6)}};
        forward::LateralStation st;
        st.position = 50.0 * (s + 1);
        st.data.spreads = spreads;
        for (const double v : forward::apparent_resistivity(e, spreads)) {
            st.data.rhoa.push_back(v * (1 + noise(rng)));
            st.data.error.push_back(0.03);
        }
        line.truth.push_back(e);
        line.stations.push_back(std::move(st));
    }
    return line;
}

}  // namespace vc::test

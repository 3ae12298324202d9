/*
 * Reduces unordered readings to one station point per spacing by sorting them and averaging each
 * run of equal spacings.
 */
#include "section/pseudo_section.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace vc::section {

std::optional<Station> apparent_station_of(std::vector<ApparentReading> points, std::string name,
                                           float position) {
    std::stable_sort(points.begin(), points.end(),
                     [](const auto& a, const auto& b) { return a.ab2 < b.ab2; });
    Station st;
    st.name = std::move(name);
    st.position = position;
    for (std::size_t i = 0; i < points.size();) {
        std::size_t j = i;
        double sum = 0.0;
        for (; j < points.size() && points[j].ab2 == points[i].ab2; ++j) sum += points[j].log_rhoa;
        const float ab2 = static_cast<float>(points[i].ab2);
        // The mean is taken in logarithms, so readings of 10 and 1000 give 100.
        const float rhoa = static_cast<float>(std::exp(sum / static_cast<double>(j - i)));
        // Spacings that differ as doubles may round to one float; skipping the later keeps depths
        // strictly increasing, as build_section_grid demands.
        if (st.depth.empty() || ab2 > st.depth.back()) {
            st.depth.push_back(ab2);
            st.resistivity.push_back(rhoa);
        }
        i = j;
    }
    if (st.depth.size() < 2) return std::nullopt;
    return st;
}

}  // namespace vc::section

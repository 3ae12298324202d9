// A line of soundings as one problem: the laterally constrained inversion.
// Each station's log parameters are tied to its neighbours' by a penalty
// whose weight falls with the distance between them, and known values (a
// borehole's depth, a resistivity) are held or taken as stiff priors; the
// whole line is one damped least-squares problem whose normal matrix is
// block-banded, solved by a sparse Cholesky factorisation, so that the cost
// grows linearly with the stations. Pure: numbers in, numbers out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "forward/inversion.hpp"

namespace vc::forward {

// Several --fix texts (depths taken) separated by blanks, as a line file's fix
// column holds them.
std::vector<LineFix> parse_line_fixes(const std::string& text);

struct LateralStation {
    SoundingData data;
    double position = 0.0;  // along the line, in the unit of the reference distance
    std::vector<LineFix> fixes;
};

struct LateralOptions {
    // Neighbours at the reference distance are expected to differ by this
    // factor (one standard deviation) in every resistivity and thickness;
    // the variance of the difference grows in proportion to the distance.
    double factor = 1.2;
    double reference_distance = 50.0;
    int most_iterations = 60;
};

// Runs job(i) for every i below n, in any order and on any threads; the
// default runs them one after another.
using ForEach = std::function<void(std::size_t n, const std::function<void(std::size_t)>& job)>;
void for_each_in_turn(std::size_t n, const std::function<void(std::size_t)>& job);

struct LateralFit {
    std::vector<EarthLayers> earth;      // one per station, in the stations' order
    std::vector<WeightedMisfit> misfit;  // each station's own
    double chi2 = 0.0;                   // the line's: the mean over every reading
    double constraint = 0.0;             // the lateral penalty's share of the objective
    double objective = 0.0;              // all of it: the data, the ties and the priors
    int iterations = 0;
};

// The joint fit of n layers from a starting model for each station (each of
// n layers). Throws InversionError for a fix outside the layers, too few
// readings or mismatched inputs.
LateralFit fit_lateral(std::span<const LateralStation> stations,
                       std::span<const EarthLayers> starts, const LateralOptions& options = {},
                       const ForEach& for_each = for_each_in_turn);

// Each station's ranges from the joint problem: the region of the
// linearised joint problem (its posterior covariance, the neighbours' ties
// and the priors included) in which a station's chi2 grows by at most the 90 %
// point of the chi-square distribution for its free parameters; each
// parameter's range is that region's extent, the pick bands and the envelope
// come from models drawn uniformly in it (seeded from seed and the
// station's index).
std::vector<Ranges> lateral_ranges(std::span<const LateralStation> stations, const LateralFit& fit,
                                   const LateralOptions& options = {}, int models = 1000,
                                   std::uint64_t seed = 1,
                                   const ForEach& for_each = for_each_in_turn);

}  // namespace vc::forward

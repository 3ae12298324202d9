// Layered models from a sounding curve: the damped least-squares fit, the
// smooth fit, and the models that fit as well as the best (equivalence) with
// the depth band of every contour pick. Pure: numbers in, numbers out; the
// sampler's seed is passed in.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/contours.hpp"
#include "forward/response.hpp"

namespace vc::forward {

// The resistivities a fit takes, ohm-m; readings beyond them cannot be fitted.
inline constexpr double kLeastResistivity = 1e-3, kMostResistivity = 1e7;

// The readings a fit works on; errors relative and above 0.
struct SoundingData {
    std::vector<Electrodes> spreads;
    std::vector<double> rhoa;
    std::vector<double> error;
};

// What a fit cannot do with its input (too few readings for the layers, a
// fixed value outside the layers); the message names it.
class InversionError : public std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// A known value: the resistivity or the thickness of a layer (from 1), held
// exactly, or the depth of a layer's bottom (a borehole's), held as a prior of
// kHeldDepthSigma in its logarithm.
struct FixedParameter {
    enum class Kind { resistivity, thickness, depth };
    Kind kind = Kind::resistivity;
    int layer = 1;
    double value = 0.0;
};
using LineFix = FixedParameter;

inline constexpr double kHeldDepthSigma = 1e-3;  // 0.1 %

// The fixes that a model of n layers has.
std::vector<FixedParameter> fixes_within(std::span<const FixedParameter> fixes, int n);

// Whether a --fix text may give a depth (dK=VALUE).
enum class FixDepths { refused, taken };

// The one reading of a --fix text: "rho2=15", "h1=1.5" or (where depths are
// taken) "d2=12", K a layer from 1 and VALUE finite and above 0;
// InversionError naming the text and the forms otherwise.
LineFix parse_fix(const std::string& text, FixDepths depths);

// Misfit of a curve against the data: chi2 the mean of ((model - data) /
// (error data))^2, rms_percent 100 sqrt(mean(((model - data) / data)^2)).
struct WeightedMisfit {
    double chi2 = 0.0;
    double rms_percent = 0.0;
};
WeightedMisfit weighted_misfit(const SoundingData& data, const EarthLayers& earth);

struct Fit {
    EarthLayers earth;
    WeightedMisfit misfit;
    int iterations = 0;      // of the run that gave the model
    int free = 0;            // the parameters fitted (0: a forward run of the held model)
    double roughness = 0.0;  // smooth fits: the weight of the roughness penalty
};

// The best of n layers (2 .. 12) from several starting models; of the
// models within 1 % of its X2, the least extreme (see the code).
Fit fit_layers(const SoundingData& data, int layers, std::span<const FixedParameter> fixes = {});

// The count of layers (from 2 up to most) whose best fit has the least
// Bayesian information criterion, X2 + k ln N (X2 the total chi2, k the free
// parameters, N the readings), never with k above N / 2; the search ends two
// counts after the last that lowered it.
Fit fit_layer_count(const SoundingData& data, std::span<const FixedParameter> fixes = {},
                    int most = 8);

// X2 + k ln N of a fit.
double information_criterion(const SoundingData& data, const Fit& fit);

// layers layers with thicknesses growing logarithmically over the depths the
// spacings see, only resistivities free, the roughness of log resistivity
// penalised with the weight that brings chi2 to 1 (or as near as it goes).
Fit fit_smooth(const SoundingData& data, int layers = 30);

// The depth below which the data no longer decide the model: the index of
// Oldenburg & Li (1999). Two smooth inversions of the same cells with
// reference models far apart (the mean log reading minus and plus
// ln kDoiReference), each minimising X2 + beta (alpha_s |m - m_ref|^2 +
// |roughness|^2) in log resistivity (beta 10, alpha_s 1: the reference pulls
// as hard as the flatness, so that a cell the data do not hold goes to it);
// the cells' boundaries grow geometrically from a third of the shortest AB/2
// to twice the longest. The index of a cell R = |m1 - m2| /
// |m_ref1 - m_ref2| is near 0 where the data hold the cell and near 1 where
// the reference does. The depth is where R rises through kDoiThreshold into
// the deepest run of cells at or above it, linear in log depth between the
// cells' middles (the top of the last cell when there is no such run).
inline constexpr int kDoiCells = 20;
inline constexpr double kDoiReference = 10.0, kDoiAlpha = 1.0, kDoiBeta = 10.0, kDoiThreshold = 0.1;
struct DepthOfInvestigation {
    double depth = 0.0;
    std::vector<double> cell_top, index;  // each cell's top depth and its index
};
DepthOfInvestigation depth_of_investigation(const SoundingData& data);

// The p point of the chi-square distribution with dof degrees of freedom.
double chi_square_quantile(double p, int dof);

// An end is open where the search box, not the data, ended it: the data
// set no limit there.
struct Range {
    double lo = 0.0, best = 0.0, hi = 0.0;
    bool open_lo = false, open_hi = false;
};

struct LayerRanges {
    Range rho;
    // Not for the last layer, a half-space.
    Range thickness, conductance, transverse_resistance;
};

// A pick of the best model: its level, which crossing of that level it is
// from the top (from 1), its depth over the models that have it and their
// share.
struct PickRange {
    double contour = 0.0;
    int crossing = 1;
    Range depth;
    double share = 0.0;
    bool below_doi = false;  // its best depth lies below the depth of investigation
};

// The least and greatest resistivity of the models' staircases at a depth.
struct EnvelopePoint {
    double depth = 0.0, lo = 0.0, hi = 0.0;
    bool open_lo = false, open_hi = false;
};

struct Ranges {
    int models = 0;           // the extremes and the sampled models
    double chi2_best = 0.0;   // total: the sum of the squared weighted residuals
    double chi2_limit = 0.0;  // chi2_best plus the 90 % point for the free parameters
    std::vector<LayerRanges> layers;
    std::vector<PickRange> picks;
    std::vector<EnvelopePoint> envelope;
    double doi = 0.0;  // the depth of investigation, when given (see below)
};

struct RangeOptions {
    int models = 60;  // sampled models kept
    std::uint64_t seed = 1;
    double probability = 0.9;
};

// Explores the models of as many layers as best, with the same fixed values,
// whose total chi2 is at most best's plus the chi-square point, by a chain of
// line moves in the log parameters (each move uniform on its chord through
// the region), and sums them up.
Ranges explore_ranges(const SoundingData& data, const Fit& best,
                      std::span<const FixedParameter> fixes = {}, const RangeOptions& options = {});

// The bottom depths of the layers (the last one twice the last boundary, a
// half-space's depth only has to be positive).
std::vector<double> bottom_depths(const EarthLayers& earth);

// The single-precision value the model file gives v (written with 9
// significant digits, read back as a float).
float as_stored(double v);

// The picks of a model as the core finds them from its stored values; none
// for a model the core cannot profile (fewer than three layers).
std::vector<core::Pick> picks_of(const EarthLayers& earth, const core::ContourLevels& levels);

// Gives ranges the depth of investigation doi and marks each pick whose best
// depth lies below it.
void set_depth_of_investigation(Ranges& ranges, double doi);

}  // namespace vc::forward

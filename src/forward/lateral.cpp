/*
 * Fits the layered models of a line of soundings jointly, tying neighbours to each other, and then
 * works out how far each model may vary. fit_lateral builds a Problem from the stations and
 * refines the starting models by damped Gauss-Newton steps; lateral_ranges builds the Problem
 * again around the finished fit and reads the ranges from the inverse of its normal matrix. The
 * second call therefore needs the stations and options that gave the fit. Work on single stations
 * goes through the caller's for_each, and each job writes only its own station's slot, so the
 * results do not hang on the order of the jobs.
 */
#include "forward/lateral.hpp"

#include <Eigen/Dense>
#include <Eigen/SparseCholesky>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "core/contours.hpp"
#include "core/error.hpp"
#include "core/layer_model.hpp"
#include "core/profile.hpp"

namespace vc::forward {

using namespace vc::core;

// Notation. S stations of n layers, p = 2n - 1 parameters each: theta_s holds
// ln rho_1 .. ln rho_n, then ln h_1 .. ln h_(n-1); the line's vector is
// theta_1 .. theta_S. The objective is
//   Phi = sum_s |r_s|^2 + sum_(s,s+1) sum_k w_s (theta_(s,k) - theta_(s+1,k))^2
//         + sum_priors ((ln d_K(theta_s) - ln V) / sigma)^2
// with r_s the weighted residuals of station s, neighbours taken in order of
// position, w_s = 1 / (ln(factor)^2 distance / reference), d_K = h_1 + .. +
// h_K. The Gauss-Newton normal matrix is block-tridiagonal in the stations.

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;
using Sparse = Eigen::SparseMatrix<double>;

// Outer limits of the search box for resistivity; setup_of narrows them to the data, and only a
// held value may widen the box past them.
constexpr double kLeastRho = 1e-3, kMostRho = 1e7;

// The last layer is a half-space without a thickness, so 4 layers have 4 + 3 = 7 parameters.
int parameters_of(int n) {
    return 2 * n - 1;
}

// The weighted residuals of a station's data for its parameters.
VectorXd residuals(const SoundingData& data, const ResponsePlan& plan, const VectorXd& theta,
                   int n) {
    EarthLayers e;
    for (int k = 0; k < n; ++k) e.resistivity.push_back(std::exp(theta[k]));
    for (int k = n; k < 2 * n - 1; ++k) e.thickness.push_back(std::exp(theta[k]));
    const std::vector<double> f = apparent_resistivity(e, plan);
    VectorXd r(static_cast<Eigen::Index>(f.size()));
    for (std::size_t i = 0; i < f.size(); ++i) {
        // Errors are relative, so the scale is error times reading: a reading of 50 with error
        // 0.05, modelled as 55, gives 5 / 2.5 = 2 and adds 4 to the objective.
        r[static_cast<Eigen::Index>(i)] = (f[i] - data.rhoa[i]) / (data.error[i] * data.rhoa[i]);
    }
    return r;
}

// Inverse of theta_of. Working in logarithms keeps every resistivity and thickness above 0
// whatever step the solver takes.
EarthLayers earth_of(const VectorXd& theta, int n) {
    EarthLayers e;
    for (int k = 0; k < n; ++k) e.resistivity.push_back(std::exp(theta[k]));
    for (int k = n; k < 2 * n - 1; ++k) e.thickness.push_back(std::exp(theta[k]));
    return e;
}

// Needs resistivities and thicknesses above 0, and one thickness fewer than there are
// resistivities; the layout must stay the one that earth_of and setup_of index.
VectorXd theta_of(const EarthLayers& e) {
    const int n = static_cast<int>(e.resistivity.size());
    VectorXd t(parameters_of(n));
    for (int k = 0; k < n; ++k) t[k] = std::log(e.resistivity[k]);
    for (int k = 0; k < n - 1; ++k) t[n + k] = std::log(e.thickness[k]);
    return t;
}

// A station's depth priors: ln d_K - ln V over sigma, and its gradient.
struct Prior {
    int layer = 1;  // K
    double log_value = 0.0;
};

// The derivative of ln d_K by ln h_k is h_k / d_K, so with h of 2 and 3 m and K = 2 the gradient
// is 0.4 and 0.6 over sigma, and 0 for all other parameters. A depth 0.1 % off its value has a
// residual of about 1. Pass nullptr where only the residual is wanted; otherwise the gradient is
// resized here.
double prior_residual(const Prior& q, const VectorXd& theta, int n, VectorXd* gradient) {
    double d = 0.0;
    for (int k = 0; k < q.layer; ++k) d += std::exp(theta[n + k]);
    if (gradient) {
        gradient->setZero(theta.size());
        for (int k = 0; k < q.layer; ++k)
            (*gradient)[n + k] = std::exp(theta[n + k]) / d / kHeldDepthSigma;
    }
    return (std::log(d) - q.log_value) / kHeldDepthSigma;
}

// What the solver knows of a station: its held parameters, priors and bounds.
struct Setup {
    std::vector<bool> held;
    std::vector<double> held_value;  // ln of the value
    std::vector<double> held_given;  // as given
    std::vector<Prior> priors;
    std::vector<double> lo, hi;
};

// Turns a station's readings and fixes into the solver's terms: resistivities and thicknesses
// become held parameters, depths become priors, since a depth is a sum of thicknesses and no
// single parameter could hold it.
Setup setup_of(const LateralStation& s, int n) {
    const int p = parameters_of(n);
    Setup out;
    out.held.assign(p, false);
    out.held_value.assign(p, 0.0);
    out.held_given.assign(p, 0.0);
    double least = kMostRho, most = kLeastRho, near = std::numeric_limits<double>::infinity(),
           far = 0.0;
    for (const double v : s.data.rhoa) least = std::min(least, v), most = std::max(most, v);
    for (const Electrodes& e : s.data.spreads)
        near = std::min(near, e.ab2), far = std::max(far, e.ab2);
    // The box reaches a factor of 100 beyond the readings: apparent resistivities from 10 to 200
    // allow layers from 0.1 to 20000 ohm-m.
    out.lo.assign(p, std::log(std::max(kLeastRho, least / 1e2)));
    out.hi.assign(p, std::log(std::min(kMostRho, most * 1e2)));
    // Thicknesses may run from a thousandth of the shortest AB/2 to ten times the longest:
    // spacings of 1.5 to 100 m allow 0.0015 to 1000 m.
    for (int k = n; k < p; ++k) {
        out.lo[k] = std::log(near * 1e-3);
        out.hi[k] = std::log(far * 10);
    }
    for (const LineFix& f : s.fixes) {
        // The half-space has neither thickness nor bottom, so thickness and depth fixes end one
        // layer earlier than resistivity fixes.
        const int most_layer = f.kind == LineFix::Kind::resistivity ? n : n - 1;
        if (f.layer < 1 || f.layer > most_layer) {
            const char* name = f.kind == LineFix::Kind::resistivity ? "rho"
                               : f.kind == LineFix::Kind::thickness ? "h"
                                                                    : "d";
            throw InversionError(std::string("fix ") + name + std::to_string(f.layer) +
                                 ": the model has " + std::to_string(n) + " layers");
        }
        if (f.kind == LineFix::Kind::depth) {
            out.priors.push_back({f.layer, std::log(f.value)});
            continue;
        }
        // Layers count from 1 and parameters from 0: with n = 3, rho2 is parameter 1 and h1 is
        // parameter 3.
        const int k = f.kind == LineFix::Kind::resistivity ? f.layer - 1 : n + f.layer - 1;
        out.held[k] = true;
        out.held_value[k] = std::log(f.value);
        out.held_given[k] = f.value;
        // A held value may stand outside the bounds the data suggest.
        out.lo[k] = std::min(out.lo[k], out.held_value[k]);
        out.hi[k] = std::max(out.hi[k], out.held_value[k]);
    }
    return out;
}

// The line's problem at a point: its objective and its pieces.
class Problem {
  public:
    // Sets up what stays the same at every point: the bounds and priors, a response plan per
    // station, the order along the line and the weights of the ties. Throws InversionError,
    // through setup_of, when a fix names a layer the model lacks.
    Problem(std::span<const LateralStation> stations, int n, const LateralOptions& options,
            const ForEach& for_each)
        : stations_(stations), n_(n), p_(parameters_of(n)), for_each_(for_each) {
        const std::size_t count = stations.size();
        for (const LateralStation& s : stations) {
            setups_.push_back(setup_of(s, n));
            plans_.emplace_back(s.data.spreads);
        }
        // Only the ties use this order; the parameter vector keeps the stations as the caller gave
        // them. The stable sort leaves stations at equal positions in the given order.
        order_.resize(count);
        std::iota(order_.begin(), order_.end(), std::size_t{0});
        std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
            return stations[a].position < stations[b].position;
        });
        const double sigma = std::log(options.factor);
        for (std::size_t i = 0; i + 1 < order_.size(); ++i) {
            // The distance is taken as at least a hundredth of the reference, so that stations at
            // one position do not get an infinite weight. With factor 2 and the reference
            // distance, w = 1 / 0.48 = 2.08, and a parameter that doubles between neighbours costs
            // 2.08 * 0.48 = 1; at twice the distance it costs 0.5.
            const double distance =
                std::max(std::fabs(stations[order_[i + 1]].position - stations[order_[i]].position),
                         options.reference_distance / 100);
            weights_.push_back(1.0 / (sigma * sigma * distance / options.reference_distance));
        }
    }

    int size() const { return static_cast<int>(stations_.size()) * p_; }
    int p() const { return p_; }
    const Setup& setup(std::size_t s) const { return setups_[s]; }
    const ResponsePlan& plan(std::size_t s) const { return plans_[s]; }

    // A copy of station s's parameters: with n = 3, p is 5 and station 2 takes elements 10 to 14.
    VectorXd block(const VectorXd& x, std::size_t s) const {
        return x.segment(static_cast<Eigen::Index>(s) * p_, p_);
    }

    // Puts x back among the models allowed: held parameters take their exact logarithm, free ones
    // are clamped to the box. Every starting point and trial passes through here before its
    // objective is taken, so that the values compared belong to allowed models.
    void hold(VectorXd& x) const {
        for (std::size_t s = 0; s < stations_.size(); ++s) {
            for (int k = 0; k < p_; ++k) {
                const Eigen::Index i = static_cast<Eigen::Index>(s) * p_ + k;
                x[i] = setups_[s].held[k] ? setups_[s].held_value[k]
                                          : std::clamp(x[i], setups_[s].lo[k], setups_[s].hi[k]);
            }
        }
    }

    // The data's share of the objective of every station.
    std::vector<double> data_terms(const VectorXd& x) const {
        std::vector<double> out(stations_.size());
        for_each_(stations_.size(), [&](std::size_t s) {
            out[s] = residuals(stations_[s].data, plans_[s], block(x, s), n_).squaredNorm();
        });
        return out;
    }

    // Zero for a single station, which has no neighbour to be tied to.
    double constraint_term(const VectorXd& x) const {
        double c = 0.0;
        for (std::size_t i = 0; i + 1 < order_.size(); ++i) {
            const VectorXd d = block(x, order_[i]) - block(x, order_[i + 1]);
            c += weights_[i] * d.squaredNorm();
        }
        return c;
    }

    double prior_term(const VectorXd& x) const {
        double c = 0.0;
        for (std::size_t s = 0; s < stations_.size(); ++s) {
            for (const Prior& q : setups_[s].priors) {
                const double r = prior_residual(q, block(x, s), n_, nullptr);
                c += r * r;
            }
        }
        return c;
    }

    // The quantity the fit lowers. If data is given it receives each station's share, which
    // fit_lateral keeps in step with x so as to report chi2 without another forward run.
    double objective(const VectorXd& x, std::vector<double>* data = nullptr) const {
        const std::vector<double> d = data_terms(x);
        double phi = constraint_term(x) + prior_term(x);
        for (const double v : d) phi += v;
        if (data) *data = d;
        return phi;
    }

    // The Gauss-Newton normal matrix and gradient at x (held parameters cut
    // loose: an identity row, no gradient), and each station's largest data
    // curvature.
    void normal_equations(const VectorXd& x, Sparse& a, VectorXd& g,
                          std::vector<double>& largest) const {
        const std::size_t count = stations_.size();
        std::vector<MatrixXd> jtj(count);
        std::vector<VectorXd> jtr(count);
        for_each_(count, [&](std::size_t s) {
            const VectorXd t = block(x, s);
            const VectorXd r = residuals(stations_[s].data, plans_[s], t, n_);
            MatrixXd j(r.size(), p_);
            // Forward differences in the log parameters: one response per parameter on top of the
            // one at t, which makes this the costly part of an iteration.
            for (int c = 0; c < p_; ++c) {
                VectorXd up = t;
                up[c] += 1e-6;
                j.col(c) = (residuals(stations_[s].data, plans_[s], up, n_) - r) / 1e-6;
            }
            // J'J and J'r are both half of the objective's derivatives; the ties and priors below
            // leave out the same factor 2, so it cancels in the solve.
            jtj[s] = j.transpose() * j;
            jtr[s] = j.transpose() * r;
        });
        std::vector<Eigen::Triplet<double>> entries;
        g = VectorXd::Zero(size());
        largest.assign(count, 0.0);
        for (std::size_t s = 0; s < count; ++s) {
            // Taken before the priors are added: their curvature, of the order of 1 / sigma^2 =
            // 1e6, would otherwise swell the damping of the whole station.
            largest[s] = jtj[s].diagonal().maxCoeff();
            MatrixXd block_a = jtj[s];
            VectorXd block_g = jtr[s];
            for (const Prior& q : setups_[s].priors) {
                VectorXd grad;
                const double r = prior_residual(q, block(x, s), n_, &grad);
                block_a += grad * grad.transpose();
                block_g += grad * r;
            }
            const Eigen::Index at = static_cast<Eigen::Index>(s) * p_;
            for (int i = 0; i < p_; ++i) {
                g[at + i] += block_g[i];
                // Zeros are entered too, so that the matrix has the same pattern at every point;
                // the fit analyses that pattern once and reuses it.
                for (int k = 0; k < p_; ++k) entries.emplace_back(at + i, at + k, block_a(i, k));
            }
        }
        for (std::size_t i = 0; i + 1 < order_.size(); ++i) {
            const Eigen::Index a0 = static_cast<Eigen::Index>(order_[i]) * p_;
            const Eigen::Index b0 = static_cast<Eigen::Index>(order_[i + 1]) * p_;
            const double w = weights_[i];
            // Each parameter is tied to the same one of the neighbour, which puts w on both
            // diagonals and -w between them.
            for (int k = 0; k < p_; ++k) {
                const double diff = x[a0 + k] - x[b0 + k];
                entries.emplace_back(a0 + k, a0 + k, w);
                entries.emplace_back(b0 + k, b0 + k, w);
                entries.emplace_back(a0 + k, b0 + k, -w);
                entries.emplace_back(b0 + k, a0 + k, -w);
                g[a0 + k] += w * diff;
                g[b0 + k] -= w * diff;
            }
        }
        // Held parameters: their rows and columns become the identity's.
        std::vector<bool> held(static_cast<std::size_t>(size()));
        for (std::size_t s = 0; s < count; ++s) {
            for (int k = 0; k < p_; ++k)
                held[s * static_cast<std::size_t>(p_) + k] = setups_[s].held[k];
        }
        std::vector<Eigen::Triplet<double>> kept;
        kept.reserve(entries.size() + held.size());
        // Dropping the cross terms takes the held parameters out of the system, while a free
        // neighbour keeps its own w and its gradient, so it is still drawn towards the held value.
        // The 1 on the diagonal with a zero gradient makes the step of a held parameter 0 and
        // keeps the matrix solvable.
        for (const auto& e : entries) {
            if (!held[static_cast<std::size_t>(e.row())] &&
                !held[static_cast<std::size_t>(e.col())])
                kept.push_back(e);
        }
        for (std::size_t i = 0; i < held.size(); ++i) {
            if (held[i]) {
                kept.emplace_back(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(i), 1.0);
                g[static_cast<Eigen::Index>(i)] = 0.0;
            }
        }
        a.resize(size(), size());
        a.setFromTriplets(kept.begin(), kept.end());
    }

    std::size_t stations() const { return stations_.size(); }

  private:
    std::span<const LateralStation> stations_;
    int n_, p_;
    // A reference, as the stations are a span: both must outlive the Problem.
    const ForEach& for_each_;
    std::vector<Setup> setups_;
    std::vector<ResponsePlan> plans_;  // each station's spreads
    std::vector<std::size_t> order_;   // the stations in order of position
    std::vector<double> weights_;      // of the pairs of neighbours in that order
};

}  // namespace

// The plain ForEach: runs the jobs one after another in the caller's thread, none when n is 0.
void for_each_in_turn(std::size_t n, const std::function<void(std::size_t)>& job) {
    for (std::size_t i = 0; i < n; ++i) job(i);
}

// Splits at blanks and tabs and leaves each piece to parse_fix, whose InversionError passes
// through: "rho2=15 d2=12" gives two fixes, an empty or blank text none.
std::vector<LineFix> parse_line_fixes(const std::string& text) {
    std::vector<LineFix> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t", at);
        if (start == std::string::npos) break;
        const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
        out.push_back(parse_fix(text.substr(start, end - start), FixDepths::taken));
        at = end;
    }
    return out;
}

// Levenberg-Marquardt on the whole line at once. The objective falls with every step accepted, so
// the result is never worse than the starting models after they were brought to the held values
// and bounds. Throws InversionError when starts and stations do not match in number, the starts
// differ in their layers, or the factor is not a finite number above 1.
LateralFit fit_lateral(std::span<const LateralStation> stations,
                       std::span<const EarthLayers> starts, const LateralOptions& options,
                       const ForEach& for_each) {
    if (stations.empty() || starts.size() != stations.size()) {
        throw InversionError("a starting model is wanted for every station");
    }
    if (!(options.factor > 1.0) || !std::isfinite(options.factor)) {
        throw InversionError("the lateral factor must be above 1");
    }
    const int n = static_cast<int>(starts.front().resistivity.size());
    const Problem problem(stations, n, options, for_each);
    const int p = problem.p();
    VectorXd x(problem.size());
    for (std::size_t s = 0; s < stations.size(); ++s) {
        if (static_cast<int>(starts[s].resistivity.size()) != n) {
            throw InversionError("the starting models differ in their layers");
        }
        VectorXd t = theta_of(starts[s]);
        // A held depth scales the free thicknesses above it to it at the start.
        for (const Prior& q : problem.setup(s).priors) {
            // With h1 held at 2 m, h2 free at 3 m and a bottom wanted at 8 m, the scale is (8 - 2)
            // / 3 = 2 and h2 starts at 6 m. If the held thicknesses alone reach the depth no scale
            // above 0 exists, and the start stays as it is.
            double d = 0.0, free_part = 0.0;
            for (int k = 0; k < q.layer; ++k) {
                d += std::exp(t[n + k]);
                if (!problem.setup(s).held[n + k]) free_part += std::exp(t[n + k]);
            }
            const double want = std::exp(q.log_value);
            if (free_part > 0 && want > d - free_part) {
                const double scale = (want - (d - free_part)) / free_part;
                for (int k = 0; k < q.layer; ++k) {
                    if (!problem.setup(s).held[n + k]) t[n + k] += std::log(scale);
                }
            }
        }
        x.segment(static_cast<Eigen::Index>(s) * p, p) = t;
    }
    problem.hold(x);

    std::vector<double> data;
    double phi = problem.objective(x, &data);
    double lambda = 1.0;
    int it = 0;
    Sparse a;
    VectorXd g;
    std::vector<double> largest;
    Eigen::SimplicialLDLT<Sparse> solver;
    bool analysed = false;
    for (; it < options.most_iterations; ++it) {
        problem.normal_equations(x, a, g, largest);
        if (!analysed) {
            solver.analyzePattern(a);
            analysed = true;
        }
        bool moved = false;
        // Tries ever stronger damping until a step lowers the objective. lambda carries over
        // between iterations; from 1 it allows 17 tries before it passes 1e10, and then the fit
        // ends with x unchanged.
        while (lambda < 1e10) {
            // Marquardt's scaling, and a little of each station's largest
            // curvature, so that a parameter that neither the data nor the
            // ties see does not run off.
            Sparse damped = a;
            for (Eigen::Index i = 0; i < damped.rows(); ++i) {
                const std::size_t s = static_cast<std::size_t>(i / p);
                damped.coeffRef(i, i) += lambda * (a.coeff(i, i) + 1e-6 * largest[s] + 1e-12);
            }
            solver.factorize(damped);
            if (solver.info() != Eigen::Success) {
                lambda *= 4;
                continue;
            }
            VectorXd step = solver.solve(-g);
            const double most = step.cwiseAbs().maxCoeff();
            // No parameter moves by more than 1 in its logarithm, a factor of e, in one step;
            // scaling the whole step keeps its direction.
            if (most > 1.0) step /= most;
            VectorXd trial = x + step;
            problem.hold(trial);
            std::vector<double> trial_data;
            const double trial_phi = problem.objective(trial, &trial_data);
            // A response that overflowed or is not a number counts as a failed step, like one that
            // does not lower the objective.
            if (std::isfinite(trial_phi) && trial_phi < phi) {
                const double gain = phi - trial_phi;
                x = trial;
                phi = trial_phi;
                data = trial_data;
                lambda = std::max(lambda / 3, 1e-7);
                // A small gain is still kept, but it ends the fit: at an objective of 99 a step
                // must gain more than 0.001 for another iteration to follow.
                moved = gain > 1e-5 * (1 + phi);
                break;
            }
            lambda *= 4;
        }
        if (!moved) break;
    }

    LateralFit out;
    std::size_t readings = 0;
    double total = 0.0;
    for (std::size_t s = 0; s < stations.size(); ++s) {
        EarthLayers e = earth_of(problem.block(x, s), n);
        // Held values as given, not through their logarithm.
        for (int k = 0; k < p; ++k) {
            if (!problem.setup(s).held[k]) continue;
            (k < n ? e.resistivity[k] : e.thickness[k - n]) = problem.setup(s).held_given[k];
        }
        // Taken from the model as handed out, with the held values put back exactly, whereas chi2
        // below sums the solver's own terms.
        out.misfit.push_back(weighted_misfit(stations[s].data, e));
        out.earth.push_back(e);
        readings += stations[s].data.rhoa.size();
        total += data[s];
    }
    out.chi2 = readings ? total / static_cast<double>(readings) : 0.0;
    out.constraint = problem.constraint_term(x);
    // Data, ties and priors together, while chi2 is the data's share alone, per reading.
    out.objective = phi;
    out.iterations = it + 1;
    return out;
}

// Linearised ranges: the objective is taken as a quadratic around the fit, so the models allowed
// form an ellipsoid in the log parameters. Needs a fit with at least one station. Throws
// InversionError when the normal matrix cannot be factorised.
std::vector<Ranges> lateral_ranges(std::span<const LateralStation> stations, const LateralFit& fit,
                                   const LateralOptions& options, int models, std::uint64_t seed,
                                   const ForEach& for_each) {
    const int n = static_cast<int>(fit.earth.front().resistivity.size());
    const Problem problem(stations, n, options, for_each);
    const int p = problem.p();
    VectorXd x(problem.size());
    for (std::size_t s = 0; s < stations.size(); ++s) {
        x.segment(static_cast<Eigen::Index>(s) * p, p) = theta_of(fit.earth[s]);
    }
    Sparse a;
    VectorXd g;
    std::vector<double> largest;
    problem.normal_equations(x, a, g, largest);
    // A parameter that nothing sees gets a little curvature, as in the fit.
    for (Eigen::Index i = 0; i < a.rows(); ++i) {
        a.coeffRef(i, i) += 1e-9 * largest[static_cast<std::size_t>(i / p)] + 1e-12;
    }
    Eigen::SimplicialLDLT<Sparse> solver(a);
    if (solver.info() != Eigen::Success) throw InversionError("the joint problem is singular");

    ContourLevels levels;
    load_contour_levels(levels);
    std::vector<Ranges> out(stations.size());
    for_each(stations.size(), [&](std::size_t s) {
        const Setup& setup = problem.setup(s);
        std::vector<int> free;
        for (int k = 0; k < p; ++k) {
            if (!setup.held[k]) free.push_back(k);
        }
        const int f = static_cast<int>(free.size());
        // The station's block of the inverse of the normal matrix.
        MatrixXd c = MatrixXd::Zero(p, p);
        // One solve per free parameter gives that column of the inverse. Solving with the matrix
        // of the whole line lets the neighbours move along; inverting the station's own block
        // would hold them still and make the ranges too narrow.
        for (int j : free) {
            VectorXd e = VectorXd::Zero(problem.size());
            e[static_cast<Eigen::Index>(s) * p + j] = 1.0;
            const VectorXd col = solver.solve(e);
            for (int k : free) c(k, j) = col[static_cast<Eigen::Index>(s) * p + k];
        }
        const VectorXd theta = problem.block(x, s);
        const EarthLayers& best = fit.earth[s];
        Ranges r;
        r.chi2_best = residuals(stations[s].data, problem.plan(s), theta, n).squaredNorm();
        const double q = chi_square_quantile(0.9, std::max(f, 1));
        r.chi2_limit = r.chi2_best + q;
        // Each quantity's extent over the ellipsoid: its log plus or minus
        // sqrt(q a' C a) for its gradient a, within the search box; an end
        // the box cuts is open (the data set no limit there), never the
        // ellipsoid's number beyond every model the fit may take.
        auto range = [&](const VectorXd& a, double value) {
            // With one free parameter q is 2.71; a variance of 0.04 gives half = 0.33, and a
            // resistivity of 100 ranges from 72 to 139.
            const double half = std::sqrt(std::max(q * a.dot(c * a), 0.0));
            double least = 0.0, most = 0.0;
            for (int k = 0; k < p; ++k) {
                const double lo = setup.held[k] ? setup.held_value[k] : setup.lo[k];
                const double hi = setup.held[k] ? setup.held_value[k] : setup.hi[k];
                // The least and greatest value the box allows the combination: for a conductance,
                // ln h - ln rho, the least takes the lowest h and the highest rho.
                least += a[k] > 0 ? a[k] * lo : a[k] * hi;
                most += a[k] > 0 ? a[k] * hi : a[k] * lo;
            }
            const double at = std::log(value);
            Range out{std::min(value, std::exp(std::max(at - half, least))), value,
                      std::max(value, std::exp(std::min(at + half, most)))};
            // A quantity made of held values alone has half = 0 and is not open, although it
            // stands on its bounds.
            out.open_lo = half > 0 && at - half <= least;
            out.open_hi = half > 0 && at + half >= most;
            return out;
        };
        for (int k = 0; k < n; ++k) {
            LayerRanges l;
            VectorXd a = VectorXd::Unit(p, k);
            l.rho = range(a, best.resistivity[k]);
            if (k < n - 1) {
                const VectorXd h = VectorXd::Unit(p, n + k);
                const double hk = best.thickness[k], rk = best.resistivity[k];
                l.thickness = range(h, hk);
                // The logarithm of h / rho is ln h - ln rho and that of h rho their sum, hence the
                // difference and the sum of the unit vectors.
                l.conductance = range(h - a, hk / rk);
                l.transverse_resistance = range(h + a, hk * rk);
            }
            r.layers.push_back(l);
        }

        // Models drawn uniformly in the ellipsoid, for the bands and envelope.
        MatrixXd shape = MatrixXd::Zero(p, f);
        if (f > 0) {
            MatrixXd cf(f, f);
            for (int i = 0; i < f; ++i)
                for (int k = 0; k < f; ++k) cf(i, k) = c(free[i], free[k]);
            // The root maps the unit ball onto the ellipsoid. Rounding can leave an eigenvalue
            // slightly below 0, whose square root would spoil every draw, so it is cut at 0. The
            // rows of held parameters stay 0 in shape, and the draws do not move them.
            Eigen::SelfAdjointEigenSolver<MatrixXd> eig(cf);
            const MatrixXd root =
                eig.eigenvectors() * (q * eig.eigenvalues().cwiseMax(0.0)).cwiseSqrt().asDiagonal();
            for (int i = 0; i < f; ++i) shape.row(free[i]) = root.row(i);
        }
        // A generator per station, seeded from its index, so that the draws are the same in
        // whatever order the stations are run.
        std::mt19937_64 rng(seed + 0x9E3779B97F4A7C15ull * (s + 1));
        std::normal_distribution<double> normal;
        std::uniform_real_distribution<double> uniform;

        const std::vector<Pick> best_picks = picks_of(best, levels);
        std::vector<int> crossing(best_picks.size());
        // Numbers the picks of one level from the top: levels 10, 20, 10 become crossings 1, 1, 2,
        // by which the picks of a drawn model are matched.
        for (std::size_t k = 0; k < best_picks.size(); ++k) {
            for (std::size_t e = 0; e < k; ++e)
                crossing[k] += best_picks[e].value == best_picks[k].value;
            ++crossing[k];
        }
        std::vector<double> pick_lo(best_picks.size(), std::numeric_limits<double>::infinity());
        std::vector<double> pick_hi(best_picks.size(), -std::numeric_limits<double>::infinity());
        std::vector<int> pick_count(best_picks.size(), 0);
        const std::vector<double> best_depths = bottom_depths(best);
        std::vector<double> grid;
        // Depths in equal ratios from a tenth of the first boundary to ten times the last:
        // boundaries at 2 and 10 m give 0.2 to 100 m.
        const double top = best_depths.front() / 10;
        const double bottom = 10 * best_depths[static_cast<std::size_t>(std::max(0, n - 2))];
        constexpr int kDepths = 120;
        for (int k = 0; k < kDepths; ++k)
            grid.push_back(top * std::pow(bottom / top, k / (kDepths - 1.0)));
        std::vector<double> env_lo(grid.size(), std::numeric_limits<double>::infinity());
        std::vector<double> env_hi(grid.size(), 0.0);
        // The envelope takes the best too; the picks' share is of the drawn.
        auto take = [&](const EarthLayers& e, bool drawn) {
            const std::vector<double> d = bottom_depths(e);
            std::size_t layer = 0;
            // The grid ascends, so layer only moves forward; a depth exactly on a boundary belongs
            // to the layer below it.
            for (std::size_t k = 0; k < grid.size(); ++k) {
                while (layer + 1 < d.size() && grid[k] >= d[layer]) ++layer;
                env_lo[k] = std::min(env_lo[k], e.resistivity[layer]);
                env_hi[k] = std::max(env_hi[k], e.resistivity[layer]);
            }
            if (!drawn) return;
            const std::vector<Pick> picks = picks_of(e, levels);
            for (std::size_t k = 0; k < best_picks.size(); ++k) {
                int seen = 0;
                for (const Pick& pk : picks) {
                    if (pk.value == best_picks[k].value && ++seen == crossing[k]) {
                        pick_lo[k] = std::min<double>(pick_lo[k], pk.depth);
                        pick_hi[k] = std::max<double>(pick_hi[k], pk.depth);
                        ++pick_count[k];
                        break;
                    }
                }
            }
        };
        take(best, false);
        for (int m = 0; m < models; ++m) {
            VectorXd u(std::max(f, 1));
            for (Eigen::Index k = 0; k < u.size(); ++k) u[k] = normal(rng);
            u.normalize();
            // A normalised normal vector has a uniform direction; the root of the radius makes up
            // for the volume growing as its f-th power. With f = 5, a draw of 0.5 gives a radius
            // of 0.87.
            u *= std::pow(uniform(rng), 1.0 / std::max(f, 1));
            // A model beyond the search box is none the fit could take.
            VectorXd t = f > 0 ? VectorXd(theta + shape * u.head(f)) : theta;
            for (int k : free) t[k] = std::clamp(t[k], setup.lo[k], setup.hi[k]);
            take(earth_of(t, n), true);
        }
        r.models = models;
        for (std::size_t k = 0; k < best_picks.size(); ++k) {
            const double d = best_picks[k].depth;
            PickRange pr;
            pr.contour = best_picks[k].value;
            pr.crossing = crossing[k];
            // A pick that no drawn model has still holds the infinite starting values; taking d in
            // turns its range into the best depth alone, with a share of 0.
            pr.depth = {std::min(pick_lo[k], d), d, std::max(pick_hi[k], d)};
            pr.share = models ? static_cast<double>(pick_count[k]) / models : 0.0;
            r.picks.push_back(pr);
        }
        // An envelope at a free resistivity's box edge is open there.
        for (std::size_t k = 0; k < grid.size(); ++k) {
            EnvelopePoint e{grid[k], env_lo[k], env_hi[k]};
            for (int j : free) {
                if (j >= n) continue;
                // Draws are clamped to the box, so an envelope that reached it equals the edge up
                // to rounding, which the 1e-9 allows for.
                e.open_lo = e.open_lo || env_lo[k] <= std::exp(setup.lo[j]) * (1 + 1e-9);
                e.open_hi = e.open_hi || env_hi[k] >= std::exp(setup.hi[j]) * (1 - 1e-9);
            }
            r.envelope.push_back(e);
        }
        out[s] = std::move(r);
    });
    return out;
}

}  // namespace vc::forward

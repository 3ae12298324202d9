#include "forward/inversion.hpp"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <unsupported/Eigen/SpecialFunctions>

#include "core/contours.hpp"
#include "core/error.hpp"
#include "core/layer_model.hpp"
#include "core/number_text.hpp"
#include "core/profile.hpp"
#include "forward/misfit.hpp"

namespace vc::forward {

using namespace vc::core;

// Notation. n layers; the full parameter vector theta holds ln rho_1 .. ln
// rho_n, then ln h_1 .. ln h_(n-1); x is the part of it that is free. The
// residual of reading i is r_i = (f_i - d_i) / (s_i d_i) with f the model's
// apparent resistivity, d the reading and s its relative error; X2 = sum r_i^2
// is the total chi2 and X2 / N the chi2 that is reported.

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr double kLeastRho = kLeastResistivity, kMostRho = kMostResistivity;

// The spacings the data reach.
struct Reach {
    double least = 0.0, most = 0.0;
};

Reach reach_of(const SoundingData& data) {
    Reach r{std::numeric_limits<double>::infinity(), 0.0};
    for (const Electrodes& e : data.spreads) {
        r.least = std::min(r.least, e.ab2);
        r.most = std::max(r.most, e.ab2);
    }
    return r;
}

// The apparent resistivity of the data at spacing l, interpolated on log-log
// axes between the nearest readings (the end readings beyond them).
double curve_at(const SoundingData& data, double l) {
    double below_l = 0.0, below_v = 0.0, above_l = 0.0, above_v = 0.0;
    for (std::size_t i = 0; i < data.rhoa.size(); ++i) {
        const double s = data.spreads[i].ab2;
        if (s <= l && s > below_l) below_l = s, below_v = data.rhoa[i];
        if (s >= l && (above_l == 0.0 || s < above_l)) above_l = s, above_v = data.rhoa[i];
    }
    if (below_l == 0.0) return above_v;
    if (above_l == 0.0 || above_l == below_l) return below_v;
    const double t = std::log(l / below_l) / std::log(above_l / below_l);
    return std::exp(std::log(below_v) + t * (std::log(above_v) - std::log(below_v)));
}

// The parameters of a fit of n layers, and which of them are free.
class Layout {
  public:
    Layout(const SoundingData& data, int n, std::span<const FixedParameter> fixes)
        : n_(n), theta_(2 * n - 1, 0.0), fixed_(2 * n - 1, false) {
        // Bounds: resistivities within a factor of 100 of the readings,
        // thicknesses from a thousandth of the shortest spacing to ten times
        // the longest.
        const Reach r = reach_of(data);
        double least = kMostRho, most = kLeastRho;
        for (const double v : data.rhoa) least = std::min(least, v), most = std::max(most, v);
        lo_.assign(2 * n - 1, std::log(std::max(kLeastRho, least / 1e2)));
        hi_.assign(2 * n - 1, std::log(std::min(kMostRho, most * 1e2)));
        for (int k = n; k < 2 * n - 1; ++k) {
            lo_[k] = std::log(r.least * 1e-3);
            hi_[k] = std::log(r.most * 10);
        }
        for (const FixedParameter& f : fixes) {
            const bool rho = f.kind == FixedParameter::Kind::resistivity;
            const bool depth = f.kind == FixedParameter::Kind::depth;
            const int most = rho ? n : n - 1;
            if (f.layer < 1 || f.layer > most) {
                throw InversionError(std::string("--fix ") +
                                     (rho     ? "rho"
                                      : depth ? "d"
                                              : "h") +
                                     std::to_string(f.layer) + ": the model has " +
                                     std::to_string(most) +
                                     (rho     ? " resistivities"
                                      : depth ? " boundaries"
                                              : " thicknesses"));
            }
            if (depth) {
                depths_.push_back({f.layer, std::log(f.value), f.value});
                continue;
            }
            const int k = rho ? f.layer - 1 : n + f.layer - 1;
            theta_[k] = std::log(f.value);
            fixed_[k] = true;
        }
        for (int k = 0; k < 2 * n - 1; ++k) {
            if (!fixed_[k]) free_.push_back(k);
        }
        for (const HeldDepth& d : depths_) check_held_depth(d);
    }

    int layers() const { return n_; }
    int free_count() const { return static_cast<int>(free_.size()); }
    bool is_fixed(int k) const { return fixed_[k]; }

    // The full vector with x in its free places.
    std::vector<double> full(const VectorXd& x) const {
        std::vector<double> t = theta_;
        for (int j = 0; j < free_count(); ++j) t[free_[j]] = x[j];
        return t;
    }
    VectorXd free_of(const std::vector<double>& theta) const {
        VectorXd x(free_count());
        for (int j = 0; j < free_count(); ++j) x[j] = theta[free_[j]];
        return x;
    }
    // x held inside the bounds.
    void clamp(VectorXd& x) const {
        for (int j = 0; j < free_count(); ++j)
            x[j] = std::clamp(x[j], lo_[free_[j]], hi_[free_[j]]);
    }
    double lower(int j) const { return lo_[free_[j]]; }
    double upper(int j) const { return hi_[free_[j]]; }
    // Which full entry free parameter j is.
    int index(int j) const { return free_[j]; }

    // The held depths' residuals at x: (ln d_K - ln held) / kHeldDepthSigma.
    int held_depths() const { return static_cast<int>(depths_.size()); }
    VectorXd depth_residuals(const VectorXd& x) const {
        const std::vector<double> t = full(x);
        VectorXd r(held_depths());
        for (int i = 0; i < held_depths(); ++i) {
            double d = 0.0;
            for (int k = 0; k < depths_[i].layer; ++k) d += std::exp(t[n_ + k]);
            r[i] = (std::log(d) - depths_[i].log_value) / kHeldDepthSigma;
        }
        return r;
    }
    // A start's thicknesses stretched so that it has the held depths: those
    // between two held depths (or the surface) in proportion.
    void with_held_depths(std::vector<double>& theta) const {
        std::vector<HeldDepth> held = depths_;
        std::sort(held.begin(), held.end(),
                  [](const HeldDepth& a, const HeldDepth& b) { return a.layer < b.layer; });
        int above = 0;
        double above_depth = 0.0;
        for (const HeldDepth& h : held) {
            const double want = h.value - above_depth;
            double have = 0.0;
            for (int k = above; k < h.layer; ++k) have += std::exp(theta[n_ + k]);
            if (want <= 0.0 || h.layer == above) continue;
            for (int k = above; k < h.layer; ++k) theta[n_ + k] += std::log(want / have);
            above = h.layer;
            above_depth = h.value;
        }
    }

    EarthLayers earth(const VectorXd& x) const {
        const std::vector<double> t = full(x);
        EarthLayers e;
        for (int k = 0; k < n_; ++k) e.resistivity.push_back(std::exp(t[k]));
        for (int k = n_; k < 2 * n_ - 1; ++k) e.thickness.push_back(std::exp(t[k]));
        return e;
    }

  private:
    struct HeldDepth {
        int layer = 0;
        double log_value = 0.0;
        double value = 0.0;  // as given
    };
    // A held depth that the thicknesses held above it already decide, or
    // leave no room for, asks the impossible.
    void check_held_depth(const HeldDepth& d) const {
        double held = 0.0;
        bool all = true;
        for (int k = 0; k < d.layer; ++k) {
            if (fixed_[n_ + k]) held += std::exp(theta_[n_ + k]);
            all = all && fixed_[n_ + k];
        }
        const std::string fix =
            "--fix d" + std::to_string(d.layer) + "=" + shortest_text(d.value) + ": ";
        if (all && std::fabs(std::log(held) - d.log_value) > kHeldDepthSigma)
            throw InversionError(fix + "the thicknesses held above it put that depth at " +
                                 shortest_text(held));
        if (!all && held >= d.value)
            throw InversionError(fix + "the thicknesses held above it already reach " +
                                 shortest_text(held));
    }
    int n_;
    std::vector<HeldDepth> depths_;
    std::vector<double> theta_;  // the fixed values; free places are overwritten
    std::vector<bool> fixed_;
    std::vector<int> free_;
    std::vector<double> lo_, hi_;
};

// The weighted residuals of a model, and their Jacobian in the free log
// parameters by central differences.
class Residuals {
  public:
    explicit Residuals(const SoundingData& data) : data_(data), plan_(data.spreads) {}

    // A model of contrasts beyond what the response can give within its bound
    // is no candidate: its residuals are so large that every step to it is
    // refused and the region never holds it.
    VectorXd of(const EarthLayers& earth) const {
        std::vector<double> f;
        try {
            f = apparent_resistivity(earth, plan_);
        } catch (const BeyondBound&) {
            return VectorXd::Constant(static_cast<Eigen::Index>(data_.rhoa.size()), 1e100);
        }
        VectorXd r(static_cast<Eigen::Index>(f.size()));
        for (std::size_t i = 0; i < f.size(); ++i) {
            r[static_cast<Eigen::Index>(i)] =
                (f[i] - data_.rhoa[i]) / (data_.error[i] * data_.rhoa[i]);
        }
        return r;
    }
    // With the held depths' residuals after the readings'.
    VectorXd of(const Layout& layout, const VectorXd& x) const {
        VectorXd r = of(layout.earth(x));
        if (layout.held_depths() == 0) return r;
        VectorXd all(r.size() + layout.held_depths());
        all << r, layout.depth_residuals(x);
        return all;
    }

    // Forward differences from the residuals r at x where the iteration
    // only needs a direction; central ones where the curvature itself is used.
    MatrixXd jacobian(const Layout& layout, const VectorXd& x, const VectorXd* r = nullptr) const {
        MatrixXd j(static_cast<Eigen::Index>(data_.rhoa.size()) + layout.held_depths(),
                   layout.free_count());
        for (int c = 0; c < layout.free_count(); ++c) {
            VectorXd up = x, down = x;
            if (r) {
                up[c] += 1e-6;
                j.col(c) = (of(layout, up) - *r) / 1e-6;
            } else {
                up[c] += 1e-5;
                down[c] -= 1e-5;
                j.col(c) = (of(layout, up) - of(layout, down)) / 2e-5;
            }
        }
        return j;
    }

  private:
    const SoundingData& data_;
    ResponsePlan plan_;
};

struct Minimum {
    VectorXd x;
    double objective = 0.0;  // X2 plus the penalty
    double x2 = 0.0;
    int iterations = 0;
};

// Marquardt-Levenberg on X2 + mu |D x + q|^2 (D empty: none; q empty: 0),
// from x.
Minimum damped_least_squares(const Residuals& res, const Layout& layout, VectorXd x,
                             const MatrixXd& penalty = {}, double mu = 0.0, int most = 80,
                             const VectorXd& offset = {}, double tolerance = 1e-4,
                             int refresh = 1) {
    layout.clamp(x);
    if (x.size() == 0) {
        // Nothing free: the model as it is held.
        const double x2 = res.of(layout, x).squaredNorm();
        return {x, x2, x2, 0};
    }
    // The residuals of the last model evaluated, so that an accepted step's
    // are not computed again.
    VectorXd last;
    auto objective = [&](const VectorXd& at, double& x2) {
        last = res.of(layout, at);
        x2 = last.squaredNorm();
        if (!penalty.size()) return x2;
        return x2 + mu * (offset.size() ? VectorXd(penalty * at + offset) : VectorXd(penalty * at))
                             .squaredNorm();
    };
    double x2 = 0.0;
    double phi = objective(x, x2);
    VectorXd r = last;  // at x
    double lambda = 1.0;
    int it = 0;
    // The Jacobian made afresh every refresh iterations, carried between by
    // Broyden's update along each accepted step.
    MatrixXd j;
    for (; it < most; ++it) {
        if (it % refresh == 0) j = res.jacobian(layout, x, &r);
        MatrixXd a = j.transpose() * j;
        VectorXd g = j.transpose() * r;
        if (penalty.size()) {
            a += mu * penalty.transpose() * penalty;
            g += mu * penalty.transpose() *
                 (offset.size() ? VectorXd(penalty * x + offset) : VectorXd(penalty * x));
        }
        bool moved = false;
        while (lambda < 1e10) {
            MatrixXd damped = a;
            // Marquardt's scaling, and a little of the largest curvature so
            // that a parameter the data do not see does not run off.
            const double floor = 1e-6 * a.diagonal().maxCoeff() + 1e-12;
            for (Eigen::Index k = 0; k < a.rows(); ++k) {
                damped(k, k) += lambda * (a(k, k) + floor);
            }
            VectorXd step = damped.ldlt().solve(-g);
            // No move beyond a factor e of any value at once.
            const double largest = step.cwiseAbs().maxCoeff();
            if (largest > 1.0) step /= largest;
            VectorXd trial = x + step;
            layout.clamp(trial);
            double trial_x2 = 0.0;
            const double trial_phi = objective(trial, trial_x2);
            if (std::isfinite(trial_phi) && trial_phi < phi) {
                const double gain = phi - trial_phi;
                const VectorXd moved_by = trial - x;
                if (refresh > 1 && moved_by.squaredNorm() > 0) {
                    j += (last - r - j * moved_by) * moved_by.transpose() / moved_by.squaredNorm();
                }
                x = trial;
                r = last;
                phi = trial_phi;
                x2 = trial_x2;
                lambda = std::max(lambda / 3, 1e-7);
                moved = gain > tolerance * (1 + phi);
                break;
            }
            lambda *= 4;
        }
        if (!moved) break;
    }
    return {x, phi, x2, it + 1};
}

// Starting models of n layers from the data: boundaries spread over the
// depths the spacings see (shifted by depth_factor), each layer's resistivity
// the curve at about twice its depth, contrasts stretched by contrast.
std::vector<double> starting_model(const SoundingData& data, int n, double depth_factor,
                                   double contrast) {
    const Reach r = reach_of(data);
    const double top = r.least * depth_factor, bottom = r.most / 10 * depth_factor;
    std::vector<double> bounds;
    for (int k = 0; k < n - 1; ++k) {
        const double t = n == 2 ? 0.5 : static_cast<double>(k) / (n - 2);
        bounds.push_back(std::exp(std::log(top) + t * (std::log(bottom) - std::log(top))));
    }
    std::vector<double> log_rho;
    for (int k = 0; k < n; ++k) {
        double depth;
        if (k == 0) {
            depth = r.least / 2;
        } else if (k == n - 1) {
            depth = r.most;
        } else {
            depth = std::sqrt(bounds[k - 1] * bounds[k]);
        }
        log_rho.push_back(std::log(curve_at(data, std::clamp(2 * depth, r.least, r.most))));
    }
    double mean = 0.0;
    for (const double v : log_rho) mean += v / n;
    std::vector<double> theta;
    for (const double v : log_rho) theta.push_back(mean + contrast * (v - mean));
    for (int k = 0; k < n - 1; ++k) {
        theta.push_back(std::log(k == 0 ? bounds[0] : bounds[k] - bounds[k - 1]));
    }
    return theta;
}

void check_data(const SoundingData& data, int free) {
    const std::size_t n = data.rhoa.size();
    if (n != data.spreads.size() || n != data.error.size()) {
        throw InversionError("the readings, spacings and errors differ in number");
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!(data.rhoa[i] > 0) || !(data.error[i] > 0) || !(data.spreads[i].ab2 > 0) ||
            !std::isfinite(data.rhoa[i])) {
            throw InversionError("reading " + std::to_string(i + 1) +
                                 " has an apparent resistivity, error or spacing not above 0");
        }
    }
    if (static_cast<int>(n) < free) {
        throw InversionError(std::to_string(n) + " readings are too few for " +
                             std::to_string(free) + " free parameters");
    }
}

Fit fit_of(const SoundingData& data, const Layout& layout, const Minimum& m) {
    Fit f;
    f.earth = layout.earth(m.x);
    // A resistivity the fit could take no further: the data want one beyond
    // what it takes, and the model would only show the limit.
    for (std::size_t k = 0; k < f.earth.resistivity.size(); ++k) {
        const double v = f.earth.resistivity[k];
        if (v <= kLeastRho * (1 + 1e-9) || v >= kMostRho * (1 - 1e-9)) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "layer %zu's resistivity runs to %g ohm-m, the %s the fit takes: "
                          "the data want one beyond it",
                          k + 1, v <= kLeastRho * (1 + 1e-9) ? kLeastRho : kMostRho,
                          v <= kLeastRho * (1 + 1e-9) ? "least" : "most");
            throw InversionError(text);
        }
    }
    f.misfit = weighted_misfit(data, f.earth);
    f.iterations = m.iterations;
    f.free = layout.free_count();
    return f;
}

// A linear bound a . x <= b on the free parameters, beside the search box.
struct LinearBound {
    VectorXd a;
    double b = 0.0;
};

// An objective of the most-squares search over the free parameters: its
// value at x (none where it is not defined, a pick the model does not have)
// and its gradient there; its bounds confine the search further (to the
// models in which a pick stays on one segment of the profile).
struct Objective {
    std::function<std::optional<double>(const VectorXd&)> value;
    std::function<VectorXd(const VectorXd&)> gradient;
    std::vector<LinearBound> bounds;
};

struct Extreme {
    VectorXd x;
    double value = 0.0;
    bool open = false;  // the search box, not the data, ended it
    MatrixXd jacobian;  // at x, as the search last had it
};

// The region X2 <= limit inside the search box [lo, hi].
struct Region {
    const Residuals& res;
    const Layout& layout;
    VectorXd lo, hi;
    double limit = 0.0;

    Region(const Residuals& r, const Layout& l, double x2_limit)
        : res(r), layout(l), limit(x2_limit) {
        const int p = layout.free_count();
        lo.resize(p);
        hi.resize(p);
        for (int k = 0; k < p; ++k) lo[k] = layout.lower(k), hi[k] = layout.upper(k);
    }
    bool inside(const VectorXd& x) const {
        for (Eigen::Index k = 0; k < x.size(); ++k) {
            if (x[k] < lo[k] || x[k] > hi[k]) return false;
        }
        return res.of(layout, x).squaredNorm() <= limit;
    }
};

// An orthonormal basis of the vectors orthogonal to every row given (p
// columns when there are none).
MatrixXd null_space(const std::vector<VectorXd>& rows, int p) {
    if (rows.empty()) return MatrixXd::Identity(p, p);
    MatrixXd a(p, static_cast<Eigen::Index>(rows.size()));
    for (std::size_t k = 0; k < rows.size(); ++k) a.col(static_cast<Eigen::Index>(k)) = rows[k];
    const Eigen::ColPivHouseholderQR<MatrixXd> qr(a);
    const MatrixXd q = qr.householderQ() * MatrixXd::Identity(p, p);
    return q.rightCols(p - qr.rank());
}

// The linearised problem at x: the largest grad . d over the ellipsoid
// |r + J d|^2 <= limit, with the constraints held that x lies on and the
// step would cross (the box's faces, the objective's bounds: an active set),
// the step taken in the null space z of their rows.
struct LinearStep {
    VectorXd d;
    MatrixXd z;
    Eigen::LDLT<MatrixXd> normal;  // of (J z)^T (J z)
    VectorXd u;                    // normal^-1 z^T grad
    double q = 0.0;                // grad^T z u
};

LinearStep linearised_step(const Region& region, const MatrixXd& j, const VectorXd& r,
                           const VectorXd& grad, const VectorXd& x,
                           const std::vector<LinearBound>& bounds) {
    const int p = static_cast<int>(x.size());
    std::vector<bool> held_box(p, false), held_bound(bounds.size(), false);
    LinearStep s;
    for (std::size_t pass = 0; pass <= p + bounds.size(); ++pass) {
        std::vector<VectorXd> rows;
        for (int k = 0; k < p; ++k) {
            if (held_box[k]) rows.push_back(VectorXd::Unit(p, k));
        }
        for (std::size_t b = 0; b < bounds.size(); ++b) {
            if (held_bound[b]) rows.push_back(bounds[b].a);
        }
        s.z = null_space(rows, p);
        s.d = VectorXd::Zero(p);
        s.q = 0.0;
        if (s.z.cols() == 0) break;
        const MatrixXd jz = j * s.z;
        MatrixXd a = jz.transpose() * jz;
        a.diagonal().array() += 1e-10 * a.diagonal().maxCoeff() + 1e-14;
        s.normal.compute(a);
        const VectorXd d0 = -s.normal.solve(jz.transpose() * r);
        const double m0 = (r + jz * d0).squaredNorm();
        const VectorXd gz = s.z.transpose() * grad;
        s.u = s.normal.solve(gz);
        s.q = gz.dot(s.u);
        const double t = s.q > 0 ? std::sqrt(std::max(region.limit - m0, 0.0) / s.q) : 0.0;
        s.d = s.z * (d0 + t * s.u);
        bool changed = false;
        for (int k = 0; k < p; ++k) {
            if (held_box[k]) continue;
            if ((x[k] <= region.lo[k] + 1e-9 && s.d[k] < 0) ||
                (x[k] >= region.hi[k] - 1e-9 && s.d[k] > 0)) {
                held_box[k] = changed = true;
            }
        }
        for (std::size_t b = 0; b < bounds.size(); ++b) {
            if (held_bound[b]) continue;
            if (bounds[b].a.dot(x) >= bounds[b].b - 1e-9 && bounds[b].a.dot(s.d) > 0) {
                held_bound[b] = changed = true;
            }
        }
        if (!changed) break;
    }
    return s;
}

// x + d inside the box, cut short where it would cross one of the bounds.
VectorXd step_within(const Region& region, const VectorXd& x, const VectorXd& d,
                     const std::vector<LinearBound>& bounds) {
    double part = 1.0;
    for (const LinearBound& b : bounds) {
        const double along = b.a.dot(d);
        if (along > 0 && b.a.dot(x + d) > b.b)
            part = std::min(part, std::max(0.0, (b.b - b.a.dot(x)) / along));
    }
    return (x + part * d).cwiseMax(region.lo).cwiseMin(region.hi);
}

// A trial that left the region brought back, along the direction that
// lowers X2 fastest while keeping grad . d (so that a linear objective keeps
// its gain): as far as the linear model says reaches the limit, a little
// further, else the whole way to that direction's least X2.
struct Restored {
    VectorXd x, r;
};
std::optional<Restored> restore(const Region& region, const LinearStep& s, const MatrixXd& j,
                                const VectorXd& trial, const VectorXd& rt) {
    if (s.z.cols() == 0 || !(s.q > 0)) return std::nullopt;
    const VectorXd h = (j * s.z).transpose() * rt;
    const VectorXd e = -s.z * (s.normal.solve(h) - s.u * (s.u.dot(h) / s.q));
    const std::vector<double> taus = {1.0};
    for (const double tau : taus) {
        const VectorXd back = (trial + tau * e).cwiseMax(region.lo).cwiseMin(region.hi);
        VectorXd rb = region.res.of(region.layout, back);
        if (rb.squaredNorm() <= region.limit) return Restored{back, std::move(rb)};
    }
    return std::nullopt;
}

// Open: the box holds a parameter on which the objective itself leans
// outward (its gradient there at least 0.05), not only one that the
// region's shape leads to.
bool leans_on_box(const Region& region, const VectorXd& grad, const VectorXd& x) {
    for (Eigen::Index k = 0; k < x.size(); ++k) {
        if ((x[k] <= region.lo[k] + 1e-6 && grad[k] <= -0.05) ||
            (x[k] >= region.hi[k] - 1e-6 && grad[k] >= 0.05)) {
            return true;
        }
    }
    return false;
}

// Gains below these (in the log of the objective) end a search: of a
// layer's quantity, of a pick's depth.
constexpr double kGainTolerance = 1e-5, kPickTolerance = 1e-4;

// Most squares (Jackson 1976): the extreme of sign * g over the region X2 <=
// limit inside the search box (and the objective's bounds), from a model x
// of the region whose Jacobian is j. Each step solves the linearised problem
// (linearised_step) within a trust length in the log parameters; a step
// that leaves the region is brought back (restore), else the trust length
// shrinks. The Jacobian is carried along by Broyden's update after each step
// and made afresh after a step that failed on an updated one, or every 8.
// The search ends where the linearised problem, or three steps in a row, gain
// less than tolerance.
Extreme most_squares(const Region& region, const Objective& g, double sign, VectorXd x, MatrixXd j,
                     double tolerance = kGainTolerance, int most = 40) {
    double trust = 1.0;
    const Residuals& res = region.res;
    const Layout& layout = region.layout;
    VectorXd r = res.of(layout, x);
    if (j.size() == 0) j = res.jacobian(layout, x, &r);
    const std::optional<double> start = g.value(x);
    Extreme best{x, start ? *start : 0.0, false, j};
    if (!start) return best;
    double value = *start;
    int updates = 0, slow = 0;
    for (int it = 0; it < most && trust > 1e-7; ++it) {
        const VectorXd grad = sign * g.gradient(x);
        const LinearStep s = linearised_step(region, j, r, grad, x, g.bounds);
        const double longest = s.d.cwiseAbs().maxCoeff();
        // The linearised problem gains no more: the extreme.
        if (longest == 0.0 || grad.dot(s.d) < tolerance) break;
        VectorXd trial = step_within(
            region, x, longest > trust ? VectorXd(s.d * (trust / longest)) : s.d, g.bounds);
        VectorXd rt = res.of(layout, trial);
        if (!(rt.squaredNorm() <= region.limit)) {
            if (std::optional<Restored> back = restore(region, s, j, trial, rt)) {
                trial = std::move(back->x);
                rt = std::move(back->r);
            }
        }
        const std::optional<double> v = g.value(trial);
        if (!(rt.squaredNorm() <= region.limit) || !v) {
            if (updates > 0) {
                j = res.jacobian(layout, x, &r);
                updates = 0;
                trust = std::min(trust, longest);
            } else {
                trust = std::min(trust, longest) / 4;
            }
            continue;
        }
        const double gain = sign * (*v - value);
        const VectorXd step = trial - x;
        if (++updates >= 8) {
            j = res.jacobian(layout, trial, &rt);
            updates = 0;
        } else if (step.squaredNorm() > 0) {
            j += (rt - r - j * step) * step.transpose() / step.squaredNorm();
        }
        x = trial;
        r = rt;
        value = *v;
        if (sign * (value - best.value) > 0) best = {x, value, false, j};
        slow = gain < tolerance ? slow + 1 : 0;
        if (slow >= 3) break;
        trust = std::min(1.0, trust * 2);
    }
    best.open = leans_on_box(region, sign * g.gradient(best.x), best.x);
    return best;
}
}  // namespace

// The single-precision value the model file gives v (written with 9
// significant digits, read back as a float).
float as_stored(double v) {
    float f = 0.0f;
    parse_number(model_number_text(v), f);
    return f;
}

// The picks of a model as the core finds them; none for a model the core
// cannot profile (fewer than three layers).
std::vector<Pick> picks_of(const EarthLayers& earth, const ContourLevels& levels) {
    const std::vector<double> depths = bottom_depths(earth);
    LayerModel model;
    model.layer_count = static_cast<std::int16_t>(depths.size());
    for (std::size_t i = 0; i < depths.size(); ++i) {
        model.set_bottom_depth(static_cast<int>(i + 1), as_stored(depths[i]));
        model.set_resistivity(static_cast<int>(i + 1), as_stored(earth.resistivity[i]));
    }
    std::vector<Pick> out;
    try {
        Profile profile;
        PickList picks;
        build_profile(model, profile);
        pick_contours(profile, levels, picks);
        for (int p = 1; p <= picks.count; ++p) out.push_back(picks.pick(p));
    } catch (const RunTimeError&) {
        out.clear();
    }
    return out;
}

LineFix parse_fix(const std::string& text, FixDepths depths) {
    LineFix f;
    std::size_t at = std::string::npos;
    if (text.rfind("rho", 0) == 0) {
        f.kind = LineFix::Kind::resistivity;
        at = 3;
    } else if (text.rfind("h", 0) == 0) {
        f.kind = LineFix::Kind::thickness;
        at = 1;
    } else if (depths == FixDepths::taken && text.rfind("d", 0) == 0) {
        f.kind = LineFix::Kind::depth;
        at = 1;
    }
    const std::size_t equals = text.find('=');
    bool good = at != std::string::npos && equals != std::string::npos && equals > at;
    if (good) {
        const char* eq = text.data() + equals;
        auto [end, ec] = std::from_chars(text.data() + at, eq, f.layer);
        good = ec == std::errc() && end == eq && f.layer >= 1;
        const char* last = text.data() + text.size();
        auto [vend, vec] = std::from_chars(eq + 1, last, f.value);
        good = good && vec == std::errc() && vend == last && std::isfinite(f.value) && f.value > 0;
    }
    if (good) return f;
    // A fault in a depth names the depth's form too.
    if (f.kind == LineFix::Kind::depth) {
        throw InversionError(
            "--fix wants rhoK=VALUE, hK=VALUE or dK=VALUE with K a layer from 1 and VALUE "
            "above 0, not '" +
            text + "'");
    }
    throw InversionError(
        "--fix wants rhoK=VALUE or hK=VALUE with K a layer from 1 and "
        "VALUE above 0, not '" +
        text + "'");
}

WeightedMisfit weighted_misfit(const SoundingData& data, const EarthLayers& earth) {
    // The fits' data hold every error (check_data).
    const Misfit m = misfit_of(apparent_resistivity(earth, data.spreads), data.rhoa, data.error,
                               ChiTerm::square_over_square);
    return {m.chi2.value_or(std::numeric_limits<double>::infinity()), m.rms_percent};
}

std::vector<double> bottom_depths(const EarthLayers& earth) {
    std::vector<double> d;
    double at = 0.0;
    for (const double h : earth.thickness) d.push_back(at += h);
    d.push_back(at > 0 ? 2 * at : 1.0);
    return d;
}

std::vector<FixedParameter> fixes_within(std::span<const FixedParameter> fixes, int n) {
    std::vector<FixedParameter> out;
    for (const FixedParameter& f : fixes) {
        const bool rho = f.kind == FixedParameter::Kind::resistivity;
        if (f.layer <= (rho ? n : n - 1)) out.push_back(f);
    }
    return out;
}

namespace {

// The starts from a fit of one layer fewer: each of its layers split in two
// (the upper half more resistive, then the lower), the half-space under a new
// layer as thick as the depth of its top.
std::vector<std::vector<double>> split_starts(const EarthLayers& fewer) {
    std::vector<std::vector<double>> starts;
    const std::size_t n = fewer.resistivity.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (const double c : {2.0, 0.5}) {
            EarthLayers e;
            for (std::size_t k = 0; k < n; ++k) {
                const double rho = fewer.resistivity[k];
                if (k != i) {
                    e.resistivity.push_back(rho);
                    if (k + 1 < n) e.thickness.push_back(fewer.thickness[k]);
                    continue;
                }
                e.resistivity.push_back(rho * c);
                e.resistivity.push_back(rho / c);
                if (k + 1 < n) {
                    e.thickness.push_back(fewer.thickness[k] / 2);
                    e.thickness.push_back(fewer.thickness[k] / 2);
                } else {
                    double depth = 0.0;
                    for (const double h : fewer.thickness) depth += h;
                    e.thickness.push_back(depth > 0 ? depth : 1.0);
                }
            }
            std::vector<double> theta;
            for (const double v : e.resistivity) theta.push_back(std::log(v));
            for (const double v : e.thickness) theta.push_back(std::log(v));
            starts.push_back(std::move(theta));
        }
    }
    return starts;
}

// The best of n layers from the starts of the data and, where given, of a fit
// of n - 1 layers: every start iterated a little, the three best of them to
// the end.
Fit fit_from(const SoundingData& data, int layers, std::span<const FixedParameter> fixes,
             const EarthLayers* fewer) {
    const Layout layout(data, layers, fixes);
    check_data(data, layout.free_count());
    const Residuals res(data);
    // The depths shifted and the contrasts of the curve as they are and
    // stretched, so that no local minimum decides.
    std::vector<std::vector<double>> starts;
    for (const double depth : {0.3, 0.6, 1.2}) {
        for (const double contrast : {1.0, 2.0}) {
            starts.push_back(starting_model(data, layers, depth, contrast));
        }
    }
    if (fewer) {
        for (std::vector<double>& t : split_starts(*fewer)) starts.push_back(std::move(t));
    }
    std::vector<Minimum> screened;
    for (std::vector<double>& t : starts) {
        layout.with_held_depths(t);
        // The fixed values take their places in the full vector.
        screened.push_back(
            damped_least_squares(res, layout, layout.free_of(t), {}, 0.0, 8, {}, 1e-4, 4));
    }
    std::sort(screened.begin(), screened.end(),
              [](const Minimum& a, const Minimum& b) { return a.objective < b.objective; });
    Minimum best;
    best.objective = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < std::min<std::size_t>(3, screened.size()); ++k) {
        Minimum m = damped_least_squares(res, layout, screened[k].x);
        m.iterations += screened[k].iterations;
        if (m.objective < best.objective) best = m;
    }
    return fit_of(data, layout, best);
}

// Of the models whose X2 is within 1 % of the best's, the least extreme: the
// fit again with a weak pull of each free log parameter toward its
// neighbour's (a resistivity toward the next one down, a thickness toward the
// next one down, the last toward the one above), the strongest pull of 1,
// 0.1, 0.01 and 0.001 (per unit of X2) that keeps X2 within 1 %. A parameter
// the data do not hold (a half-space that could be any more resistive) then
// stops where the data begin to care, not at the edge of the search box.
Fit least_extreme(const SoundingData& data, std::span<const FixedParameter> fixes,
                  const Fit& best) {
    const int n = static_cast<int>(best.earth.resistivity.size());
    const Layout layout(data, n, fixes);
    if (layout.free_count() == 0) return best;
    const Residuals res(data);
    std::vector<double> theta;
    for (const double v : best.earth.resistivity) theta.push_back(std::log(v));
    for (const double v : best.earth.thickness) theta.push_back(std::log(v));
    const VectorXd x0 = layout.free_of(theta);
    const double x2_best = res.of(layout, x0).squaredNorm();
    // Rows: neighbouring resistivities, then neighbouring thicknesses.
    const int rows = (n - 1) + std::max(0, n - 2);
    MatrixXd d_full = MatrixXd::Zero(rows, 2 * n - 1);
    int row = 0;
    for (int k = 0; k + 1 < n; ++k, ++row) {
        d_full(row, k) = 1;
        d_full(row, k + 1) = -1;
    }
    for (int k = n; k + 1 < 2 * n - 1; ++k, ++row) {
        d_full(row, k) = 1;
        d_full(row, k + 1) = -1;
    }
    MatrixXd d(rows, layout.free_count());
    VectorXd q = VectorXd::Zero(rows);
    for (int j = 0; j < layout.free_count(); ++j) d.col(j) = d_full.col(layout.index(j));
    for (int k = 0; k < 2 * n - 1; ++k) {
        if (layout.is_fixed(k)) q += d_full.col(k) * theta[k];
    }
    // Each pull from the model of the one before, stronger, then once more
    // between the last that took too much and the first that kept X2.
    VectorXd from = x0;
    int iterations = best.iterations;
    double taken = 0.0, refused = 0.0;
    std::optional<Minimum> kept;
    for (const double mu : {1.0, 0.1, 0.01, 0.001}) {
        const Minimum m = damped_least_squares(res, layout, from, d, mu, 40, q, 1e-7);
        iterations += m.iterations;
        if (m.x2 <= 1.01 * x2_best) {
            kept = m;
            taken = mu;
            break;
        }
        refused = mu;
        from = m.x;
    }
    if (!kept) return best;
    if (refused > 0) {
        const Minimum m =
            damped_least_squares(res, layout, from, d, std::sqrt(taken * refused), 40, q, 1e-7);
        iterations += m.iterations;
        if (m.x2 <= 1.01 * x2_best) kept = m;
    }
    // A parameter still at the edge of the box: the data push it there, but
    // the models within 1 % reach further in; it takes the furthest of them
    // toward its neighbour's value along its own axis (bisection, 12 steps).
    VectorXd x = kept->x;
    const double cap = 1.01 * x2_best;
    for (int j = 0; j < layout.free_count(); ++j) {
        const bool at_lo = x[j] <= layout.lower(j) + 1e-9;
        const bool at_hi = x[j] >= layout.upper(j) - 1e-9;
        if (!at_lo && !at_hi) continue;
        const int k = layout.index(j);
        const std::vector<double> t = layout.full(x);
        // The next one down, the last the one above (a two-layer model's
        // only thickness has none).
        const int last = k < n ? n - 1 : 2 * n - 2, first = k < n ? 0 : n;
        const int neighbour = k < last ? k + 1 : k - 1;
        if (neighbour < first) continue;
        const double edge = x[j], toward = t[neighbour];
        double inside_at = 0.0, outside_at = 1.0;  // fractions of the way to the neighbour
        VectorXd trial = x;
        trial[j] = toward;
        if (res.of(layout, trial).squaredNorm() <= cap) continue;  // the data do not care
        for (int step = 0; step < 12; ++step) {
            const double mid = (inside_at + outside_at) / 2;
            trial[j] = edge + mid * (toward - edge);
            (res.of(layout, trial).squaredNorm() <= cap ? inside_at : outside_at) = mid;
        }
        x[j] = edge + inside_at * (toward - edge);
    }
    Minimum settled = *kept;
    settled.x = x;
    Fit f = fit_of(data, layout, settled);
    f.iterations = iterations;
    return f;
}

}  // namespace

Fit fit_layers(const SoundingData& data, int layers, std::span<const FixedParameter> fixes) {
    if (layers < 2 || layers > 12) {
        throw InversionError("the layers must be 2 to 12, not " + std::to_string(layers));
    }
    // Checked before the fits of fewer layers are made for its starts.
    check_data(data, Layout(data, layers, fixes).free_count());
    std::optional<Fit> fewer;
    for (int n = 2; n < layers; ++n) {
        const std::vector<FixedParameter> held = fixes_within(fixes, n);
        fewer = fit_from(data, n, held, fewer ? &fewer->earth : nullptr);
    }
    return least_extreme(data, fixes,
                         fit_from(data, layers, fixes, fewer ? &fewer->earth : nullptr));
}

double information_criterion(const SoundingData& data, const Fit& fit) {
    const double n = static_cast<double>(data.rhoa.size());
    return fit.misfit.chi2 * n + fit.free * std::log(n);
}

Fit fit_layer_count(const SoundingData& data, std::span<const FixedParameter> fixes, int most) {
    const int readings = static_cast<int>(data.rhoa.size());
    std::optional<Fit> best, fewer;
    double best_bic = 0.0;
    int worse = 0;  // counts in a row that did not lower the criterion
    for (int n = 2; n <= most && worse < 2; ++n) {
        // A fixed layer below this count waits for a longer model; more free
        // parameters than half the readings end the search.
        if (fixes_within(fixes, n).size() != fixes.size()) continue;
        const Layout layout(data, n, fixes);
        if (2 * layout.free_count() > readings) {
            if (best) break;
            check_data(data, layout.free_count());
            throw InversionError(std::to_string(readings) + " readings are too few for " +
                                 std::to_string(layout.free_count()) +
                                 " free parameters: the automatic count takes at most half the "
                                 "readings; give --layers");
        }
        const Fit f = fit_from(data, n, fixes, fewer ? &fewer->earth : nullptr);
        fewer = f;
        const double bic = information_criterion(data, f);
        if (!best || bic < best_bic) {
            best = f;
            best_bic = bic;
            worse = 0;
        } else {
            ++worse;
        }
    }
    if (!best) {
        // Every count was passed over for a fixed layer beyond it.
        Layout(data, most, fixes);  // names the layer
        throw InversionError("no count of layers up to " + std::to_string(most) + " fits");
    }
    return least_extreme(data, fixes, *best);
}

Fit fit_smooth(const SoundingData& data, int layers) {
    check_data(data, 1);
    const Reach r = reach_of(data);
    // Boundaries from a third of the shortest spacing to half the longest.
    const double top = r.least / 3, bottom = std::max(r.most / 2, top * 1.01);
    std::vector<FixedParameter> fixes;
    double above = 0.0;
    for (int k = 0; k < layers - 1; ++k) {
        const double t = static_cast<double>(k) / (layers - 2);
        const double depth = std::exp(std::log(top) + t * (std::log(bottom) - std::log(top)));
        fixes.push_back({FixedParameter::Kind::thickness, k + 1, depth - above});
        above = depth;
    }
    const Layout layout(data, layers, fixes);
    const Residuals res(data);
    MatrixXd rough = MatrixXd::Zero(layers - 1, layers);
    for (int k = 0; k < layers - 1; ++k) {
        rough(k, k) = -1;
        rough(k, k + 1) = 1;
    }
    const double n = static_cast<double>(data.rhoa.size());
    VectorXd x = VectorXd::Constant(layers, std::log(curve_at(data, std::sqrt(r.least * r.most))));
    // From a weight that leaves the model nearly uniform downward until chi2
    // reaches 1, then halving the bracket in log weight.
    double mu = 1e4;
    Minimum m = damped_least_squares(res, layout, x, rough, mu);
    Minimum fitting;  // the last with chi2 at most 1
    double mu_fitting = 0.0, mu_not = mu;
    int iterations = m.iterations;
    if (m.x2 / n <= 1.0) {
        fitting = m;
        mu_fitting = mu;
    }
    while (mu_fitting == 0.0 && mu > 1e-6) {
        mu_not = mu;
        mu /= 4;
        m = damped_least_squares(res, layout, m.x, rough, mu);
        iterations += m.iterations;
        if (m.x2 / n <= 1.0) {
            fitting = m;
            mu_fitting = mu;
        }
    }
    if (mu_fitting == 0.0) {
        Fit f = fit_of(data, layout, m);  // the closest it comes
        f.iterations = iterations;
        f.roughness = mu;
        return f;
    }
    if (mu_fitting != mu_not) {
        for (int step = 0; step < 8; ++step) {
            const double mid = std::sqrt(mu_fitting * mu_not);
            const Minimum t = damped_least_squares(res, layout, fitting.x, rough, mid);
            iterations += t.iterations;
            if (t.x2 / n <= 1.0) {
                fitting = t;
                mu_fitting = mid;
            } else {
                mu_not = mid;
            }
        }
    }
    Fit f = fit_of(data, layout, fitting);
    f.iterations = iterations;
    f.roughness = mu_fitting;
    return f;
}

DepthOfInvestigation depth_of_investigation(const SoundingData& data) {
    check_data(data, 1);
    const Reach r = reach_of(data);
    DepthOfInvestigation out;
    // The cells: kDoiCells layers, their boundaries growing geometrically
    // from a third of the shortest AB/2 to twice the longest, below which the
    // last cell is a half-space.
    const double top = r.least / 3, bottom = 2 * r.most;
    std::vector<FixedParameter> fixes;
    double above = 0.0;
    for (int k = 0; k < kDoiCells - 1; ++k) {
        const double t = static_cast<double>(k) / (kDoiCells - 2);
        const double depth = std::exp(std::log(top) + t * (std::log(bottom) - std::log(top)));
        fixes.push_back({FixedParameter::Kind::thickness, k + 1, depth - above});
        out.cell_top.push_back(above);
        above = depth;
    }
    out.cell_top.push_back(above);
    const Layout layout(data, kDoiCells, fixes);
    const Residuals res(data);
    // The model objective: alpha_s |m - m_ref|^2 + |m_(k+1) - m_k|^2, the
    // smallest-model term weak beside the flatness, weighted by beta.
    double mean = 0.0;
    for (const double v : data.rhoa) mean += std::log(v) / static_cast<double>(data.rhoa.size());
    MatrixXd d = MatrixXd::Zero(2 * kDoiCells - 1, kDoiCells);
    const double root_alpha = std::sqrt(kDoiAlpha);
    for (int k = 0; k < kDoiCells; ++k) d(k, k) = root_alpha;
    for (int k = 0; k + 1 < kDoiCells; ++k) {
        d(kDoiCells + k, k) = -1;
        d(kDoiCells + k, k + 1) = 1;
    }
    std::array<VectorXd, 2> m;
    for (int side = 0; side < 2; ++side) {
        const double ref = mean + (side ? 1 : -1) * std::log(kDoiReference);
        VectorXd q = VectorXd::Zero(2 * kDoiCells - 1);
        q.head(kDoiCells).setConstant(-root_alpha * ref);
        m[side] = damped_least_squares(res, layout, VectorXd::Constant(kDoiCells, mean), d,
                                       kDoiBeta, 40, q)
                      .x;
    }
    const double spread = 2 * std::log(kDoiReference);
    for (int k = 0; k < kDoiCells; ++k) {
        out.index.push_back(std::abs(m[1][k] - m[0][k]) / spread);
    }
    // Where the index rises through the threshold into the deepest run of
    // cells at or above it: between the middles of the cells on either side
    // (geometric; the half-space's at 1.5 times its top), linear in log
    // depth.
    int k = kDoiCells;
    while (k > 0 && out.index[k - 1] >= kDoiThreshold) --k;
    auto middle = [&](int c) {
        if (c == 0) return out.cell_top[1] / 2;
        if (c + 1 == kDoiCells) return 1.5 * out.cell_top[c];
        return std::sqrt(out.cell_top[c] * out.cell_top[c + 1]);
    };
    if (k == kDoiCells) {
        out.depth = out.cell_top.back();
    } else if (k == 0) {
        out.depth = top;
    } else {
        const double t = (kDoiThreshold - out.index[k - 1]) / (out.index[k] - out.index[k - 1]);
        out.depth =
            std::exp(std::log(middle(k - 1)) + t * (std::log(middle(k)) - std::log(middle(k - 1))));
    }
    return out;
}

double chi_square_quantile(double p, int dof) {
    // P(dof / 2, x / 2) = p by bisection: P grows with x.
    const double a = dof / 2.0;
    double lo = 0.0, hi = std::max(1.0, 2.0 * dof);
    while (Eigen::numext::igamma(a, hi / 2) < p) hi *= 2;
    for (int i = 0; i < 200 && hi - lo > 1e-13 * hi; ++i) {
        const double mid = (lo + hi) / 2;
        (Eigen::numext::igamma(a, mid / 2) < p ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

namespace {

// The problem the ranges sum up: the region, and the best model x0 of the
// free parameters with its residuals and Jacobian.
struct RangeProblem {
    const Layout& layout;
    Region region;
    VectorXd x0;
    MatrixXd j0;
    double width = 0.0;  // chi2_limit - chi2_best

    // A linear form c over the full vector: its part on the free
    // parameters, and its value at x.
    VectorXd free_part(const VectorXd& c) const {
        VectorXd f(layout.free_count());
        for (int j = 0; j < layout.free_count(); ++j) f[j] = c[layout.index(j)];
        return f;
    }
    double full_value(const VectorXd& c, const VectorXd& x) const {
        const std::vector<double> t = layout.full(x);
        double v = 0.0;
        for (Eigen::Index k = 0; k < c.size(); ++k) v += c[k] * t[k];
        return v;
    }
};

// A model of the region found by a search, with the Jacobian the search had
// there.
struct Found {
    VectorXd x;
    MatrixXd j;
};

struct End {
    double value = 0.0;
    bool open = false;
};
using Ends = std::array<End, 2>;  // the least, the greatest

// The quantities of the layers as linear forms in the full log vector:
// ln rho, ln h, ln (h / rho), ln (h rho).
struct Quantity {
    VectorXd c;  // over the full vector
    int layer = 0, kind = 0;
};

std::vector<Quantity> layer_quantities(int n) {
    std::vector<Quantity> quantities;
    for (int k = 0; k < n; ++k) {
        for (int kind = 0; kind < (k + 1 < n ? 4 : 1); ++kind) {
            Quantity qt{VectorXd::Zero(2 * n - 1), k, kind};
            if (kind != 1) qt.c[k] = kind == 2 ? -1 : 1;
            if (kind != 0) qt.c[n + k] = 1;
            quantities.push_back(qt);
        }
    }
    return quantities;
}

// The extremes of each quantity, low then high, from the best model (all on
// its Jacobian); then again from a model found for another quantity that
// lies beyond the extreme found from the best, which lies on another branch
// of the region. Only models found by the searches are starts, so that the
// ends do not depend on where a sampler went. Every model found joins found.
std::vector<Ends> quantity_extremes(const RangeProblem& pr, const std::vector<Quantity>& quantities,
                                    std::vector<Found>& found) {
    std::vector<Ends> ends(quantities.size());
    for (std::size_t i = 0; i < quantities.size(); ++i) {
        for (End& e : ends[i]) e.value = pr.full_value(quantities[i].c, pr.x0);
    }
    if (pr.layout.free_count() == 0) return ends;
    auto search = [&](std::size_t i, int side, const Found& from) {
        const VectorXd c = pr.free_part(quantities[i].c);
        const Objective g{[&, i](const VectorXd& x) -> std::optional<double> {
                              return pr.full_value(quantities[i].c, x);
                          },
                          [c](const VectorXd&) { return c; },
                          {}};
        const Extreme e = most_squares(pr.region, g, side ? 1.0 : -1.0, from.x, from.j);
        found.push_back({e.x, e.jacobian});
        return End{e.value, e.open};
    };
    auto moves = [&](std::size_t i) {
        return pr.free_part(quantities[i].c).cwiseAbs().maxCoeff() > 0.0;
    };
    const Found best{pr.x0, pr.j0};
    for (std::size_t i = 0; i < quantities.size(); ++i) {
        if (!moves(i)) continue;
        for (int side = 0; side < 2; ++side) ends[i][side] = search(i, side, best);
    }
    // An extreme of one quantity beyond the extreme found from the best for
    // another lies on another branch of the region: the search again from it.
    const std::vector<Found> first = found;
    for (std::size_t i = 0; i < quantities.size(); ++i) {
        if (!moves(i)) continue;
        for (int side = 0; side < 2; ++side) {
            const double sign = side ? 1.0 : -1.0;
            const Found* beyond = nullptr;
            double most = ends[i][side].value;
            for (const Found& f : first) {
                const double v = pr.full_value(quantities[i].c, f.x);
                if (sign * (v - most) > 1e-6) most = v, beyond = &f;
            }
            if (!beyond) continue;
            const End e = search(i, side, {beyond->x, MatrixXd()});
            if (sign * (e.value - ends[i][side].value) > 0) ends[i][side] = e;
        }
    }
    return ends;
}

// The shape of the states visited: the principal axes of their spread,
// each as long as its standard deviation.
MatrixXd spread_shape(const std::vector<VectorXd>& visited, int p) {
    MatrixXd states(p, static_cast<Eigen::Index>(visited.size()));
    for (std::size_t v = 0; v < visited.size(); ++v) {
        states.col(static_cast<Eigen::Index>(v)) = visited[v];
    }
    const MatrixXd centred = states.colwise() - states.rowwise().mean();
    Eigen::SelfAdjointEigenSolver<MatrixXd> spread(centred * centred.transpose() /
                                                   static_cast<double>(visited.size()));
    const double least = std::max(spread.eigenvalues().maxCoeff() * 1e-8, 1e-12);
    return spread.eigenvectors() * spread.eigenvalues().cwiseMax(least).cwiseSqrt().asDiagonal();
}

// The sampler: chains of line moves in the log parameters, each uniform on
// its chord through the region (slice sampling: stepping out, then
// shrinking toward the current point), from the best and from the
// extremes, with the seed given, so that runs repeat. The moves take the
// shape of the region at the best (whitened by J^T J), then of the states
// visited so far, after 50, 100, 200, ... steps: a thin layer's valley is
// long and bent. Its models give the shares of the picks and the envelope
// between the extremes.
std::vector<VectorXd> sample_region(const RangeProblem& pr, const std::vector<Found>& starts,
                                    const RangeOptions& options) {
    const int p = pr.layout.free_count();
    std::vector<VectorXd> samples;
    if (p == 0) return samples;
    Eigen::SelfAdjointEigenSolver<MatrixXd> eig(pr.j0.transpose() * pr.j0);
    const double floor = std::max(eig.eigenvalues().maxCoeff() * 1e-12, 1e-6);
    MatrixXd shape = eig.eigenvectors() *
                     eig.eigenvalues().cwiseMax(floor).cwiseSqrt().cwiseInverse().asDiagonal();
    std::mt19937_64 rng(options.seed);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> uniform;
    constexpr int kStepsOut = 4;
    double w = std::sqrt(pr.width);
    std::vector<VectorXd> visited;
    int next_shape = 50, moves = 0;
    const int chains = static_cast<int>(starts.size());
    for (int c = 0; c < chains; ++c) {
        VectorXd x = starts[c].x;
        const int keep = options.models / chains + (c < options.models % chains ? 1 : 0);
        const int burn_in = c == 0 ? 10 : 0;
        for (int step = 0; step < burn_in + keep; ++step, ++moves) {
            if (moves == next_shape && visited.size() > static_cast<std::size_t>(p)) {
                next_shape *= 2;
                shape = spread_shape(visited, p);
                w = std::sqrt(p + 2.0);  // the half-chord of a uniform ball in these units
            }
            // A random direction, or every other move a principal axis.
            VectorXd e(p);
            if (step % 2 == 0) {
                for (int k = 0; k < p; ++k) e[k] = normal(rng);
                e.normalize();
            } else {
                e = VectorXd::Unit(p, static_cast<Eigen::Index>(uniform(rng) * p) % p);
            }
            const VectorXd dir = shape * e;
            double left = -w * uniform(rng), right = left + w;
            int out_left = static_cast<int>(uniform(rng) * kStepsOut);
            int out_right = kStepsOut - 1 - out_left;
            while (out_left-- > 0 && pr.region.inside(x + left * dir)) left -= w;
            while (out_right-- > 0 && pr.region.inside(x + right * dir)) right += w;
            for (;;) {
                const double t = left + uniform(rng) * (right - left);
                const VectorXd trial = x + t * dir;
                if (pr.region.inside(trial)) {
                    x = trial;
                    break;
                }
                (t < 0 ? left : right) = t;
                if (right - left < 1e-12) break;
            }
            visited.push_back(x);
            if (step >= burn_in) samples.push_back(x);
        }
    }
    return samples;
}
// The profile of a model as the core builds it (build_profile), in natural
// logs: each point's depth and resistivity, from the full vector of n >= 3
// layers. Point 0 lies above the first boundary; points 2i + 1 and 2i + 2 on
// boundary i + 1 and in the log middle of layer i + 2; the last one below
// the last boundary.
struct LogProfile {
    std::vector<double> d, r;
};

LogProfile log_profile(const std::vector<double>& theta, int n) {
    std::vector<double> lx;  // the log bottom depths, the last twice the last boundary
    double at = 0.0;
    for (int k = 0; k + 1 < n; ++k) lx.push_back(std::log(at += std::exp(theta[n + k])));
    lx.push_back(std::log(2 * at));
    LogProfile p;
    p.d.push_back(lx[0] - (lx[1] - lx[0]) / 2);
    p.r.push_back(theta[0]);
    for (int i = 0; i + 1 < n; ++i) {
        p.d.push_back(lx[i]);
        p.r.push_back((theta[i] + theta[i + 1]) / 2);
        p.d.push_back((lx[i] + lx[i + 1]) / 2);
        p.r.push_back(theta[i + 1]);
    }
    p.d.back() = lx[n - 2] + (lx[n - 2] - lx[n - 3]) / 2;
    return p;
}

// Point j's log resistivity as a linear form over the full vector.
VectorXd point_form(int j, int n) {
    VectorXd c = VectorXd::Zero(2 * n - 1);
    if (j == 0) {
        c[0] = 1;
    } else if (j % 2 == 1) {
        c[(j - 1) / 2] = c[(j + 1) / 2] = 0.5;
    } else {
        c[j / 2] = 1;
    }
    return c;
}

// The log depth at which segment s (from point s to s + 1) of the profile
// reaches log level l, continued beyond the segment's ends.
std::optional<double> on_segment(const LogProfile& p, int s, double l) {
    const double dr = p.r[s + 1] - p.r[s];
    if (dr == 0.0) return std::nullopt;
    return p.d[s] + (l - p.r[s]) * (p.d[s + 1] - p.d[s]) / dr;
}

// One of the best model's picks: its level (log) and which crossing of it
// from the top, and its depth (log) in any model (none where the model
// lacks it).
struct PickTarget {
    const RangeProblem& pr;
    const ContourLevels& levels;
    float value = 0.0f;
    int crossing = 1;
    double level = 0.0;

    std::optional<double> depth(const std::vector<Pick>& picks) const {
        int seen = 0;
        for (const Pick& pk : picks) {
            if (pk.value == value && ++seen == crossing)
                return std::log(static_cast<double>(pk.depth));
        }
        return std::nullopt;
    }
    std::optional<double> depth(const VectorXd& x) const {
        return depth(picks_of(pr.layout.earth(x), levels));
    }
    LogProfile profile(const VectorXd& x) const {
        return log_profile(pr.layout.full(x), pr.layout.layers());
    }
    // The segment that holds the pick in x: the one that reaches the level
    // at the depth the core gives; -1 where the model lacks the pick.
    int segment(const VectorXd& x) const {
        const std::optional<double> at = depth(x);
        if (!at) return -1;
        const LogProfile p = profile(x);
        int best = -1;
        double off = 1e-3;
        for (int s = 0; s + 1 < static_cast<int>(p.r.size()); ++s) {
            const double lo = std::min(p.r[s], p.r[s + 1]), hi = std::max(p.r[s], p.r[s + 1]);
            const std::optional<double> d = on_segment(p, s, level);
            if (!d || level < lo - 1e-6 || level > hi + 1e-6) continue;
            if (std::abs(*d - *at) < off) off = std::abs(*d - *at), best = s;
        }
        return best;
    }
};

// The pick's depth on segment s, smooth in the model, as an objective over
// the models in which the segment still holds the level (its ends on either
// side of it, linear bounds in the log resistivities).
Objective segment_objective(const PickTarget& t, int s, bool rising) {
    const RangeProblem& pr = t.pr;
    const int n = pr.layout.layers();
    auto value = [&t, s](const VectorXd& x) { return on_segment(t.profile(x), s, t.level); };
    auto gradient = [value](const VectorXd& x) {
        VectorXd grad = VectorXd::Zero(x.size());
        constexpr double h = 1e-6;
        for (Eigen::Index k = 0; k < x.size(); ++k) {
            VectorXd up = x, down = x;
            up[k] += h;
            down[k] -= h;
            const std::optional<double> a = value(up), b = value(down);
            if (a && b) grad[k] = (*a - *b) / (2 * h);
        }
        return grad;
    };
    std::vector<LinearBound> bounds;
    // The upper end at most the level, the lower at least it.
    for (const auto& [point, below] : {std::pair{s, rising}, std::pair{s + 1, !rising}}) {
        const VectorXd form = point_form(point, n);
        const VectorXd a = pr.free_part(form);
        if (a.cwiseAbs().maxCoeff() == 0.0) continue;
        const double held = pr.full_value(form, pr.x0) - a.dot(pr.x0);
        const double sign = below ? 1.0 : -1.0;
        bounds.push_back({sign * a, sign * (t.level - held)});
    }
    return {value, gradient, std::move(bounds)};
}

// The segment next to s into which the pick moves where a search ended on
// the point between them, when it runs the same way (else the pick would
// vanish there); -1 when there is none.
int next_segment(const LogProfile& p, int s, double level) {
    const int last = static_cast<int>(p.r.size()) - 2;
    const bool rising = p.r[s + 1] > p.r[s];
    auto same_way = [&](int t) { return t >= 0 && t <= last && (p.r[t + 1] > p.r[t]) == rising; };
    if (std::abs(p.r[s + 1] - level) < 1e-7 && same_way(s + 1)) return s + 1;
    if (std::abs(p.r[s] - level) < 1e-7 && same_way(s - 1)) return s - 1;
    return -1;
}

// The extreme of a pick's depth over the region, from a model found: on the
// segment that holds it there, then on each segment into which the search
// carries it (a pick's depth is kinked where it moves from one segment to
// the next; on each segment it is smooth).
Extreme pick_extreme(const PickTarget& t, double sign, const Found& from) {
    const std::optional<double> start = t.depth(from.x);
    Extreme out{from.x, start ? *start : 0.0, false, from.j};
    int s = t.segment(from.x);
    std::vector<bool> visited(2 * static_cast<std::size_t>(t.pr.layout.layers()), false);
    VectorXd x = from.x;
    MatrixXd j = from.j;
    while (s >= 0 && !visited[s]) {
        visited[s] = true;
        const LogProfile p = t.profile(x);
        const Extreme e = most_squares(t.pr.region, segment_objective(t, s, p.r[s + 1] > p.r[s]),
                                       sign, x, j, kPickTolerance);
        // Only a depth the pick takes in a model counts: where the search
        // ended on a model without it, the segment's extension says nothing.
        const std::optional<double> v = t.depth(e.x);
        if (v && sign * (*v - out.value) > 0) out = {e.x, *v, e.open, e.jacobian};
        s = next_segment(t.profile(e.x), s, t.level);
        x = e.x;
        j = e.jacobian;
    }
    return out;
}

// The extremes of each of the best model's picks: from the model found so
// far that takes it furthest, then again from the sampled model that takes
// it furthest if that lies beyond (a pick's depth jumps where a crossing
// above it vanishes, onto a branch the searches may not reach); the models
// found join found.
std::vector<Ends> pick_extremes(const std::vector<PickTarget>& targets, const VectorXd& x0,
                                const std::vector<VectorXd>& samples, std::vector<Found>& found) {
    std::vector<Ends> ends(targets.size());
    for (std::size_t q = 0; q < targets.size(); ++q) {
        const double at_best = targets[q].depth(x0).value_or(0.0);
        for (int side = 0; side < 2; ++side) {
            const double sign = side ? 1.0 : -1.0;
            ends[q][side].value = at_best;
            if (x0.size() == 0) continue;
            auto furthest = [&](auto first, auto last, double most) {
                auto from = last;
                for (auto m = first; m != last; ++m) {
                    const std::optional<double> v = targets[q].depth(m->x);
                    if (v && sign * (*v - most) > 0) most = *v, from = m;
                }
                return from;
            };
            const auto from = furthest(found.begin(), found.end(), at_best);
            Extreme e = pick_extreme(targets[q], sign, from == found.end() ? found.front() : *from);
            std::vector<Found> sampled;
            for (const VectorXd& x : samples) sampled.push_back({x, MatrixXd()});
            const auto beyond = furthest(sampled.begin(), sampled.end(), e.value + sign * 1e-3);
            if (beyond != sampled.end()) {
                const Extreme f = pick_extreme(targets[q], sign, *beyond);
                if (sign * (f.value - e.value) > 0) e = f;
            }
            ends[q][side] = {e.value, e.open};
            found.push_back({e.x, e.jacobian});
        }
    }
    return ends;
}

// The ranges of each layer's quantities: the extremes, never inside the best
// value.
std::vector<LayerRanges> layer_ranges(const RangeProblem& pr,
                                      const std::vector<Quantity>& quantities,
                                      const std::vector<Ends>& ends, int n) {
    std::vector<LayerRanges> out(n);
    for (std::size_t i = 0; i < quantities.size(); ++i) {
        const double at_best = pr.full_value(quantities[i].c, pr.x0);
        Range r{std::exp(std::min(ends[i][0].value, at_best)), std::exp(at_best),
                std::exp(std::max(ends[i][1].value, at_best))};
        r.open_lo = ends[i][0].open;
        r.open_hi = ends[i][1].open;
        LayerRanges& l = out[quantities[i].layer];
        (quantities[i].kind == 0   ? l.rho
         : quantities[i].kind == 1 ? l.thickness
         : quantities[i].kind == 2 ? l.conductance
                                   : l.transverse_resistance) = r;
    }
    return out;
}

// The envelope of the models' staircases at 120 depths from a tenth of the
// best's first boundary to ten times its last, and where the box, not the
// data, gave its end (a free resistivity at its bound).
std::vector<EnvelopePoint> envelope_of(const RangeProblem& pr, const EarthLayers& best,
                                       const std::vector<const VectorXd*>& models) {
    const int n = static_cast<int>(best.resistivity.size());
    const int p = pr.layout.free_count();
    const std::vector<double> best_depths = bottom_depths(best);
    const double top = best_depths.front() / 10;
    const double bottom = 10 * best_depths[std::max(0, n - 2)];
    constexpr int kDepths = 120;
    std::vector<EnvelopePoint> out;
    for (int g = 0; g < kDepths; ++g) {
        out.push_back({top * std::pow(bottom / top, g / (kDepths - 1.0)),
                       std::numeric_limits<double>::infinity(), 0.0});
    }
    for (const VectorXd* x : models) {
        const EarthLayers e = pr.layout.earth(*x);
        const std::vector<double> d = bottom_depths(e);
        const std::vector<double> t = pr.layout.full(*x);
        std::size_t layer = 0;
        for (EnvelopePoint& pt : out) {
            while (layer + 1 < d.size() && pt.depth >= d[layer]) ++layer;
            const double v = e.resistivity[layer];
            bool at_lo = false, at_hi = false;
            for (int j = 0; j < p; ++j) {
                if (pr.layout.index(j) != static_cast<int>(layer)) continue;
                at_lo = t[layer] <= pr.region.lo[j] + 1e-6;
                at_hi = t[layer] >= pr.region.hi[j] - 1e-6;
            }
            if (v < pt.lo) pt.lo = v, pt.open_lo = at_lo;
            if (v > pt.hi) pt.hi = v, pt.open_hi = at_hi;
        }
    }
    return out;
}

// Each of the best model's picks, by its level and which crossing of that
// level it is from the top.
std::vector<PickTarget> pick_targets(const RangeProblem& pr, const std::vector<Pick>& best_picks,
                                     const ContourLevels& levels) {
    std::vector<PickTarget> out;
    for (std::size_t q = 0; q < best_picks.size(); ++q) {
        int crossing = 1;
        for (std::size_t e = 0; e < q; ++e) crossing += best_picks[e].value == best_picks[q].value;
        out.push_back({pr, levels, best_picks[q].value, crossing,
                       std::log(static_cast<double>(best_picks[q].value))});
    }
    return out;
}

// Each pick's band, never inside its best depth, and its share of the
// sampled models.
std::vector<PickRange> pick_ranges(const std::vector<PickTarget>& targets,
                                   const std::vector<Pick>& best_picks,
                                   const std::vector<Ends>& ends,
                                   const std::vector<VectorXd>& samples) {
    std::vector<std::vector<Pick>> sample_picks;
    if (!targets.empty()) {
        for (const VectorXd& x : samples) {
            sample_picks.push_back(picks_of(targets[0].pr.layout.earth(x), targets[0].levels));
        }
    }
    std::vector<PickRange> out;
    for (std::size_t q = 0; q < targets.size(); ++q) {
        const double d = best_picks[q].depth;
        PickRange pr;
        pr.contour = best_picks[q].value;
        pr.crossing = targets[q].crossing;
        pr.depth = {std::min(std::exp(ends[q][0].value), d), d,
                    std::max(std::exp(ends[q][1].value), d)};
        pr.depth.open_lo = ends[q][0].open;
        pr.depth.open_hi = ends[q][1].open;
        int have = 0;
        for (const std::vector<Pick>& picks : sample_picks)
            have += targets[q].depth(picks).has_value();
        pr.share = samples.empty() ? 1.0 : static_cast<double>(have) / samples.size();
        out.push_back(pr);
    }
    return out;
}

}  // namespace

Ranges explore_ranges(const SoundingData& data, const Fit& best,
                      std::span<const FixedParameter> fixes, const RangeOptions& options) {
    const int n = static_cast<int>(best.earth.resistivity.size());
    const Layout layout(data, n, fixes);
    check_data(data, layout.free_count());
    const Residuals res(data);
    const int p = layout.free_count();
    std::vector<double> theta;
    for (const double v : best.earth.resistivity) theta.push_back(std::log(v));
    for (const double v : best.earth.thickness) theta.push_back(std::log(v));
    const VectorXd x0 = layout.free_of(theta);
    const VectorXd r0 = res.of(layout, x0);

    Ranges out;
    out.chi2_best = r0.squaredNorm();
    const double width = p > 0 ? chi_square_quantile(options.probability, p) : 0.0;
    out.chi2_limit = out.chi2_best + width;
    // Every search from the best starts on the same Jacobian.
    const RangeProblem pr{layout, Region(res, layout, out.chi2_limit), x0,
                          p > 0 ? res.jacobian(layout, x0, &r0) : MatrixXd(), width};

    // Every model of the region found on the way: the best, the extremes;
    // the envelope is theirs and the sampled ones'.
    std::vector<Found> found = {{x0, pr.j0}};
    const std::vector<Quantity> quantities = layer_quantities(n);
    const std::vector<Ends> ends = quantity_extremes(pr, quantities, found);
    const std::vector<VectorXd> samples = sample_region(pr, found, options);
    out.layers = layer_ranges(pr, quantities, ends, n);

    ContourLevels levels;
    load_contour_levels(levels);
    const std::vector<Pick> best_picks = picks_of(best.earth, levels);
    const std::vector<PickTarget> targets = pick_targets(pr, best_picks, levels);
    const std::vector<Ends> pick_ends = pick_extremes(targets, x0, samples, found);
    out.picks = pick_ranges(targets, best_picks, pick_ends, samples);

    std::vector<const VectorXd*> models;
    for (const Found& f : found) models.push_back(&f.x);
    for (const VectorXd& x : samples) models.push_back(&x);
    out.envelope = envelope_of(pr, best.earth, models);
    out.models = static_cast<int>(models.size());
    return out;
}

void set_depth_of_investigation(Ranges& ranges, double doi) {
    ranges.doi = doi;
    for (PickRange& p : ranges.picks) p.below_doi = p.depth.best > doi;
}

}  // namespace vc::forward

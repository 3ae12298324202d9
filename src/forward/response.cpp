// The forward response: the resistivity transform under a published Hankel
// filter (Key 2012, 201 points). The filter carries only what is left of the
// kernel once rho_1 and a first image of the half-space are taken out, so
// that it goes to 0 at both ends as the filter wants (a constant at small
// lambda would cost it 1e-6):
//   c = rho_n - rho_1, D the depth of the last boundary,
//   K(lambda) = T(lambda) - rho_1 - c exp(-2 lambda D),
//   S1(r) = c r^3 / (r^2 + 4 D^2)^(3/2) + sum_j K(base_j / r) base_j w1_j tau_j;
//   ideal Schlumberger  rho_a(L) = rho_1 + S1(L)
//   finite MN/2         the ideal curve integrated over [L - b, L + b], in u = log r
//                       by Gauss-Legendre on pieces:
//                       rho_a = rho_1 + (L^2 - b^2) / (2 b) * integral of S1(e^u) e^-u du.
// tau_j is 1 where the filter's last abscissa lies beyond the first layer's
// decay (lambda h_1 >= 25); farther out it is the taper Q(4, base_j / 1000)
// (the regularised upper incomplete gamma function, exp(-x) (1 + x + x^2/2 + x^3/6)):
// there K is still large at the filter's last abscissa, and cutting it off
// there cost up to 0.25 K'(0) / r (60 % for a thin layer of contrast 1e12).
// The tapered part of the kernel lies at lambda above 300 / r, where a kernel
// as smooth as the transform is adds nothing to the integral (measured against
// the exact response: 1e-10 and less).
// Distances whose logarithms differ by whole filter steps share their kernel
// values (lagged convolution): K is evaluated once per abscissa.
#include "forward/response.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "core/number_text.hpp"
#include "forward/hankel_filter.hpp"

namespace vc::forward {

using namespace vc::core;

namespace {

// tanh(x) rounds to 1 from x = 19.1 on: a layer that deep in lambda h hides
// everything below it, and the transform may start there as at a half-space.
constexpr double kDeep = 20.0;
constexpr double kTop = 25.0;

// Gauss-Legendre rules of 6, 12, 24 and 48 points on [-1, 1], from Newton's
// iteration on the Legendre polynomial.
struct GaussRule {
    std::vector<double> x, w;
};

GaussRule gauss_rule(int n) {
    GaussRule g;
    for (int i = 0; i < n; ++i) {
        double x = std::cos(M_PI * (i + 0.75) / (n + 0.5));
        double dp = 0.0;
        for (int it = 0; it < 100; ++it) {
            double p0 = 1.0, p1 = x;
            for (int k = 2; k <= n; ++k) {
                const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = n * (x * p1 - p0) / (x * x - 1.0);
            const double dx = p1 / dp;
            x -= dx;
            if (std::fabs(dx) < 1e-17) break;
        }
        g.x.push_back(x);
        g.w.push_back(2.0 / ((1.0 - x * x) * dp * dp));
    }
    return g;
}

// Made when first wanted, so that a program that never computes a curve
// does not pay for them at start-up.
const std::array<GaussRule, 4>& rules() {
    static const std::array<GaussRule, 4> made = {gauss_rule(6), gauss_rule(12), gauss_rule(24),
                                                  gauss_rule(48)};
    return made;
}

// Finite spreads: the ideal curve integrated in u = log r over
// [log(L - b), log(L + b)]. S1 is analytic in u within pi / 2 of the real
// axis (its singularities lie at r = 2 i z for the depths z), so the rule for a
// piece of half-width w errs by about q^(-2n), q = d / w + sqrt(1 + (d / w)^2),
// taken with d = 1.2: the smallest of the rules with q^(-2n) below e^-40, on
// pieces no wider than 1 (the logarithm grows without bound as b nears L).
constexpr double kStrip = 1.2;
constexpr double kWidestPiece = 1.0;

struct Pieces {
    const GaussRule* rule = nullptr;
    int count = 0;
    double half = 0.0;  // every piece's half-width
};

Pieces pieces_for(double L, double b) {
    Pieces p;
    const double width = std::log1p(2.0 * b / (L - b));
    p.count = std::max(1, static_cast<int>(std::ceil(width / kWidestPiece)));
    p.half = width / (2.0 * p.count);
    const double ratio = kStrip / p.half;
    const double q = ratio + std::sqrt(1.0 + ratio * ratio);
    const double wanted = 40.0 / (2.0 * std::log(q));
    p.rule = &rules().back();
    for (const GaussRule& g : rules()) {
        if (static_cast<double>(g.x.size()) >= wanted) {
            p.rule = &g;
            break;
        }
    }
    return p;
}

// The distances of the nodes over L - b, piece after piece: they depend on
// b / L alone, so that a curve at one share of MN/2 takes them once.
struct NodeShares {
    double width = -1.0;  // of the pieces they were made for
    std::vector<double> share;
    const std::vector<double>& of(const Pieces& p) {
        const double w = p.half * p.count;
        if (w != width) {
            width = w;
            share.clear();
            for (int k = 0; k < p.count; ++k)
                for (double x : p.rule->x) share.push_back(std::exp(p.half * (2.0 * k + 1.0 + x)));
        }
        return share;
    }
};

// MN/2 beyond this share of AB/2 is refused: there the potentials' difference
// is a small share of each, and the integral's pieces multiply (measured:
// within 1e-9 of the exact response up to here).
constexpr double kMostMN2 = 0.9999;

// What the filter's sums may err by, as a share of the sum of the absolute
// values of their terms (measured against the exact response over contrasts
// up to 1e14: 4e-13 at most, at 1e8, the kernel taken in double); where a
// response is so much smaller than its terms that this could exceed the
// bound, it is refused.
constexpr double kFilterError = 4e-13;
constexpr double kBound = 1e-6;

// A sum not yet taken (every sum is finite).
constexpr double kNotYet = HUGE_VAL;

// Distances whose logarithms lie this close to whole filter steps apart share
// abscissae (a relative shift of 1e-10 in lambda, far below the bound).
constexpr double kLagTolerance = 1e-9;

bool positive_finite(double v) {
    return std::isfinite(v) && v > 0.0;
}

void check_earth(const EarthLayers& earth) {
    if (earth.resistivity.empty()) throw std::invalid_argument("the model has no layer");
    if (earth.thickness.size() + 1 != earth.resistivity.size())
        throw std::invalid_argument("the model needs one thickness fewer than resistivities");
    for (std::size_t i = 0; i < earth.resistivity.size(); ++i)
        if (!positive_finite(earth.resistivity[i]))
            throw std::invalid_argument("the resistivity of layer " + std::to_string(i + 1) +
                                        " is not above 0");
    for (std::size_t i = 0; i < earth.thickness.size(); ++i)
        if (!positive_finite(earth.thickness[i]))
            throw std::invalid_argument("the thickness of layer " + std::to_string(i + 1) +
                                        " is not above 0");
}

// Spacings beyond these would take the filter's abscissae out of the range of
// doubles; no survey comes near them.
constexpr double kSmallestSpacing = 1e-100, kLargestSpacing = 1e100;

void check_spread(const Electrodes& s) {
    if (!positive_finite(s.ab2))
        throw std::invalid_argument("AB/2 " + shortest_text(s.ab2) + " is not above 0");
    if (s.ab2 < kSmallestSpacing || s.ab2 > kLargestSpacing)
        throw std::invalid_argument("AB/2 " + shortest_text(s.ab2) + " is outside 1e-100 to 1e100");
    if (!(std::isfinite(s.mn2) && s.mn2 >= 0.0))
        throw std::invalid_argument("MN/2 " + shortest_text(s.mn2) + " is below 0");
    if (!(s.mn2 < s.ab2))
        throw std::invalid_argument("MN/2 " + shortest_text(s.mn2) + " is not below AB/2 " +
                                    shortest_text(s.ab2));
    if (s.mn2 > kMostMN2 * s.ab2)
        throw std::invalid_argument("MN/2 " + shortest_text(s.mn2) + " is above 0.9999 of AB/2 " +
                                    shortest_text(s.ab2) +
                                    ", where the response is not within 1e-6");
}

// r / sqrt(r^2 + 4 D^2), the cosine of the half-space's first image, without
// overflow: S0's image part is c times it, S1's c times its cube.
double image_cosine(double r, double depth) {
    const double t = 2.0 * depth / r;
    return 1.0 / std::sqrt(1.0 + t * t);
}

// e = exp(-x) and 1 - e for x from 0 up: far out lambda h is tiny, and 1 - e
// taken from a rounded e kept none of its digits (1e-10 lost six, and a curve
// 2e12 out on a thin layer came out 40 % low). Below 2^-10 the series of
// 1 - e to x^5, whose remainder (under x^6 / 720, 1.2e-21) is far below a
// rounding: many of a wide curve's abscissae lie there, and the series costs a
// fifth of the library's exp. Above, 1 - e loses at most 10 of its bits.
struct Decay {
    double e, rest;  // exp(-x), 1 - exp(-x)
};

Decay decay(double x) {
    if (x < 0x1p-10) {
        const double rest =
            x * (1.0 - x * (0.5 - x * (1.0 / 6.0 - x * (1.0 / 24.0 - x * (1.0 / 120.0)))));
        return {1.0 - rest, rest};
    }
    const double e = std::exp(-x);
    return {e, 1.0 - e};
}

// K(lambda) = T(lambda) - rho_1 - c exp(-2 lambda D) at kLanes abscissae at
// once (their chains of layers wait on nothing of each other's). With
// e = exp(-2 lambda h) and t = (1 - e) / (1 + e) each step of the transform is
//   T_i = (T (1 + e) + rho_i (1 - e)) / ((1 + e) + T (1 - e) / rho_i),
// carried as T = N / M without a division per layer (N and M are above 0,
// and are scaled back where M leaves 1e-150 .. 1e150).
constexpr int kLanes = 4;

void kernel(const EarthLayers& earth, const std::vector<double>& inverse, const double* lambda,
            double* out) {
    const std::vector<double>& rho = earth.resistivity;
    const std::vector<double>& h = earth.thickness;
    const std::size_t n = rho.size();
    // So deep in the first layer, what lies below changes T_1 by less than
    // 2 exp(-2 kTop) of itself (4e-22), and exp(-2 lambda D) is smaller still.
    bool any = false;
    for (int q = 0; q < kLanes && n > 1; ++q) any = any || lambda[q] * h[0] < kTop;
    if (!any) {
        for (int q = 0; q < kLanes; ++q) out[q] = 0.0;
        return;
    }
    // Below a layer that deep in lambda h for every lane, nothing counts.
    double smallest = lambda[0];
    for (int q = 1; q < kLanes; ++q) smallest = std::min(smallest, lambda[q]);
    std::size_t bottom = n - 1;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (smallest * h[i] >= kDeep) {
            bottom = i;
            break;
        }
    }
    // whole: exp(-2 lambda D) as the product of the layers' e, 0 below a cut
    // (where it is below exp(-2 kDeep), 4e-18).
    double num[kLanes], den[kLanes], whole[kLanes];
    Decay e[kLanes];
    for (int q = 0; q < kLanes; ++q) {
        num[q] = rho[bottom];
        den[q] = 1.0;
        whole[q] = bottom == n - 1 ? 1.0 : 0.0;
    }
    for (std::size_t i = bottom; i-- > 1;) {
        for (int q = 0; q < kLanes; ++q) {
            e[q] = decay(2.0 * lambda[q] * h[i]);
            whole[q] *= e[q].e;
        }
        bool rescale = false;
        for (int q = 0; q < kLanes; ++q) {
            const double next_num = num[q] * (1.0 + e[q].e) + den[q] * rho[i] * e[q].rest;
            den[q] = den[q] * (1.0 + e[q].e) + num[q] * inverse[i] * e[q].rest;
            num[q] = next_num;
            rescale = rescale || den[q] > 1e150 || den[q] < 1e-150;
        }
        if (rescale) {
            for (int q = 0; q < kLanes; ++q) {
                num[q] /= den[q];
                den[q] = 1.0;
            }
        }
    }
    // The top layer: T_1 - rho_1 = (T_2 - rho_1) 2 e / ((1 + e) + T_2 (1 - e) / rho_1),
    // which keeps its digits where T_1 nears rho_1.
    for (int q = 0; q < kLanes; ++q) {
        if (lambda[q] * h[0] >= kTop) {
            out[q] = 0.0;
            continue;
        }
        const Decay top = decay(2.0 * lambda[q] * h[0]);
        out[q] = (num[q] - rho[0] * den[q]) * (2.0 * top.e) /
                     (den[q] * (1.0 + top.e) + num[q] * inverse[0] * top.rest) -
                 (rho[n - 1] - rho[0]) * (whole[q] * top.e);
    }
}

// The filter's base at index k, also beyond its ends on the same geometric steps.
double base_at(long k) {
    if (k < 0) return kKey201[0].base * std::exp(static_cast<double>(k) * kKey201Step);
    if (k >= kKey201Length)
        return kKey201[kKey201Length - 1].base *
               std::exp(static_cast<double>(k - (kKey201Length - 1)) * kKey201Step);
    return kKey201[k].base;
}

// The weights as the sums use them: base_j w1_j, plain and tapered by
// Q(4, base_j / 1000).
constexpr double kTaperAt = 1000.0;

struct Weights {
    std::array<double, kKey201Length> plain, tapered;
    double absolute = 0.0;  // sum_j |base_j w1_j|
    Weights() {
        for (int j = 0; j < kKey201Length; ++j) {
            const double x = kKey201[j].base / kTaperAt;
            const double q = std::exp(-x) * (1.0 + x * (1.0 + x * (0.5 + x / 6.0)));
            plain[j] = kKey201[j].base * kKey201[j].j1;
            tapered[j] = plain[j] * q;
            absolute += std::fabs(plain[j]);
        }
    }
};
const Weights kWeights;

// The weights for distance r: tapered where the filter's last abscissa
// lies above the first layer's decay no more.
const double* weights_at(double r, double h1) {
    return kKey201[kKey201Length - 1].base / r * h1 >= kTop ? kWeights.plain.data()
                                                            : kWeights.tapered.data();
}

// sum_j k_j w_j over the filter, in four running sums (the additions of one
// would wait on each other), and what its terms add up to in absolute value:
// at first only bounded, by the largest kernel value times sum_j |w_j|
// (`bound`); summed term by term where that bound is too coarse to pass.
struct Sum {
    double value = 0.0;
    double magnitude = 0.0;
};

double dot_value(const double* k, const double* w) {
    double a[4] = {0.0, 0.0, 0.0, 0.0};
    int j = 0;
    for (; j + 4 <= kKey201Length; j += 4)
        for (int q = 0; q < 4; ++q) a[q] += k[j + q] * w[j + q];
    for (; j < kKey201Length; ++j) a[0] += k[j] * w[j];
    return (a[0] + a[1]) + (a[2] + a[3]);
}

// The largest |k| of a kernel array, times sum_j |w_j|: a bound of every
// sum's magnitude over it.
double magnitude_bound(const std::vector<double>& k) {
    double most = 0.0;
    for (double v : k) most = std::max(most, std::fabs(v));
    return most * kWeights.absolute;
}

Sum dot(const double* k, const double* w, double bound) {
    if (bound >= 0.0) return {dot_value(k, w), bound};
    double a[4] = {0.0, 0.0, 0.0, 0.0};
    double m[4] = {0.0, 0.0, 0.0, 0.0};
    int j = 0;
    for (; j + 4 <= kKey201Length; j += 4) {
        for (int q = 0; q < 4; ++q) {
            const double t = k[j + q] * w[j + q];
            a[q] += t;
            m[q] += std::fabs(t);
        }
    }
    for (; j < kKey201Length; ++j) {
        a[0] += k[j] * w[j];
        m[0] += std::fabs(k[j] * w[j]);
    }
    return {(a[0] + a[1]) + (a[2] + a[3]), (m[0] + m[1]) + (m[2] + m[3])};
}

// What the sums take of the layers: the depth of the last boundary, the
// first thickness, c = rho_n - rho_1 and each 1 / rho_i.
struct EarthTerms {
    double depth = 0.0, h1 = HUGE_VAL, c = 0.0;
    std::vector<double> inverse;
    explicit EarthTerms(const EarthLayers& earth)
        : c(earth.resistivity.back() - earth.resistivity.front()) {
        for (double h : earth.thickness) depth += h;
        if (!earth.thickness.empty()) h1 = earth.thickness[0];
        for (double rho : earth.resistivity) inverse.push_back(1.0 / rho);
    }
};

// One distance at which the sums are wanted, in filter_sums.
struct Distance {
    double r = 0.0;
    std::size_t index = 0;  // its place in the spreads' order
    double steps = 0.0;     // log(r) in filter steps
    long lag = 0;           // whole steps from its class's first distance
    double s1 = 0.0;
    double magnitude = 0.0;  // what the filter's terms of s1 add up to in absolute value
};

// S1 at every distance, the kernel evaluated once per abscissa of each class
// of distances a whole number of filter steps apart.
// exact: each sum's magnitude term by term, else magnitude_bound.
void filter_sums(const EarthLayers& earth, std::vector<Distance>& distances, bool exact) {
    const EarthTerms terms(earth);
    const double depth = terms.depth, h1 = terms.h1, c = terms.c;
    const std::vector<double>& inverse = terms.inverse;
    for (Distance& d : distances) d.steps = std::log(d.r) / kKey201Step;
    auto fraction = [](double steps) {
        double f = steps - std::floor(steps);
        return f > 1.0 - kLagTolerance ? f - 1.0 : f;
    };
    std::sort(distances.begin(), distances.end(), [&](const Distance& a, const Distance& b) {
        return fraction(a.steps) < fraction(b.steps);
    });
    std::vector<double> k_values;
    std::vector<double> lambdas;
    for (std::size_t first = 0; first < distances.size();) {
        const double f0 = fraction(distances[first].steps);
        std::size_t end = first;
        long lo = 0;
        long hi = 0;
        for (; end < distances.size() && fraction(distances[end].steps) - f0 < kLagTolerance;
             ++end) {
            Distance& d = distances[end];
            d.lag = std::lround(d.steps - distances[first].steps);
            lo = std::min(lo, d.lag);
            hi = std::max(hi, d.lag);
        }
        // lambda_j at distance d = base_(j - lag) / r_first: indices -hi .. 200 - lo.
        const double r0 = distances[first].r;
        const long k_first = -hi;
        const std::size_t count = static_cast<std::size_t>(kKey201Length + hi - lo);
        const std::size_t padded = (count + kLanes - 1) / kLanes * kLanes;
        lambdas.resize(padded);
        k_values.resize(padded);
        for (std::size_t k = 0; k < padded; ++k)
            lambdas[k] = base_at(k_first + static_cast<long>(std::min(k, count - 1))) / r0;
        for (std::size_t k = 0; k < padded; k += kLanes)
            kernel(earth, inverse, lambdas.data() + k, k_values.data() + k);
        const double bound = exact ? -1.0 : magnitude_bound(k_values);
        for (std::size_t m = first; m < end; ++m) {
            Distance& d = distances[m];
            const Sum sum = dot(k_values.data() + (hi - d.lag), weights_at(d.r, h1), bound);
            d.s1 = c * std::pow(image_cosine(d.r, depth), 3) + sum.value;
            d.magnitude = sum.magnitude;
        }
        first = end;
    }
    std::sort(distances.begin(), distances.end(),
              [](const Distance& a, const Distance& b) { return a.index < b.index; });
}

// The ideal curve's sums at many distances, whatever their spacing: S1 on the
// filter's own geometric grid (one class of lagged distances, so that the
// kernel is evaluated once per abscissa of the grid) and between its nodes
// by the 24-point Lagrange interpolant in log r, centred on each distance
// (S1 is analytic in log r near the real axis; 16 points erred by up to 8e-8,
// 24 by a few 1e-9, measured against the quadrature by forward_accuracy).
// Only the filter's part is interpolated; the half-space's image is exact at
// every distance.
constexpr int kStencil = 24;

// From this many ideal-curve distances on, the grid and its interpolant cost
// less than a filter of its own for each.
constexpr std::size_t kInterpolateFrom = 6;

// How one distance is had from the grid's nodes: the node it lies on, or the
// barycentric weights of the 24 nodes around it.
struct Stencil {
    bool at_node = false;
    std::size_t node = 0;  // the node it lies on, or the first of its 24
    std::array<double, kStencil> w{};
    double den = 0.0;     // sum of w
    double spread = 0.0;  // sum of |w|
};

// Whether a response whose filter sums add up to `magnitude` in absolute
// value is within the bound. Each kernel value also carries the rounding of
// the image taken out of it, up to 4 roundings of c (a descending contrast of
// 1e12 left 1e-4 of it 2e12 out).
bool within_bound(double rhoa, double magnitude, double c) {
    const double image_rounding = 4.0 * 0x1p-53 * std::fabs(c) * kWeights.absolute;
    return kFilterError * magnitude + image_rounding <= kBound * rhoa;
}

// The responses at the spreads, and their sums' magnitudes.
struct Responses {
    std::vector<double> rhoa, magnitude;
};

}  // namespace

// Everything of the response that the spreads alone decide.
struct ResponsePlan::Parts {
    std::vector<Electrodes> spreads;
    std::vector<Pieces> pieces;  // of each finite spread, in order
    std::vector<double> r;       // the distances, spread after spread
    // From kInterpolateFrom distances on: the grid's nodes r_first e^(k step),
    // k = 0..count - 1, the abscissae of their kernel (lambda_j at node k is
    // base_(j - k) / r_first, padded to whole lanes) and each distance's stencil.
    bool interpolated = false;
    double r_first = 0.0;
    std::size_t count = 0;
    std::vector<double> lambdas;
    std::vector<Stencil> stencils;
};

namespace {

void plan_grid(ResponsePlan::Parts& p) {
    const double origin = std::log(p.r.front());
    double lo = 0.0, hi = 0.0;
    for (double r : p.r) {
        const double t = (std::log(r) - origin) / kKey201Step;
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    const long first = static_cast<long>(std::floor(lo)) - kStencil / 2;
    const long last = static_cast<long>(std::ceil(hi)) + kStencil / 2;
    p.count = static_cast<std::size_t>(last - first + 1);
    p.r_first = std::exp(origin + static_cast<double>(first) * kKey201Step);
    const std::size_t span = p.count - 1 + kKey201Length;
    const std::size_t padded = (span + kLanes - 1) / kLanes * kLanes;
    p.lambdas.resize(padded);
    for (std::size_t i = 0; i < padded; ++i) {
        const long k = static_cast<long>(std::min(i, span - 1)) - static_cast<long>(p.count - 1);
        p.lambdas[i] = base_at(k) / p.r_first;
    }
    // Barycentric weights of equally spaced points: (-1)^j C(23, j).
    double weight[kStencil];
    for (int j = 0; j < kStencil; ++j) {
        double binomial = 1.0;
        for (int i = 1; i <= j; ++i) binomial = binomial * (kStencil - i) / i;
        weight[j] = (j % 2 ? -1.0 : 1.0) * binomial;
    }
    for (double r : p.r) {
        const double t = (std::log(r) - origin) / kKey201Step - static_cast<double>(first);
        const double nearest = std::round(t);
        Stencil s;
        if (std::fabs(t - nearest) < kLagTolerance) {
            s.at_node = true;
            s.node = static_cast<std::size_t>(nearest);
        } else {
            const long start = static_cast<long>(std::floor(t)) - (kStencil / 2 - 1);
            s.node = static_cast<std::size_t>(start);
            for (int j = 0; j < kStencil; ++j) {
                s.w[j] = weight[j] / (t - static_cast<double>(start + j));
                s.den += s.w[j];
                s.spread += std::fabs(s.w[j]);
            }
        }
        p.stencils.push_back(s);
    }
}

// S1 and its magnitude at the plan's distances, from the grid.
void interpolated_sums(const EarthLayers& earth, const ResponsePlan::Parts& p, bool exact,
                       std::vector<double>& s1, std::vector<double>& magnitude) {
    const EarthTerms terms(earth);
    const double depth = terms.depth, h1 = terms.h1, c = terms.c;
    const std::vector<double>& inverse = terms.inverse;
    std::vector<double> k_values(p.lambdas.size());
    for (std::size_t i = 0; i < p.lambdas.size(); i += kLanes)
        kernel(earth, inverse, p.lambdas.data() + i, k_values.data() + i);
    const double bound = exact ? -1.0 : magnitude_bound(k_values);
    // Each node's sum where a distance first wants it.
    std::vector<Sum> sums(p.count, Sum{kNotYet, 0.0});
    // The nodes from this one on are far (weights_at's test, in nodes).
    const double far_from =
        std::log(kKey201[kKey201Length - 1].base * h1 / kTop / p.r_first) / kKey201Step;
    auto part = [&](std::size_t k) {
        if (sums[k].value == kNotYet) {
            const double* w =
                static_cast<double>(k) > far_from ? kWeights.tapered.data() : kWeights.plain.data();
            sums[k] = dot(k_values.data() + (p.count - 1 - k), w, bound);
        }
        return sums[k];
    };
    s1.resize(p.r.size());
    magnitude.resize(p.r.size());
    for (std::size_t i = 0; i < p.r.size(); ++i) {
        const Stencil& s = p.stencils[i];
        Sum value;
        if (s.at_node) {
            value = part(s.node);
        } else {
            double num = 0.0;
            for (int j = 0; j < kStencil; ++j) {
                const Sum node = part(s.node + static_cast<std::size_t>(j));
                num += s.w[j] * node.value;
                if (exact) value.magnitude += std::fabs(s.w[j] / s.den) * node.magnitude;
            }
            value.value = num / s.den;
            // Bounded, every node's magnitude is the same bound.
            if (!exact) value.magnitude = bound * s.spread / std::fabs(s.den);
        }
        s1[i] = c * std::pow(image_cosine(p.r[i], depth), 3) + value.value;
        magnitude[i] = value.magnitude;
    }
}

Responses responses(const EarthLayers& earth, const ResponsePlan::Parts& p, bool exact) {
    std::vector<double> s1, magnitude;
    if (p.interpolated) {
        interpolated_sums(earth, p, exact, s1, magnitude);
    } else {
        std::vector<Distance> distances(p.r.size());
        for (std::size_t i = 0; i < p.r.size(); ++i) {
            distances[i].r = p.r[i];
            distances[i].index = i;
        }
        filter_sums(earth, distances, exact);
        for (const Distance& d : distances) {
            s1.push_back(d.s1);
            magnitude.push_back(d.magnitude);
        }
    }

    const double rho1 = earth.resistivity[0];
    Responses out;
    out.rhoa.reserve(p.spreads.size());
    out.magnitude.reserve(p.spreads.size());
    std::size_t d = 0;
    const Pieces* pieces = p.pieces.data();
    for (const Electrodes& s : p.spreads) {
        const double L = s.ab2;
        const double b = s.mn2;
        if (b == 0.0) {
            out.rhoa.push_back(rho1 + s1[d]);
            out.magnitude.push_back(magnitude[d]);
            d += 1;
            continue;
        }
        // dr / r^2 = e^-u du; the nodes' own r carries e^u.
        const Pieces& pc = *pieces++;
        double sum = 0.0, mag = 0.0;
        for (int k = 0; k < pc.count; ++k) {
            for (std::size_t m = 0; m < pc.rule->w.size(); ++m, ++d) {
                sum += pc.rule->w[m] * s1[d] / p.r[d];
                mag += pc.rule->w[m] * magnitude[d] / p.r[d];
            }
        }
        const double scale = (L - b) * (L + b) / (2.0 * b) * pc.half;
        out.rhoa.push_back(rho1 + scale * sum);
        out.magnitude.push_back(scale * mag);
    }
    return out;
}

}  // namespace

ResponsePlan::ResponsePlan(std::span<const Electrodes> spreads) {
    for (const Electrodes& s : spreads) check_spread(s);
    auto p = std::make_shared<Parts>();
    p->spreads.assign(spreads.begin(), spreads.end());
    NodeShares nodes;
    for (const Electrodes& s : spreads) {
        if (s.mn2 == 0.0) {
            p->r.push_back(s.ab2);
            continue;
        }
        const Pieces pc = pieces_for(s.ab2, s.mn2);
        p->pieces.push_back(pc);
        for (double share : nodes.of(pc)) p->r.push_back((s.ab2 - s.mn2) * share);
    }
    p->interpolated = p->r.size() >= kInterpolateFrom;
    if (p->interpolated) plan_grid(*p);
    parts_ = std::move(p);
}

std::span<const Electrodes> ResponsePlan::spreads() const {
    return parts_->spreads;
}

EarthLayers earth_layers_of(const LayerModel& model) {
    EarthLayers earth;
    const int n = model.layer_count;
    if (n < 1) throw std::invalid_argument("the model has no layer");
    double above = 0.0;
    for (int i = 1; i <= n; ++i) {
        earth.resistivity.push_back(static_cast<double>(model.resistivity(i)));
        if (i < n) {
            const double depth = static_cast<double>(model.bottom_depth(i));
            earth.thickness.push_back(depth - above);
            above = depth;
        }
    }
    check_earth(earth);
    return earth;
}

Electrodes wenner_electrodes(double a) {
    return {1.5 * a, 0.5 * a};
}

std::vector<double> apparent_resistivity(const EarthLayers& earth, const ResponsePlan& plan) {
    check_earth(earth);
    const ResponsePlan::Parts& p = *plan.parts_;
    const double c = earth.resistivity.back() - earth.resistivity.front();
    // With the magnitudes bounded first; summed term by term where a bound
    // does not pass, and then refused where they do not either.
    Responses got = responses(earth, p, false);
    for (std::size_t i = 0; i < p.spreads.size(); ++i) {
        if (within_bound(got.rhoa[i], got.magnitude[i], c)) continue;
        got = responses(earth, p, true);
        for (std::size_t j = 0; j < p.spreads.size(); ++j) {
            if (within_bound(got.rhoa[j], got.magnitude[j], c)) continue;
            const Electrodes& s = p.spreads[j];
            throw BeyondBound("the response at AB/2 " + shortest_text(s.ab2) +
                              (s.mn2 > 0.0 ? " MN/2 " + shortest_text(s.mn2) : "") +
                              " is not within 1e-6: the model's contrasts leave it " +
                              shortest_text(got.rhoa[j]) + " of filter terms adding up to " +
                              shortest_text(got.magnitude[j]));
        }
        break;
    }
    return got.rhoa;
}

std::vector<double> apparent_resistivity(const EarthLayers& earth,
                                         std::span<const Electrodes> spreads) {
    check_earth(earth);
    return apparent_resistivity(earth, ResponsePlan(spreads));
}

}  // namespace vc::forward

// Slow exact references for the forward response, in long double:
//   the image series of two layers (closed form), and for any layers the
//   Hankel integrals by Gauss-Legendre quadrature between the zeros of the
//   Bessel function, out to where the kernel has died away.
#pragma once

#include <cmath>
#include <vector>

#include "forward/response.hpp"

namespace vc::exact {

using Real = long double;

// Two layers: rho_1 over rho_2 at depth h, k = (rho_2 - rho_1) / (rho_2 + rho_1).
//   ideal Schlumberger  rho_a = rho_1 (1 + 2 sum k^n L^3 / (L^2 + (2 n h)^2)^(3/2))
//   potential           2 pi V(r) = rho_1 (1 / r + 2 sum k^n / sqrt(r^2 + (2 n h)^2))
inline Real two_layer_potential(Real rho1, Real rho2, Real h, Real r) {
    const Real k = (rho2 - rho1) / (rho2 + rho1);
    Real sum = 0;
    Real kn = 1;
    for (int n = 1; n < 200000; ++n) {
        kn *= k;
        const Real term = kn / std::sqrt(r * r + (2 * n * h) * (2 * n * h));
        sum += term;
        if (std::fabs(term) < 1e-22L * std::fabs(sum) + 1e-300L) break;
    }
    return rho1 * (1 / r + 2 * sum);
}

inline Real two_layer(Real rho1, Real rho2, Real h, Electrodes s) {
    const Real L = s.ab2;
    const Real b = s.mn2;
    if (b == 0) {
        const Real k = (rho2 - rho1) / (rho2 + rho1);
        Real sum = 0;
        Real kn = 1;
        for (int n = 1; n < 200000; ++n) {
            kn *= k;
            const Real q = L * L + (2 * n * h) * (2 * n * h);
            const Real term = kn * L * L * L / (q * std::sqrt(q));
            sum += term;
            if (std::fabs(term) < 1e-22L * (1 + std::fabs(sum))) break;
        }
        return rho1 * (1 + 2 * sum);
    }
    const Real dv =
        two_layer_potential(rho1, rho2, h, L - b) - two_layer_potential(rho1, rho2, h, L + b);
    return (L * L - b * b) / (2 * b) * dv;
}

// K(lambda) = T(lambda) - rho_1, the plain recursion in long double, begun
// at the first layer so deep in lambda h that tanh rounds to 1 there.
inline Real kernel(const EarthLayers& e, Real lambda) {
    std::size_t n = e.resistivity.size();
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (lambda * e.thickness[i] > 25) n = i + 1;
    }
    Real t_below = e.resistivity[n - 1];
    for (std::size_t i = n - 1; i-- > 0;) {
        const Real t = std::tanh(lambda * e.thickness[i]);
        const Real rho = e.resistivity[i];
        t_below = (t_below + rho * t) / (1 + t_below * t / rho);
    }
    return t_below - e.resistivity[0];
}

// 20-point Gauss-Legendre on [a, b] of f.
template <class F>
Real gauss20(F f, Real a, Real b) {
    static const Real x[10] = {0.0765265211334973337546404L, 0.2277858511416450780804962L,
                               0.3737060887154195606725482L, 0.5108670019508270980043641L,
                               0.6360536807265150254528367L, 0.7463319064601507926143051L,
                               0.8391169718222188233945291L, 0.9122344282513259058677524L,
                               0.9639719272779137912676661L, 0.9931285991850949247861224L};
    static const Real w[10] = {0.1527533871307258506980843L, 0.1491729864726037467878287L,
                               0.1420961093183820513292983L, 0.1316886384491766268984945L,
                               0.1181945319615184173123774L, 0.1019301198172404350367501L,
                               0.0832767415767047487247581L, 0.0626720483341090635695065L,
                               0.0406014298003869413310400L, 0.0176140071391521183118620L};
    const Real c = (a + b) / 2;
    const Real h = (b - a) / 2;
    Real sum = 0;
    for (int i = 0; i < 10; ++i) sum += w[i] * (f(c + h * x[i]) + f(c - h * x[i]));
    return sum * h;
}

// integral over lambda of K(lambda) J_nu(lambda r) lambda^nu, by pieces no
// longer than a Bessel period and a quarter of lambda itself (so that the
// kernel's changes near each depth are followed), until the kernel is below
// 1e-17 of rho_1 for good (it decays as exp(-2 lambda h_1)).
inline Real hankel(const EarthLayers& e, int nu, Real r) {
    const Real h1 = e.thickness.empty() ? 1 : e.thickness[0];
    const Real rho1 = e.resistivity[0];
    Real contrast = 1;
    for (double rho : e.resistivity)
        contrast = std::fmax(contrast, std::fmax(rho / rho1, rho1 / rho));
    const Real lambda_end = (std::log(contrast) + 40) / (2 * h1);
    auto f = [&](Real lambda) {
        const Real k = kernel(e, lambda);
        return nu == 0 ? k * j0l(lambda * r) : k * lambda * j1l(lambda * r);
    };
    Real sum = 0;
    Real a = 0;
    const Real period = 2 * 3.14159265358979323846L / r;
    Real start = std::fmin(period, 1e-3L / (e.thickness.empty() ? 1 : e.thickness.back()));
    // The first piece from 0 up to a small start, then growing pieces.
    sum += gauss20(f, 0, start);
    a = start;
    while (a < lambda_end) {
        const Real b = a + std::fmin(period, a / 4);
        sum += gauss20(f, a, b);
        a = b;
    }
    return sum;
}

// The exact apparent resistivity of any layers, slowly.
inline Real response(const EarthLayers& e, Electrodes s) {
    const Real rho1 = e.resistivity[0];
    if (e.resistivity.size() == 1) return rho1;
    const Real L = s.ab2;
    const Real b = s.mn2;
    if (b == 0) return rho1 + L * L * hankel(e, 1, L);
    // r V(r) = (rho_1 + r * integral of K J0) / (2 pi)
    const Real s0m = (L - b) * hankel(e, 0, L - b);
    const Real s0p = (L + b) * hankel(e, 0, L + b);
    return rho1 + ((L + b) * s0m - (L - b) * s0p) / (2 * b);
}

}  // namespace vc::exact

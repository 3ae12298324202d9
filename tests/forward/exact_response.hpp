// Slow exact references for the forward response, in long double:
//   the image series of two layers (closed form), and for any layers the
//   Hankel integrals by Gauss-Legendre quadrature between the zeros of the
//   Bessel function, out to where the kernel has died away; and, for spacings
//   far out, the same integrals on a ray into the complex plane.
#pragma once

#include <cmath>
#include <complex>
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

inline Real two_layer(Real rho1, Real rho2, Real h, forward::Electrodes s) {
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
inline Real kernel(const forward::EarthLayers& e, Real lambda) {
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
inline Real hankel(const forward::EarthLayers& e, int nu, Real r) {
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
inline Real response(const forward::EarthLayers& e, forward::Electrodes s) {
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

// Far out the quadrature between zeros needs r / h_1 pieces. There the
// integral is taken on the ray arg lambda = pi / 4 instead: with
// J_nu = (H1_nu + H2_nu) / 2, the part of H1 turns up to the ray and that of
// H2 down to its mirror (K(lambda) is analytic for Re lambda > 0, where
// tanh(lambda h) keeps a positive real part, and decays there), so
//   integral of K(lambda) lambda^nu J_nu(lambda r) = Re integral on the ray of
//   K(lambda) lambda^nu H1_nu(lambda r) dlambda,
// whose integrand decays as exp(-|lambda| r / sqrt 2) without oscillating.
using Complex = std::complex<Real>;
constexpr Real kPi = 3.141592653589793238462643383279502884L;

// H1_nu(z), nu = 0 or 1, for 0 <= arg z <= pi / 4: for |z| < 2 the series
// of J_nu and Y_nu; beyond, Hankel's integral
//   H1_nu(z) = sqrt(2 / (pi z)) e^(i (z - nu pi / 2 - pi / 4)) / Gamma(nu + 1/2)
//              * integral over u of e^-u u^(nu - 1/2) (1 + i u / (2 z))^(nu - 1/2),
// with u = s^2, by the trapezoid rule in s (its integrand is even and
// analytic within 1.8 of the real axis, so steps of 0.05 err by e^-200).
inline Complex hankel1(int nu, Complex z) {
    const Complex i(0, 1);
    if (std::abs(z) < 2) {
        const Real euler = 0.577215664901532860606512090082402431L;
        const Complex q = z * z / Real(4);
        Complex j = 0, y = 0;
        Complex term = nu == 0 ? Complex(1) : z / Real(2);  // (z/2)^(2k+nu) / (k! (k+nu)!)
        Real hk = 0, hkn = nu;                              // the harmonic numbers H_k, H_(k+nu)
        for (int k = 0; k < 60; ++k) {
            if (k > 0) {
                term *= -q / (Real(k) * Real(k + nu));
                hk += Real(1) / k;
                hkn += Real(1) / (k + nu);
            }
            j += term;
            y += term * (hk + hkn);
        }
        const Complex lg = std::log(z / Real(2)) + euler;
        const Complex yv = nu == 0 ? (Real(2) / kPi) * (lg * j - y / Real(2))
                                   : (Real(2) / kPi) * lg * j - Real(2) / (kPi * z) - y / kPi;
        return j + i * yv;
    }
    const Real step = 0.05L;
    Complex sum = 0;
    for (int m = 0; m * step < 7.5L; ++m) {
        const Real u = (m * step) * (m * step);
        const Complex g = nu == 0 ? Real(1) / std::sqrt(Real(1) + i * u / (Real(2) * z))
                                  : u * std::sqrt(Real(1) + i * u / (Real(2) * z));
        sum += (m == 0 ? Real(1) : Real(2)) * std::exp(-u) * g;
    }
    sum *= step;
    const Real gamma = nu == 0 ? std::sqrt(kPi) : std::sqrt(kPi) / 2;
    return std::sqrt(Real(2) / (kPi * z)) * std::exp(i * (z - Real(nu) * kPi / 2 - kPi / 4)) /
           gamma * sum;
}

// K(lambda) = T(lambda) - rho_1 for Re lambda > 0, with t = (1 - e) / (1 + e),
// e = exp(-2 lambda h).
inline Complex kernel(const forward::EarthLayers& e, Complex lambda) {
    std::size_t n = e.resistivity.size();
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if ((lambda * Real(e.thickness[i])).real() > 30) {
            n = i + 1;
            break;
        }
    }
    Complex below = Real(e.resistivity[n - 1]);
    for (std::size_t i = n - 1; i-- > 0;) {
        const Complex x = std::exp(Real(-2) * lambda * Real(e.thickness[i]));
        const Complex t = (Real(1) - x) / (Real(1) + x);
        const Real rho = e.resistivity[i];
        below = (below + rho * t) / (Real(1) + below * t / rho);
    }
    return below - Real(e.resistivity[0]);
}

// The Hankel integral of hankel() on the ray, by 20-point Gauss-Legendre on
// pieces growing by a quarter, from 1e-16 of where the integrand has died
// (it is bounded at 0).
inline Real hankel_on_ray(const forward::EarthLayers& e, int nu, Real r) {
    const Real theta = kPi / 4;
    const Complex dir = std::polar(Real(1), theta);
    const Real h1 = e.thickness.empty() ? 1 : e.thickness[0];
    const Real end = 60 / std::fmax(r * std::sin(theta), 2 * h1 * std::cos(theta));
    auto f = [&](Real t) {
        const Complex lambda = t * dir;
        const Complex k = kernel(e, lambda) * dir;
        return nu == 0 ? k * hankel1(0, lambda * r) : k * lambda * hankel1(1, lambda * r);
    };
    auto piece = [&](Real a, Real b) { return gauss20([&](Real t) { return f(t).real(); }, a, b); };
    Real a = end * 1e-16L;
    Real sum = piece(0, a);
    while (a < end) {
        const Real b = std::fmin(a * 1.25L, end);
        sum += piece(a, b);
        a = b;
    }
    return sum;
}

// The exact apparent resistivity of any layers at any spacing, by the ray.
inline Real response_far(const forward::EarthLayers& e, forward::Electrodes s) {
    const Real rho1 = e.resistivity[0];
    if (e.resistivity.size() == 1) return rho1;
    const Real L = s.ab2;
    const Real b = s.mn2;
    if (b == 0) return rho1 + L * L * hankel_on_ray(e, 1, L);
    const Real s0m = (L - b) * hankel_on_ray(e, 0, L - b);
    const Real s0p = (L + b) * hankel_on_ray(e, 0, L + b);
    return rho1 + ((L + b) * s0m - (L - b) * s0p) / (2 * b);
}

}  // namespace vc::exact

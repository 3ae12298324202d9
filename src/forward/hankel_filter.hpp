// A published digital linear filter for the fast Hankel transform:
//   integral over lambda from 0 to infinity of f(lambda) J_nu(lambda r)
//     = (1 / r) * sum over j of f(base_j / r) * weight_nu_j.
#pragma once

namespace vc::forward {

struct HankelPoint {
    double base;
    double j0;
    double j1;
};

// Key (2012), 201 points; the bases are exp(a + 0.124 j), j = 0..200.
inline constexpr int kKey201Length = 201;
inline constexpr double kKey201Step =
    0.124;  // the natural logarithm of one base's ratio to the last
extern const HankelPoint kKey201[kKey201Length];

}  // namespace vc::forward

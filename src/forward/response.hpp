// The apparent resistivity that a layered earth gives a symmetric collinear
// array of electrodes on its surface: the forward response of a model.
//
// Notation: layers 1..n of resistivity rho_i (ohm-m) and thickness h_i, the
// last a half-space; L = AB/2 and b = MN/2 the half-spacings of the current
// and potential electrodes, in the unit of the thicknesses.
//   T(lambda)  the resistivity transform, from the bottom up:
//              T_n = rho_n, T_i = (T_(i+1) + rho_i t) / (1 + T_(i+1) t / rho_i),
//              t = tanh(lambda h_i), T = T_1
//   rho_a      = pi (L^2 - b^2) / (2 b) * dV for a unit current, with
//              V(r) = 1 / (2 pi) * integral of T(lambda) J0(lambda r) dlambda;
//              for b -> 0 (ideal Schlumberger)
//              rho_a(L) = L^2 * integral of T(lambda) J1(lambda L) lambda dlambda.
#pragma once

#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "core/layer_model.hpp"

namespace vc::forward {

// n layers, the last a half-space.
struct EarthLayers {
    std::vector<double> resistivity;  // n values, ohm-m
    std::vector<double> thickness;    // n - 1 values, in the model's depth unit
};

// The layers of a model: h_i = d_i - d_(i-1) from the bottom depths (the
// half-space's depth is not used). Throws std::invalid_argument when the model
// has no layer, a resistivity or a thickness that is not a finite number above 0.
EarthLayers earth_layers_of(const core::LayerModel& model);

// One spread of the array: L = AB/2, b = MN/2 (0: ideal Schlumberger).
struct Electrodes {
    double ab2 = 0.0;
    double mn2 = 0.0;
};

// Wenner of spacing a: L = 1.5 a, b = 0.5 a.
Electrodes wenner_electrodes(double a);

// A model whose response the filter cannot give within 1e-6 at a spread.
struct BeyondBound : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// rho_a for each spread, within 1e-6 relative of the exact value. Throws
// std::invalid_argument for a spacing that is not a finite number above 0, an
// MN/2 below 0 or above 0.9999 AB/2, layers that earth_layers_of would not
// give, and a response that the filter cannot give within 1e-6 (a model of
// extreme contrasts, 1e8 and more, where the response is a small remainder
// of the filter's terms; BeyondBound), naming the spread.
std::vector<double> apparent_resistivity(const EarthLayers& earth,
                                         std::span<const Electrodes> spreads);

// What the response at a set of spreads owes to the spreads alone: the
// distances its filter sums are wanted at and how each is had from the
// filter's grid. Made once for a sounding, it serves every model fitted to
// it, with the same values as apparent_resistivity of the spreads. Throws
// as apparent_resistivity does for a spread it refuses.
class ResponsePlan {
  public:
    explicit ResponsePlan(std::span<const Electrodes> spreads);
    std::span<const Electrodes> spreads() const;

    struct Parts;

  private:
    std::shared_ptr<const Parts> parts_;
    friend std::vector<double> apparent_resistivity(const EarthLayers& earth,
                                                    const ResponsePlan& plan);
};

std::vector<double> apparent_resistivity(const EarthLayers& earth, const ResponsePlan& plan);

}  // namespace vc::forward

// The resistivity-depth profile of one sounding: 2n - 1 points on log axes.
#pragma once

#include "core/layer_model.hpp"
#include "core/real_array.hpp"

namespace vc::core {

class Profile {
  public:
    int count = 0;  // m, the points in use

    float depth(int i) const { return depths_(i); }
    float resistivity(int i) const { return resistivities_(i); }
    void set_depth(int i, float v) { depths_.set(i, v); }
    void set_resistivity(int i, float v) { resistivities_.set(i, v); }

  private:
    RealArray depths_;
    RealArray resistivities_;
};

// Builds the profile of the model. A zero or negative model value, or a model
// of fewer than three layers, takes the logarithm of a value that is not
// positive (5, in ATOSUB); a first or last depth beyond the single-precision
// range raises 6.
void build_profile(const LayerModel& model, Profile& profile);

}  // namespace vc::core

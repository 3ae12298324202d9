// The resistivity-depth profile of one sounding: 2n - 1 points on log axes.
#pragma once

#include <vector>

#include "core/layer_model.hpp"

namespace vc {

class Profile {
  public:
    int count = 0;  // m, the points in use

    float depth(int j) const { return get(depths_, j); }
    float resistivity(int j) const { return get(resistivities_, j); }
    void set_depth(int j, float v) { put(depths_, j, v); }
    void set_resistivity(int j, float v) { put(resistivities_, j, v); }

  private:
    static float get(const std::vector<float>& v, int i) {
        return i >= 0 && static_cast<std::size_t>(i) < v.size() ? v[i] : 0.0f;
    }
    static void put(std::vector<float>& v, int i, float x) {
        if (i <= 0) return;
        if (static_cast<std::size_t>(i) >= v.size()) v.resize(i + 1, 0.0f);
        v[i] = x;
    }
    std::vector<float> depths_ = std::vector<float>(1, 0.0f);
    std::vector<float> resistivities_ = std::vector<float>(1, 0.0f);
};

// Builds the profile of the model. A zero or negative model value, or a model
// of fewer than three layers, takes the logarithm of a value that is not
// positive (5, in ATOSUB); a first or last depth beyond the single-precision
// range raises 6.
void build_profile(const LayerModel& model, Profile& profile);

}  // namespace vc

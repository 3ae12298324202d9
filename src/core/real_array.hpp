// A 1-based array of stored reals that grows as needed. Entry 0 and entries
// never written read as 0; entries above a record's count keep what an
// earlier, longer record left there.
#pragma once

#include <vector>

namespace vc::core {

class RealArray {
  public:
    float operator()(int i) const {
        return i >= 0 && static_cast<std::size_t>(i) < values_.size() ? values_[i] : 0.0f;
    }
    // Entry 0 is never written.
    void set(int i, float v) {
        if (i <= 0) return;
        if (static_cast<std::size_t>(i) >= values_.size()) values_.resize(i + 1, 0.0f);
        values_[i] = v;
    }

  private:
    std::vector<float> values_ = std::vector<float>(1, 0.0f);
};

}  // namespace vc::core

// The 24 contour levels and the walk that picks where a profile reaches them.
#pragma once

#include <array>
#include <vector>

#include "core/profile.hpp"

namespace vc::core {

struct ContourLevels {
    int count = 0;
    std::array<float, 36> value{};  // levels 1 .. count; 0 and 25 .. 35 stay 0
};

// Fills levels 1 .. 24 (1, 1.5, 2, 3, 4.5, 7 times 1, 10, 100, 1000) and the
// count (CONTSUB).
void load_contour_levels(ContourLevels& levels);

struct Pick {
    float depth = 0.0f;
    float value = 0.0f;
};

class PickList {
  public:
    int count = 0;

    // Pick p; entries above the count keep an earlier sounding's picks.
    const Pick& pick(int p) const { return picks_.at(p); }
    void set(int p, Pick pick) {
        if (static_cast<std::size_t>(p) >= picks_.size()) picks_.resize(p + 1);
        picks_[p] = pick;
    }

  private:
    std::vector<Pick> picks_ = std::vector<Pick>(1);
};

// Walks the profile segment by segment against the levels and fills the pick
// list in the order found. Two points at the same depth raise 11 (or 6 when
// their resistivities' logarithms coincide too); a pick on a segment of slope
// 0 raises 6.
void pick_contours(const Profile& profile, const ContourLevels& levels, PickList& picks);

}  // namespace vc::core

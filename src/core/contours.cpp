#include "core/contours.hpp"

#include "core/error.hpp"
#include "core/numeric.hpp"

namespace vc::core {

namespace {

constexpr float kLevels[24] = {1,   1.5f, 2,   3,   4.5f, 7,   10,   15,   20,   30,   45,   70,
                               100, 150,  200, 300, 450,  700, 1000, 1500, 2000, 3000, 4500, 7000};

// The logarithms of the levels that load_contour_levels fills, taken once.
const std::array<KnownLog, 24>& level_table_logs() {
    static const std::array<KnownLog, 24> logs = [] {
        std::array<KnownLog, 24> l;
        for (std::size_t k = 0; k < l.size(); ++k) l[k] = {log10_of(kLevels[k]), true};
        return l;
    }();
    return logs;
}

}  // namespace

void load_contour_levels(ContourLevels& levels) {
    ModuleScope scope(Module::CONTSUB, "load_contour_levels");
    for (int k = 1; k <= 24; ++k) levels.value[k] = kLevels[k - 1];
    levels.count = 24;
}

// i: the segment from point i to point i + 1; k: the current level; p: picks
// so far. l(x) = log10_of(x); D, R: depth and resistivity of a point; L: level.
//
// Each point's and each level's logarithm is taken once, where it is first
// needed: the logarithms of point i + 1 are carried to the next segment, and a
// level's is kept from its first pick (the table's levels from the first
// sounding of the run).
void pick_contours(const Profile& profile, const ContourLevels& levels, PickList& picks) {
    ModuleScope scope(Module::Main, "pick_contours");
    const int m = profile.count;
    const int top = levels.count;
    auto D = [&](int j) { return profile.depth(j); };
    auto R = [&](int j) { return profile.resistivity(j); };
    auto L = [&](int k) { return levels.value[k]; };
    std::array<KnownLog, std::tuple_size_v<decltype(levels.value)>> level_logs;
    // A level of the table has its logarithm known already (a positive value
    // equal to a table entry is that entry, bit for bit).
    for (int k = 1; k <= 24 && k < static_cast<int>(level_logs.size()); ++k) {
        if (levels.value[k] == kLevels[k - 1]) level_logs[k] = level_table_logs()[k - 1];
    }

    int p = 0;
    int k = 1;
    long double r0 = 0, d0 = 0;  // l(R(i)), l(D(i)) for i > 1
    for (int i = 1; i < m;) {
        const long double r1 = log10_of(R(i + 1));
        if (i == 1) r0 = log10_of(R(i));
        const long double d1 = log10_of(D(i + 1));
        if (i == 1) d0 = log10_of(D(i));
        const float slope = store_single(quotient(r1 - r0, d1 - d0));
        const float r_here = R(i), r_next = R(i + 1);

        auto record = [&] {
            const long double ll = log10_of(L(k), level_logs[k]);
            ++p;
            picks.set(p, {single_power_of_ten(quotient(ll - r0, slope) + d0), L(k)});
        };

        if (slope > 0.0f) {
            // Rising: levels upward from k, each R(i) < L <= R(i + 1).
            for (;;) {
                if (L(k) > r_next) break;
                if (r_here < L(k) && L(k) <= r_next) record();
                if (++k > top) {
                    k = top;
                    break;
                }
            }
        } else {
            // Falling (slope 0 included): levels downward, each R(i + 1) <= L < R(i).
            if (i == 1) k = top;
            for (;;) {
                if (L(k) < r_next) break;
                if (r_next <= L(k) && L(k) < r_here) record();
                if (--k < 1) {
                    k = 1;
                    break;
                }
            }
        }
        ++i;
        r0 = r1;
        d0 = d1;
    }
    picks.count = p;
}

}  // namespace vc::core

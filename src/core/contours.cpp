#include "core/contours.hpp"

#include "core/error.hpp"
#include "core/numeric.hpp"

namespace vc {

void load_contour_levels(ContourLevels& levels) {
    ModuleScope scope(Module::CONTSUB, "load_contour_levels");
    static constexpr float table[24] = {1,   1.5f, 2,    3,    4.5f, 7,    10,   15,
                                        20,  30,   45,   70,   100,  150,  200,  300,
                                        450, 700,  1000, 1500, 2000, 3000, 4500, 7000};
    for (int k = 1; k <= 24; ++k) levels.value[k] = table[k - 1];
    levels.count = 24;
}

// i: the segment from point i to point i + 1; k: the current level; p: picks
// so far. l(x) = log10_of(x); D, R: depth and resistivity of a point; L: level.
void pick_contours(const Profile& profile, const ContourLevels& levels, PickList& picks) {
    ModuleScope scope(Module::Main, "pick_contours");
    const int m = profile.count;
    const int top = levels.count;
    auto D = [&](int j) { return profile.depth(j); };
    auto R = [&](int j) { return profile.resistivity(j); };
    auto L = [&](int k) { return levels.value[k]; };
    auto l = [](float x) { return static_cast<long double>(log10_of(x)); };

    int p = 0;
    int k = 1;
    for (int i = 1; i < m;) {
        const long double r1 = l(R(i + 1)), r0 = l(R(i));
        const long double d1 = l(D(i + 1)), d0 = l(D(i));
        const float slope = store_single(quotient(r1 - r0, d1 - d0));

        auto record = [&] {
            const long double ll = l(L(k)), lr = l(R(i)), ld = l(D(i));
            ++p;
            picks.set(p, {store_single(power_of_ten(quotient(ll - lr, slope) + ld)), L(k)});
        };

        if (slope > 0.0f) {
            // Rising: levels upward from k, each R(i) < L <= R(i + 1).
            for (;;) {
                if (L(k) > R(i + 1)) break;
                if (R(i) < L(k) && L(k) <= R(i + 1)) record();
                if (++k > top) {
                    k = top;
                    break;
                }
            }
        } else {
            // Falling (slope 0 included): levels downward, each R(i + 1) <= L < R(i).
            if (i == 1) k = top;
            for (;;) {
                if (L(k) < R(i + 1)) break;
                if (R(i + 1) <= L(k) && L(k) < R(i)) record();
                if (--k < 1) {
                    k = 1;
                    break;
                }
            }
        }
        ++i;
    }
    picks.count = p;
}

}  // namespace vc

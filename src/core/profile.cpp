#include "core/profile.hpp"

#include "core/error.hpp"
#include "core/numeric.hpp"

namespace vc::core {

// X(i), Y(i): bottom depth and resistivity of layer i; l(x) = log10_of(x).
// D(j), R(j): depth and resistivity of profile point j.
//
// Each model value's logarithm is taken once, where it is first needed, and
// kept while later points use it: the same values, taken in the same order and
// in the same operations as when every use takes its own, so a value that is
// not positive fails at the same place.
void build_profile(const LayerModel& model, Profile& profile) {
    ModuleScope scope(Module::Main, "build_profile");
    const int n = model.layer_count;
    auto X = [&](int i) { return model.bottom_depth(i); };
    auto Y = [&](int i) { return model.resistivity(i); };

    // Half the log thickness of the second layer above the first boundary.
    KnownLog lx_i, lx_next;  // of X(i) and X(i + 1), i = 1 first
    {
        const long double lx1 = log10_of(X(1), lx_i);
        const long double lx2 = log10_of(X(2), lx_next);
        profile.set_depth(1, single_power_of_ten(lx1 - (lx2 - lx1) * 0.5L));
    }
    profile.set_resistivity(1, Y(1));

    KnownLog lx_before;  // of X(i - 1)
    KnownLog ly_i, ly_next;
    int j = 1;
    for (int i = 1; i <= n - 1; ++i) {
        if (i > 1) {
            lx_before = lx_i;
            lx_i = lx_next;
            lx_next = {};
            ly_i = ly_next;
            ly_next = {};
        }
        ++j;  // on the boundary between layers i and i + 1
        profile.set_depth(j, X(i));
        profile.set_resistivity(j, geometric_mean(Y(i), Y(i + 1), ly_i, ly_next));
        ++j;  // in the logarithmic middle of layer i + 1
        profile.set_depth(j, geometric_mean(X(i), X(i + 1), lx_i, lx_next));
        profile.set_resistivity(j, Y(i + 1));
    }
    const int m = j;
    profile.count = m;

    // Half the log thickness of the second-last layer below the last boundary.
    // For fewer than three layers this asks for the logarithm of entry 0 (or
    // of an index below it, which holds 0 likewise).
    KnownLog unknown_a, unknown_b;
    KnownLog& l_last = n >= 2 ? lx_i : unknown_a;              // X(n - 1)
    KnownLog& l_second_last = n >= 3 ? lx_before : unknown_b;  // X(n - 2)
    const long double a = log10_of(X(n - 1), l_last);
    const long double b = log10_of(X(n - 2), l_second_last);
    profile.set_depth(m, single_power_of_ten((a - b) * 0.5L + a));
}

}  // namespace vc::core

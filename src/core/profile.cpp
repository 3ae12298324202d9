#include "core/profile.hpp"

#include "core/error.hpp"
#include "core/numeric.hpp"

namespace vc {

// X(i), Y(i): bottom depth and resistivity of layer i; l(x) = log10_of(x).
// D(j), R(j): depth and resistivity of profile point j.
void build_profile(const LayerModel& model, Profile& profile) {
    ModuleScope scope(Module::Main, "build_profile");
    const int n = model.layer_count;
    auto X = [&](int i) { return model.bottom_depth(i); };
    auto Y = [&](int i) { return model.resistivity(i); };
    auto l = [](float x) { return static_cast<long double>(log10_of(x)); };

    // Half the log thickness of the second layer above the first boundary.
    int j = 1;
    {
        const long double lx1 = l(X(1));
        const long double lx2 = l(X(2));
        const long double lx1_again = l(X(1));
        profile.set_depth(1, store_single(power_of_ten(lx1 - (lx2 - lx1_again) * 0.5L)));
    }
    profile.set_resistivity(1, Y(1));

    for (int i = 1; i <= n - 1; ++i) {
        ++j;  // on the boundary between layers i and i + 1
        profile.set_depth(j, X(i));
        profile.set_resistivity(j, geometric_mean(Y(i), Y(i + 1)));
        ++j;  // in the logarithmic middle of layer i + 1
        profile.set_depth(j, geometric_mean(X(i), X(i + 1)));
        profile.set_resistivity(j, Y(i + 1));
    }
    const int m = j;
    profile.count = m;

    // Half the log thickness of the second-last layer below the last boundary.
    // For fewer than three layers this asks for the logarithm of entry 0 (or
    // of an index below it, which holds 0 likewise).
    const long double a = l(X(n - 1));
    const long double b = l(X(n - 2));
    const long double c = l(X(n - 1));
    profile.set_depth(m, store_single(power_of_ten((a - b) * 0.5L + c)));
}

}  // namespace vc

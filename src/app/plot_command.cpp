#include "app/plot_command.hpp"

namespace vc {

int run_plot(const PlotOptions& options, std::FILE* err) {
    (void)options;
    std::fputs("vescontour: plot is not built yet\n", err);
    return 2;
}

}  // namespace vc

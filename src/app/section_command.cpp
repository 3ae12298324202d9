#include "app/section_command.hpp"

namespace vc {

int run_section(const SectionOptions& options, std::FILE* err) {
    (void)options;
    std::fputs("vescontour: section is not built yet\n", err);
    return 2;
}

}  // namespace vc

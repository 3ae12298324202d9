#include "app/check.hpp"

namespace vc {

int run_check(const std::vector<std::string>& paths, std::FILE* out, std::FILE* err) {
    (void)paths, (void)out, (void)err;
    return 0;  // not built yet
}

}  // namespace vc

#include "app/commands/usage_error.hpp"

#include "core/text.hpp"

namespace vc::app {

using namespace vc::core;

std::string usage_error_text(const std::string& usage, const std::string& error) {
    return "vescontour: " + shown_text(error) + "\nTry '" + usage +
           " --help' for more information.\n";
}

int usage_error(std::FILE* err, const std::string& command, const std::string& error) {
    std::fputs(usage_error_text("vescontour " + command, command + ": " + error).c_str(), err);
    return 2;
}

}  // namespace vc::app

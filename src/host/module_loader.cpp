#include "host/module_loader.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace vc {

std::string executable_directory() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
    const std::string path(buf, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/'));
}

void* load_module_symbol(const std::vector<std::string>& paths, const char* symbol,
                         std::string& error) {
    error.clear();
    for (const std::string& path : paths) {
        std::string why;
        if (void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            if (void* address = ::dlsym(module, symbol)) return address;
            why = "has no " + std::string(symbol);
            ::dlclose(module);
        } else {
            const char* said = ::dlerror();
            why = said ? said : "cannot be loaded";
            // The system names the file itself, as a rule.
            if (why.rfind(path + ": ", 0) == 0) why.erase(0, path.size() + 2);
        }
        error += (error.empty() ? "" : "; ") + path + ": " + why;
    }
    if (error.empty()) error = "no module to load";
    return nullptr;
}

}  // namespace vc

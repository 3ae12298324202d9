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
    error = "no module to load";
    for (const std::string& path : paths) {
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* why = ::dlerror();
            error = why ? why : path + ": cannot be loaded";
            continue;
        }
        if (void* address = ::dlsym(module, symbol)) return address;
        error = path + ": has no " + symbol;
        ::dlclose(module);
    }
    return nullptr;
}

}  // namespace vc

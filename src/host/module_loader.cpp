/*
 * Finds the program's shared modules and loads them on demand. The path functions turn the
 * executable's directory into a candidate list, which load tries in order until one file opens and
 * has the wanted symbol. The resulting Module owns the handle: a move passes it on, and
 * destruction closes it.
 */
#include "host/module_loader.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <utility>

namespace vc::host {

std::string executable_directory() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    // readlink adds no terminating NUL and cuts a long path silently, so a completely filled
    // buffer counts as a failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
    const std::string path(buf, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/'));
}

// Emptying the source keeps its destructor from closing the handle a second time.
Module::Module(Module&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      symbol_(std::exchange(other.symbol_, nullptr)) {}

Module& Module::operator=(Module&& other) noexcept {
    if (this != &other) {
        // old takes the present handle and closes it at the end of the block. The test above keeps
        // a self-move from emptying the module.
        Module old(std::move(*this));
        handle_ = std::exchange(other.handle_, nullptr);
        symbol_ = std::exchange(other.symbol_, nullptr);
    }
    return *this;
}

Module::~Module() {
    if (handle_) ::dlclose(handle_);
}

Module Module::load(const std::vector<std::string>& paths, const char* symbol, std::string& error) {
    error.clear();
    Module loaded;
    for (const std::string& path : paths) {
        std::string why;
        // RTLD_NOW makes unresolved functions fail here, not at their first call; RTLD_LOCAL keeps
        // the module's symbols from serving libraries loaded later; RTLD_NODELETE keeps the code
        // mapped after dlclose.
        if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
            if (void* address = ::dlsym(handle, symbol)) {
                loaded.handle_ = handle;
                loaded.symbol_ = address;
                // Drops the reasons gathered from earlier paths that failed.
                error.clear();
                return loaded;
            }
            why = "has no " + std::string(symbol);
            ::dlclose(handle);
        } else {
            const char* said = ::dlerror();
            why = said ? said : "cannot be loaded";
            // The system names the file itself, as a rule.
            if (why.rfind(path + ": ", 0) == 0) why.erase(0, path.size() + 2);
        }
        error += (error.empty() ? "" : "; ") + path + ": " + why;
    }
    // Each failed path adds text, so error is empty here only when paths was.
    if (error.empty()) error = "no module to load";
    return loaded;
}

std::vector<std::string> module_paths(std::string_view dir, std::string_view file_name,
                                      std::string_view built_path) {
    constexpr std::string_view tree = VC_BUILD_TREE;
    // The slash test keeps out siblings: with a tree /src/build, /src/build/bin is inside but
    // /src/build-old is not.
    if (dir.starts_with(tree) && (dir.size() == tree.size() || dir[tree.size()] == '/')) {
        return {std::string(built_path)};
    }
    if (dir.empty()) return {};
    // The macro is joined to the literals around it, so it must itself be a string literal.
    return {std::string(dir) + "/" VC_MODULES_FROM_BINDIR "/" + std::string(file_name)};
}

std::vector<std::string> draw_module_paths(std::string_view dir) {
    return module_paths(dir, "vescontour-draw.so", VC_DRAW_BUILT);
}

std::vector<std::string> map_module_paths(std::string_view dir) {
    return module_paths(dir, "vescontour-map.so", VC_MAP_BUILT);
}

std::vector<std::string> xlsx_module_paths(std::string_view dir) {
    return module_paths(dir, "vescontour-xlsx.so", VC_XLSX_BUILT);
}

std::vector<std::string> draw_module_paths() {
    return draw_module_paths(executable_directory());
}

std::vector<std::string> map_module_paths() {
    return map_module_paths(executable_directory());
}

std::vector<std::string> xlsx_module_paths() {
    return xlsx_module_paths(executable_directory());
}

}  // namespace vc::host

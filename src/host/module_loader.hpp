// Parts of the program built as modules of their own and loaded when a
// command needs them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vc::host {

// The directory of the running executable ("" when the system does not say).
std::string executable_directory();

// A loaded module and the address of its entry point, held while the module
// is used: it lets go of the module when it goes. The module's code stays
// mapped after that (what it links, such as cairo or PROJ, keeps caches and
// thread keys that an unload would leave dangling), so an address taken from
// it never outlives its code.
class Module {
  public:
    Module() = default;
    Module(Module&& other) noexcept;
    Module& operator=(Module&& other) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module();

    // The first of paths that loads and has symbol. An empty module when
    // none does, with error naming each path tried and why it failed ("P1:
    // why; P2: why"); error is cleared when one does.
    static Module load(const std::vector<std::string>& paths, const char* symbol,
                       std::string& error);

    // The address of the symbol, or nullptr for an empty module.
    void* symbol() const { return symbol_; }
    explicit operator bool() const { return symbol_ != nullptr; }

  private:
    void* handle_ = nullptr;
    void* symbol_ = nullptr;
};

// Where the module file_name is looked for by an executable in the
// directory dir: an executable of the build tree (dir in it) takes the
// module built there (built_path), any other the module installed relative
// to it (../lib/vescontour/file_name), never one of the build tree.
std::vector<std::string> module_paths(std::string_view dir, std::string_view file_name,
                                      std::string_view built_path);

// module_paths of the drawing module (vescontour-draw.so), the map module
// (vescontour-map.so) and the workbook reader (vescontour-xlsx.so), for an
// executable in dir.
std::vector<std::string> draw_module_paths(std::string_view dir);
std::vector<std::string> map_module_paths(std::string_view dir);
std::vector<std::string> xlsx_module_paths(std::string_view dir);
// The same for this executable.
std::vector<std::string> draw_module_paths();
std::vector<std::string> map_module_paths();
std::vector<std::string> xlsx_module_paths();

}  // namespace vc::host

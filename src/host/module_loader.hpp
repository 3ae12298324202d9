// Parts of the program built as modules of their own and loaded when a
// command needs them.
#pragma once

#include <string>
#include <vector>

namespace vc {

// The directory of the running executable ("" when the system does not say).
std::string executable_directory();

// Loads the first of paths that loads and returns the address of symbol in
// it; the module stays loaded. Returns nullptr when none does, with error
// naming each path tried and why it failed ("P1: why; P2: why").
void* load_module_symbol(const std::vector<std::string>& paths, const char* symbol,
                         std::string& error);

}  // namespace vc

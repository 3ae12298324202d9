// A module of the program loaded with its table of functions, held by the
// command that uses them: the table is valid while the module is held.
#pragma once

#include <string>
#include <vector>

#include "host/module_loader.hpp"

namespace vc::app {

template <class Functions>
struct LoadedModule {
    host::Module module;
    const Functions* functions = nullptr;
};

// The functions of the first module of paths that loads and is of this
// build (its entry point symbol hands a table whose version is version);
// none, with error saying why, when none is. what names the module in the
// message ("drawing", "map").
template <class Functions>
LoadedModule<Functions> load_functions(const std::vector<std::string>& paths, const char* symbol,
                                       int version, const char* what, std::string& error) {
    using Entry = const Functions* (*)();
    LoadedModule<Functions> loaded;
    loaded.module = host::Module::load(paths, symbol, error);
    if (!loaded.module) return loaded;
    const Functions* functions = reinterpret_cast<Entry>(loaded.module.symbol())();
    if (!functions || functions->version != version) {
        error = std::string("the ") + what + " module is of another version of vescontour";
        loaded.module = host::Module();
        return loaded;
    }
    loaded.functions = functions;
    return loaded;
}

}  // namespace vc::app

#include "app/commands/map_line.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vc {

using namespace vc::core;
using namespace vc::section;
using namespace vc::io;
using namespace vc::host;
using namespace vc::map;
using namespace vc::app;
namespace {

// The module's paths and why none loads are host's (module_loader_test);
// here, that the map's table is taken from a module of this build only, and
// that a module without its entry point is named as such.
TEST(MapModule, TakesTheFunctionsOfAModuleOfThisBuild) {
    const std::string missing = "/nonexistent/vescontour-map.so";
    std::string error;
    // (A library the program has loaded already, so that closing it again
    // unloads nothing whose memory the leak checkers would then miss.)
    EXPECT_EQ(load_map_module({missing, "libm.so.6"}, error).functions, nullptr);
    EXPECT_EQ(error.rfind(missing + ": ", 0), 0u) << error;
    EXPECT_NE(error.find("; libm.so.6: has no vescontour_map_functions"), std::string::npos)
        << error;
    const MapModule map = load_map_module({missing, VC_MAP_BUILT}, error);
    ASSERT_NE(map.functions, nullptr) << error;
    EXPECT_EQ(map.functions->version, kMapVersion);
}

}  // namespace
}  // namespace vc

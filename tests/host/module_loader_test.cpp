#include "host/module_loader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vc {

using namespace vc::host;
namespace {

TEST(Module, LoadsFromTheFirstPathThatIsOneAndNamesWhyNoneIs) {
    const std::string missing = "/nonexistent/vescontour-draw.so";
    const std::string not_module = std::string(VC_SOURCE_DIR) + "/examples/line4.csv";
    std::string error;
    EXPECT_FALSE(Module::load({missing, not_module}, "vescontour_draw_functions", error));
    // Every place searched is named, each once, in order, with why it failed.
    EXPECT_EQ(error.rfind(missing + ": ", 0), 0u) << error;
    EXPECT_NE(error.find("; " + not_module + ": "), std::string::npos) << error;
    EXPECT_EQ(error.find(missing, 1), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_FALSE(Module::load({}, "vescontour_draw_functions", error));
    EXPECT_EQ(error, "no module to load");
    // (A library the program has loaded already: one without the entry point
    // is named as such.)
    EXPECT_FALSE(Module::load({missing, "libm.so.6"}, "vescontour_map_functions", error));
    EXPECT_NE(error.find("; libm.so.6: has no vescontour_map_functions"), std::string::npos)
        << error;

    for (const char* built : {VC_DRAW_BUILT, VC_MAP_BUILT}) {
        const std::string symbol = std::string(built).find("draw") != std::string::npos
                                       ? "vescontour_draw_functions"
                                       : "vescontour_map_functions";
        Module loaded = Module::load({missing, built}, symbol.c_str(), error);
        ASSERT_TRUE(loaded) << error;
        EXPECT_EQ(error, "");
        // Moved, the module goes with its address; the one left is empty.
        void* const address = loaded.symbol();
        Module held = std::move(loaded);
        EXPECT_EQ(held.symbol(), address);
        EXPECT_FALSE(loaded);
    }
}

// An executable of the build tree takes the modules built there; an installed
// one only the modules installed relative to it, never the build tree's.
TEST(Module, AnInstalledProgramLooksOnlyWhereItIsInstalled) {
    const std::string tree = VC_BUILD_TREE;
    struct Case {
        std::vector<std::string> (*paths)(std::string_view);
        const char* built;
        const char* file;
    };
    for (const Case& c : {Case{draw_module_paths, VC_DRAW_BUILT, "/vescontour-draw.so"},
                          Case{map_module_paths, VC_MAP_BUILT, "/vescontour-map.so"}}) {
        const std::vector<std::string> built = {c.built};
        EXPECT_EQ(c.paths(tree), built);
        EXPECT_EQ(c.paths(tree + "/tests/app"), built);
        EXPECT_EQ(c.paths(""), std::vector<std::string>{});
        for (const std::string& bin : {std::string("/usr/local/bin"), tree + "-other/bin"}) {
            const std::vector<std::string> paths = c.paths(bin);
            ASSERT_EQ(paths.size(), 1u) << bin;
            EXPECT_TRUE(paths[0].starts_with(bin + "/../lib")) << paths[0];  // lib or lib/ARCH
            EXPECT_TRUE(paths[0].ends_with(std::string("/vescontour") + c.file)) << paths[0];
        }
    }
    // This test's executable is in the build tree.
    EXPECT_EQ(draw_module_paths(), std::vector<std::string>{VC_DRAW_BUILT});
    EXPECT_EQ(map_module_paths(), std::vector<std::string>{VC_MAP_BUILT});
}

}  // namespace
}  // namespace vc

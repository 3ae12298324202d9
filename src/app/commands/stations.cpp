#include "app/commands/stations.hpp"

#include <filesystem>

#include "app/commands/inputs.hpp"
#include "core/text.hpp"
#include "io/line_file.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::io;

namespace fs = std::filesystem;

bool line_stations(const std::string& line_path, std::vector<StationFiles>& wanted,
                   std::FILE* err) {
    LineFile line;
    try {
        line = read_line_file(line_path);
    } catch (const LineFileError& e) {
        std::fprintf(err, "vescontour: %s: %s\n", shown_name(line_path).c_str(),
                     shown_text(e.what()).c_str());
        return false;
    }
    const fs::path dir = fs::path(line_path).parent_path();
    for (const LineEntry& e : line.entries)
        wanted.push_back({(dir / e.file).string(), e.data.empty() ? "" : (dir / e.data).string()});
    return true;
}

std::string stem(const std::string& path) {
    return fs::path(path).stem().string();
}

}  // namespace vc::app

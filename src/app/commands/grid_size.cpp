#include "app/commands/grid_size.hpp"

#include <charconv>

namespace vc::app {

using namespace vc::core;
using namespace vc::section;
using namespace vc::io;

std::optional<GridSize> parse_grid_size(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return {};
    GridSize size;
    const auto read = [](std::string_view t, int& n) {
        const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
        return ec == std::errc() && ptr == t.data() + t.size() && n >= 2 && n <= 32767;
    };
    if (!read(text.substr(0, comma), size.columns) || !read(text.substr(comma + 1), size.rows)) {
        return {};
    }
    if (static_cast<long long>(size.columns) * size.rows > (1LL << 24)) return {};
    return size;
}

}  // namespace vc::app

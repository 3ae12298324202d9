// The whole of a file that a command reads beside the layer models (field
// data, a line file, a ranges file), up to a bound: no file, device or pipe
// makes the program hold more than the bound and one window beyond it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vc::host {

// The file at a host path into bytes, reading at most limit bytes and one
// more. Returns what went wrong, or an empty text: a failed open or read as
// report names it ("File not found (error 53)"), a file above the limit with
// its size, as "3221225472 bytes, larger than a line file may be (67108864
// bytes)", kind naming the file ("a line file").
std::string read_whole_file(const std::string& path, std::size_t limit, std::string_view kind,
                            std::string& bytes);

}  // namespace vc::host

// The whole of a file that a command reads beside the layer models (field
// data, a line file, a ranges file), up to a bound: no file, device or pipe
// makes the program hold more than the bound and one window beyond it.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vc::host {

// Why a whole file could not be read: a failed open or read as report names
// it ("File not found (error 53)"), or a file above the limit with its size,
// as "3221225472 bytes, larger than a line file may be (67108864 bytes)".
class ReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The bytes of the file at a host path, reading at most limit bytes and one
// more; kind names the file in the message ("a line file"). Throws ReadError.
std::string read_whole_file(const std::string& path, std::size_t limit, std::string_view kind);

}  // namespace vc::host

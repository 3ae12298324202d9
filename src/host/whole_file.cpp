#include "host/whole_file.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/error.hpp"
#include "core/text.hpp"
#include "host/file_table.hpp"

namespace vc::host {

using namespace vc::core;

std::string read_whole_file(const std::string& path, std::size_t limit, std::string_view kind) {
    std::string bytes;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    try {
        FileTable files;
        files.open_host(1, path);
        // A regular file above the bound is refused by its size, unread; one
        // within it is held in one allocation of its size (a device or a pipe
        // grows as it comes).
        std::error_code regular_ec;
        const bool regular = std::filesystem::is_regular_file(path, regular_ec);
        if (regular && !ec && size > limit) {
            throw ReadError(std::to_string(size) + " bytes, larger than " + std::string(kind) +
                            " may be (" + std::to_string(limit) + " bytes)");
        }
        if (regular && !ec) bytes.reserve(static_cast<std::size_t>(size));
        ByteSource* in = files.file(1);
        for (std::span<const std::uint8_t> w;
             bytes.size() <= limit && !(w = in->window()).empty();) {
            const std::size_t n = std::min(w.size(), limit + 1 - bytes.size());
            bytes.append(reinterpret_cast<const char*>(w.data()), n);
            in->skip(n);
        }
    } catch (const RunTimeError& e) {
        throw ReadError(std::string(error_text(e.number())) + " (error " +
                        std::to_string(e.number()) + ")");
    }
    if (bytes.size() <= limit) return bytes;
    // The bytes read so far are let go before the message is made.
    bytes = std::string();
    throw ReadError((!ec && size > limit ? std::to_string(size) + " bytes"
                                         : "more than " + std::to_string(limit) + " bytes") +
                    ", larger than " + std::string(kind) + " may be (" + std::to_string(limit) +
                    " bytes)");
}

}  // namespace vc::host

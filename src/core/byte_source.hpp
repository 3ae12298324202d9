// Sequential byte input as the layer-model reader sees a file opened for
// reading, and the table of open files by number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vc::core {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // The bytes at hand from the current position on: at least one (read
    // when none is at hand), none at the physical end. A failing read raises
    // its run-time error and leaves the position as it was, so that a retried
    // read group resumes at the same byte.
    virtual std::span<const std::uint8_t> window() = 0;
    // Moves past the first n bytes of the window last returned (at most all
    // of them); the rest of that window stays valid.
    virtual void skip(std::size_t n) = 0;

    // The byte at the current position, or nothing at the physical end.
    std::optional<std::uint8_t> peek() {
        const std::span<const std::uint8_t> w = window();
        if (w.empty()) return std::nullopt;
        return w.front();
    }
    // Moves past the byte that peek() returned.
    void advance() { skip(1); }
};

// Files open for reading, by number. The reader looks its file up at the start
// of every read group, as a numbered input statement would.
class OpenFiles {
  public:
    virtual ~OpenFiles() = default;
    // The file open under number, or nullptr when no open file holds it.
    virtual ByteSource* file(std::int16_t number) = 0;
    // Closes the file under number; a number no file holds is left alone.
    virtual void close(std::int16_t number) = 0;
};

}  // namespace vc::core

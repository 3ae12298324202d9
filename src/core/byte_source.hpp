// Sequential byte input as the layer-model reader sees a file opened for
// reading, and the table of open files by number.
#pragma once

#include <cstdint>
#include <optional>

namespace vc {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // The byte at the current position, or nothing at the physical end.
    // A failing read raises its run-time error and leaves the position as it
    // was, so that a retried read group resumes at the same byte.
    virtual std::optional<std::uint8_t> peek() = 0;
    // Moves past the byte that peek() returned.
    virtual void advance() = 0;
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

}  // namespace vc

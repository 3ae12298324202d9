// What a command writes on its standard output, through the stream's buffer.
// The first failure is kept with the errno it set, to be shown as its cause;
// once one write failed, the rest are not tried.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace vc::app {

class StdoutSink {
  public:
    explicit StdoutSink(std::FILE* out) : out_(out) {}

    void write(std::string_view bytes);
    void write_byte(std::uint8_t byte);
    // Hands the buffered bytes on; the errno of the first failure, or 0.
    int flush();
    // Whether a write or a flush has failed.
    bool broken() const { return error_ != 0; }

  private:
    std::FILE* out_;
    int error_ = 0;
};

}  // namespace vc::app

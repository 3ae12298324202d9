#include "app/commands/stdout_sink.hpp"

#include <cerrno>

namespace vc::app {

namespace {

int failure() {
    return errno != 0 ? errno : EIO;
}

}  // namespace

void StdoutSink::write(std::string_view bytes) {
    if (error_ == 0 && std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) {
        error_ = failure();
    }
}

void StdoutSink::write_byte(std::uint8_t byte) {
    if (error_ == 0 && std::fputc(byte, out_) == EOF) error_ = failure();
}

int StdoutSink::flush() {
    if (error_ == 0 && std::fflush(out_) != 0) error_ = failure();
    return error_;
}

}  // namespace vc::app

// Files held in memory: the byte source over a text, and a table of them.
#pragma once

#include <algorithm>
#include <map>
#include <string>

#include "core/byte_source.hpp"

namespace vc::core {

// Serves reads from strings in memory: a table owns one source per file number, whose window()
// shows the unread rest and whose skip() moves past what was used.
class MemorySource : public ByteSource {
  public:
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::span<const std::uint8_t> window() override {
        return {reinterpret_cast<const std::uint8_t*>(bytes_.data()) + pos_, bytes_.size() - pos_};
    }
    // Clamped so that pos_ never passes the end and the size in window() cannot wrap: at 8 of 10
    // bytes, skip(5) adds 2.
    void skip(std::size_t n) override { pos_ += std::min(n, bytes_.size() - pos_); }
    std::size_t position() const { return pos_; }

  private:
    std::string bytes_;
    std::size_t pos_ = 0;
};

class MemoryFiles : public OpenFiles {
  public:
    void open(std::int16_t number, std::string bytes) {
        // A number already open starts over at the first byte of the new text.
        files_.insert_or_assign(number, MemorySource(std::move(bytes)));
    }
    ByteSource* file(std::int16_t number) override {
        auto it = files_.find(number);
        // Map entries stay put as others come and go, so the pointer holds until this number is
        // closed.
        return it == files_.end() ? nullptr : &it->second;
    }
    void close(std::int16_t number) override { files_.erase(number); }
    bool is_open(std::int16_t number) const { return files_.count(number) != 0; }

  private:
    std::map<std::int16_t, MemorySource> files_;
};

}  // namespace vc::core

/*
 * Keeps files open for reading under numbers and hands out their bytes through a buffer. A DOS
 * path is resolved to a host path, and a HostFile then owns the descriptor until its table entry
 * is erased. A reader takes window(), then tells skip() how much it used.
 */
#include "host/file_table.hpp"

#include <algorithm>

#include "core/error.hpp"
#include "host/host_errors.hpp"

namespace vc::host {

using namespace vc::core;

HostFile::~HostFile() {
    os_.close(fd_);
}

std::span<const std::uint8_t> HostFile::window() {
    // Reads again only when everything buffered has been skipped; an empty window after that means
    // the end of the file.
    if (begin_ == end_) {
        long got = os_.read(fd_, buffer_, sizeof buffer_);
        // Raised before begin_ and end_ change, so the next call retries the read.
        if (got < 0) raise(file_read_error(static_cast<int>(-got)));
        begin_ = 0;
        end_ = static_cast<std::size_t>(got);
    }
    return {buffer_ + begin_, end_ - begin_};
}

void HostFile::skip(std::size_t n) {
    begin_ += std::min(n, end_ - begin_);
}

std::int16_t FileTable::lowest_free() const {
    std::int16_t n = 1;
    // The map runs in ascending order, so the first mismatch is the gap: 1, 2, 4 gives 3.
    for (const auto& [number, file] : files_) {
        if (number != n) break;
        ++n;
    }
    return n;
}

void FileTable::open_host(std::int16_t number, const std::string& host_path) {
    if (number < 1 || is_open(number)) raise(err::bad_file_number);
    int fd = -1;
    if (int e = os().open_read(host_path, fd); e != 0) raise(file_open_error(e));
    files_[number] = std::make_unique<HostFile>(os(), fd);
}

void FileTable::open(std::int16_t number, const std::string& dos_path, const ListedNames& listed) {
    // Tested before the path is resolved, so a bad number is reported first.
    if (number < 1 || is_open(number)) raise(err::bad_file_number);
    HostPath p = resolve_dos_path(drives_, dos_path, listed);
    if (p.error != 0) raise(p.error);
    open_host(number, p.path);
}

ByteSource* FileTable::file(std::int16_t number) {
    auto it = files_.find(number);
    return it == files_.end() ? nullptr : it->second.get();
}

void FileTable::close(std::int16_t number) {
    files_.erase(number);
}

}  // namespace vc::host

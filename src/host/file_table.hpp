// The files open for reading, by number: the lowest free number counting from
// 1, sequential reads for the layer-model reader, close and close-all.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/byte_source.hpp"
#include "host/drives.hpp"
#include "host/host_os.hpp"

namespace vc::host {

// One open file read sequentially. Reads go through a buffer; a read
// that fails raises its error at the byte where it failed and leaves the
// position there, so that a retry resumes at that byte.
class HostFile : public core::ByteSource {
  public:
    HostFile(HostOs& os, int fd) : os_(os), fd_(fd) {}
    ~HostFile() override;
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;

    std::span<const std::uint8_t> window() override;
    void skip(std::size_t n) override;

  private:
    HostOs& os_;
    int fd_;
    std::uint8_t buffer_[65536];
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

class FileTable : public core::OpenFiles {
  public:
    // Without drives, DOS paths know only drive C, the current directory.
    explicit FileTable(HostOs& os = system_host_os()) : drives_(os) {}
    explicit FileTable(const Drives& drives) : drives_(drives) {}

    // The lowest number, counting from 1, that no open file holds.
    std::int16_t lowest_free() const;

    // Opens the file at a host path under number. Raises 53 for a missing
    // file, 76 for a missing directory on the path, 75 for access denied or a
    // directory, 70 for a sharing conflict, 71 for an absent medium; 52 when
    // the number is below 1 or already taken.
    void open_host(std::int16_t number, const std::string& host_path);

    // Opens the file of a DOS path (A:\DATA\S12.LYR) under number, its
    // components found on the host ignoring letter case, or by the host names
    // they were listed from (resolve_dos_path). Raises as open_host, and 76
    // for a drive that is not mapped, 71 for a drive whose directory is
    // absent, 53 for a name that no host name matches.
    void open(std::int16_t number, const std::string& dos_path, const ListedNames& listed = {});

    bool is_open(std::int16_t number) const { return files_.count(number) != 0; }
    core::ByteSource* file(std::int16_t number) override;
    void close(std::int16_t number) override;
    void close_all() { files_.clear(); }

  private:
    HostOs& os() const { return drives_.os(); }

    Drives drives_;
    std::map<std::int16_t, std::unique_ptr<HostFile>> files_;
};

}  // namespace vc::host

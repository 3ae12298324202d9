// The system calls behind the DOS services, as one narrow interface: the real
// one talks to Linux, and tests put faults in front of it that a real disk
// cannot make on demand (a medium pulled out in the middle of a read).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vc::host {

struct HostEntry {
    std::string name;
    bool is_directory = false;  // symbolic links followed; a broken link is not one
};

class HostOs {
  public:
    virtual ~HostOs() = default;

    // The entries of a directory in the order the file system delivers them,
    // "." and ".." left out. Returns 0, or the errno that stopped the listing
    // (what was read before a failure stays in out).
    virtual int list_directory(const std::string& path, std::vector<HostEntry>& out);

    // Checks that path is a directory that can be entered. Returns 0 or an errno
    // (ENOTDIR for something that is not a directory).
    virtual int enter_directory(const std::string& path);

    // Opens path for reading without ever blocking on the open. A directory is
    // refused with EISDIR. Returns 0 and sets fd, or returns an errno.
    virtual int open_read(const std::string& path, int& fd);

    // Reads up to n bytes: the count (0 at the end), or -errno. EINTR is
    // retried here.
    virtual long read(int fd, void* buffer, std::size_t n);

    virtual void close(int fd);
};

// The real system.
HostOs& system_host_os();

}  // namespace vc::host

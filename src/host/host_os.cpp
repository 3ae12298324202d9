/*
 * Wraps the Linux calls for directories and files, handing failures back as errno values; read
 * folds them into its count as negative numbers. The object has no state of its own, so one shared
 * instance serves callers that supply none.
 */
#include "host/host_os.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vc::host {

// Entries are appended; out is not cleared first.
int HostOs::list_directory(const std::string& path, std::vector<HostEntry>& out) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return errno;
    int result = 0;
    for (;;) {
        // readdir returns null both at the end and on failure, and only an errno cleared
        // beforehand tells them apart.
        errno = 0;
        const dirent* d = ::readdir(dir);
        if (d == nullptr) {
            result = errno;
            break;
        }
        std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        bool is_dir = d->d_type == DT_DIR;
        // Some file systems give no type, and a link needs following, so only these cost a stat.
        // If it fails, as for a broken link, the entry is kept as no directory.
        if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
            struct stat st {};
            is_dir = ::stat((path + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        out.push_back({std::move(name), is_dir});
    }
    ::closedir(dir);
    return result;
}

int HostOs::enter_directory(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if (::access(path.c_str(), X_OK) != 0) return errno;
    return 0;
}

int HostOs::open_read(const std::string& path, int& fd) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting; reads
    // are made blocking again afterwards.
    int f = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (f < 0) return errno;
    struct stat st {};
    if (::fstat(f, &st) != 0) {
        // Saved first, since close may change errno.
        int e = errno;
        ::close(f);
        return e;
    }
    // Linux lets a directory be opened read-only, so it has to be refused here.
    if (S_ISDIR(st.st_mode)) {
        ::close(f);
        return EISDIR;
    }
    // A regular file's reads never block, whatever the flag says.
    if (!S_ISREG(st.st_mode)) {
        int flags = ::fcntl(f, F_GETFL);
        if (flags >= 0) ::fcntl(f, F_SETFL, flags & ~O_NONBLOCK);
    }
    fd = f;
    return 0;
}

long HostOs::read(int fd, void* buffer, std::size_t n) {
    for (;;) {
        ssize_t got = ::read(fd, buffer, n);
        if (got >= 0) return static_cast<long>(got);
        if (errno != EINTR) return -errno;
    }
}

void HostOs::close(int fd) {
    ::close(fd);
}

HostOs& system_host_os() {
    static HostOs os;
    return os;
}

}  // namespace vc::host

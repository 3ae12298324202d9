#include "host/output_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vc {

namespace {

std::string failure(const std::string& path, int errno_value) {
    return path + ": " + std::strerror(errno_value);
}

// Writes bytes to a new temporary file beside path; returns its name, or
// sets error.
std::string write_temporary(const OutputFile& file, std::string& error) {
    const std::size_t slash = file.path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : file.path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? file.path : file.path.substr(slash + 1);
    std::string temp = dir + "." + base + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = failure(file.path, errno);
        return {};
    }
    // The permissions a file created the ordinary way would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    int e = ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
    for (std::size_t done = 0; e == 0 && done < file.bytes.size();) {
        const ssize_t n = ::write(fd, file.bytes.data() + done, file.bytes.size() - done);
        if (n < 0 && errno != EINTR) e = errno;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && e == 0) e = errno;
    if (e != 0) {
        ::unlink(temp.c_str());
        error = failure(file.path, e);
        return {};
    }
    return temp;
}

}  // namespace

std::string write_files_whole(const std::vector<OutputFile>& files) {
    std::vector<std::string> temps;
    std::string error;
    for (const OutputFile& f : files) {
        temps.push_back(write_temporary(f, error));
        if (!error.empty()) break;
    }
    for (std::size_t i = 0; error.empty() && i < files.size(); ++i) {
        if (std::rename(temps[i].c_str(), files[i].path.c_str()) != 0) {
            error = failure(files[i].path, errno);
        } else {
            temps[i].clear();
        }
    }
    for (const std::string& t : temps) {
        if (!t.empty()) ::unlink(t.c_str());
    }
    return error;
}

}  // namespace vc

#include "host/output_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/text.hpp"

namespace vc {

int OutputOs::create_temporary(std::string& path, int& fd) {
    fd = ::mkstemp(path.data());
    if (fd < 0) return errno;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
}

int OutputOs::write_all(int fd, const char* bytes, std::size_t n) {
    for (std::size_t done = 0; done < n;) {
        const ssize_t w = ::write(fd, bytes + done, n - done);
        if (w < 0 && errno != EINTR) return errno;
        if (w > 0) done += static_cast<std::size_t>(w);
    }
    return 0;
}

int OutputOs::close(int fd) {
    return ::close(fd) == 0 ? 0 : errno;
}

bool OutputOs::is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int OutputOs::rename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void OutputOs::remove(const std::string& path) {
    ::unlink(path.c_str());
}

OutputOs& system_output_os() {
    static OutputOs os;
    return os;
}

namespace {

std::string failure(const std::string& path, int errno_value) {
    return shown_name(path) + ": " + std::strerror(errno_value);
}

// Writes the file under a new temporary name beside it; returns that name,
// or sets error.
std::string write_temporary(const OutputFile& file, OutputOs& os, std::string& error) {
    const std::size_t slash = file.path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : file.path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? file.path : file.path.substr(slash + 1);
    std::string temp = dir + "." + base + ".XXXXXX";
    int fd = -1;
    int e = os.create_temporary(temp, fd);
    if (fd < 0) {
        error = failure(file.path, e);
        return {};
    }
    if (e == 0) e = os.write_all(fd, file.bytes.data(), file.bytes.size());
    const int closed = os.close(fd);
    if (e == 0) e = closed;
    if (e != 0) {
        os.remove(temp);
        error = failure(file.path, e);
        return {};
    }
    return temp;
}

}  // namespace

std::string write_files_whole(const std::vector<OutputFile>& files, OutputOs& os) {
    std::vector<std::string> temps;
    std::string error;
    for (const OutputFile& f : files) {
        if (os.is_directory(f.path)) error = failure(f.path, EISDIR);
        if (!error.empty()) break;
        temps.push_back(write_temporary(f, os, error));
        if (!error.empty()) break;
    }
    for (std::size_t i = 0; error.empty() && i < files.size(); ++i) {
        if (const int e = os.rename(temps[i], files[i].path); e != 0) {
            error = failure(files[i].path, e);
        } else {
            temps[i].clear();
        }
    }
    for (const std::string& t : temps) {
        if (!t.empty()) os.remove(t);
    }
    return error;
}

bool same_file(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ea, eb;
    if (fs::exists(a, ea) && fs::exists(b, eb)) {
        const bool same = fs::equivalent(a, b, ea);
        if (!ea) return same;
    }
    const fs::path ca = fs::weakly_canonical(a, ea), cb = fs::weakly_canonical(b, eb);
    if (ea || eb) return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
    return ca == cb;
}

}  // namespace vc

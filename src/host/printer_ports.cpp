#include "host/printer_ports.hpp"

#include <fcntl.h>
#include <linux/lp.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "core/cp437.hpp"
#include "core/error.hpp"
#include "host/host_errors.hpp"

extern char** environ;

namespace vc {

namespace {

// write(2) of all n bytes. SIGPIPE is held back meanwhile, so a reader that
// went away is an EPIPE to report and not the end of the program. Returns 0
// or the errno.
int write_all(int fd, const char* p, std::size_t n) {
    sigset_t pipe_only, saved, pending;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &saved);
    int result = 0;
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            result = errno;
            break;
        }
        if (w == 0) {
            result = EIO;
            break;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    if (result == EPIPE && !was_pending) {
        const timespec no_wait{};
        sigtimedwait(&pipe_only, nullptr, &no_wait);  // the SIGPIPE this write raised
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return result;
}

}  // namespace

PathPrinterPort::~PathPrinterPort() {
    if (fd_ >= 0) ::close(fd_);
}

void PathPrinterPort::open() {
    if (fd_ >= 0) return;
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
        device_ = !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    } else {
        device_ = path_.rfind("/dev/", 0) == 0;
    }
    int fd;
    if (device_) {
        // O_NONBLOCK only for the open, so that a FIFO nobody reads fails
        // (ENXIO) instead of waiting; writes then wait for the printer.
        fd = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            int flags = ::fcntl(fd, F_GETFL);
            if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        }
    } else {
        fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    }
    if (fd < 0) raise(printer_open_error(errno));
    fd_ = fd;
}

void PathPrinterPort::write(std::uint8_t byte) {
    const char c = static_cast<char>(byte);
    int e = write_all(fd_, &c, 1);
    if (e == 0) return;
    if (!device_) raise(printer_file_write_error(e));
    int status = 0;
    std::optional<int> answered;
    if (::ioctl(fd_, LPGETSTATUS, &status) == 0) answered = status;
    raise(printer_device_write_error(e, answered));
}

void PathPrinterPort::close() {
    if (fd_ < 0) return;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        raise(device_ ? printer_device_write_error(errno, std::nullopt)
                      : printer_file_write_error(errno));
    }
}

std::vector<std::string> SpoolPrinterPort::arguments() const {
    if (!queue_) return {"lp"};
    return {"lp", "-d", *queue_};
}

SpoolPrinterPort::~SpoolPrinterPort() {
    end_job(false);
}

void SpoolPrinterPort::open() {
    if (fd_ >= 0) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) raise(printer_open_error(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // lp's own messages ("request id is ...") would land on the screen.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, pipe_only;
    sigemptyset(&none);
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &pipe_only);
    // A group of its own: a Ctrl-C or hangup that ends the program leaves lp to
    // see the end of its input and print what it got.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> args = arguments();
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "lp", &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        raise(printer_open_error(rc));
    }
    fd_ = fds[1];
    pid_ = pid;
}

void SpoolPrinterPort::write(std::uint8_t byte) {
    std::string out;
    if (byte < 128) {
        out = static_cast<char>(byte);
    } else {
        append_utf8(out, cp437_char(byte));
    }
    if (write_all(fd_, out.data(), out.size()) != 0) raise(err::device_io_error);
}

void SpoolPrinterPort::close() {
    end_job(true);
}

void SpoolPrinterPort::end_job(bool report) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (pid_ < 0) return;
    pid_t pid = pid_;
    pid_ = -1;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    bool ok = r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (report && !ok) raise(err::device_io_error);
}

std::unique_ptr<PrinterPort> make_printer_port(const std::string& destination) {
    if (destination == "lp") return std::make_unique<SpoolPrinterPort>(std::nullopt);
    if (destination.rfind("lp:", 0) == 0) {
        return std::make_unique<SpoolPrinterPort>(destination.substr(3));
    }
    return std::make_unique<PathPrinterPort>(destination);
}

}  // namespace vc

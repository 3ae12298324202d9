#include "host/printer_ports.hpp"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "core/cp437.hpp"
#include "core/error.hpp"
#include "host/host_errors.hpp"

extern char** environ;

namespace vc::host {

using namespace vc::core;

namespace {

int to_milliseconds(double seconds) {
    const double ms = std::ceil(seconds * 1000.0);
    if (!(ms >= 1)) return 1;
    return ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);
}

long long now_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// A reader that went away is then an EPIPE to report, not the end of the
// program. Set once when a destination opens (not around every byte) and
// left so: nothing else the program writes to is a pipe. Spawned commands
// get the default back.
void ignore_pipe_signal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

// One write(2) of the n bytes (at most one character, so a pipe takes all or
// none) to a non-blocking descriptor. Only a destination that is full is
// waited for, up to timeout_ms in all. Returns 0, the errno, or ETIMEDOUT.
int hand_over(int fd, const char* p, std::size_t n, int timeout_ms) {
    long long deadline = -1;
    bool said_ready = false;
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w == 0) return EIO;
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return errno;
        const long long now = now_ms();
        if (deadline < 0) deadline = now + timeout_ms;
        if (now >= deadline) return ETIMEDOUT;
        const int left = static_cast<int>(std::min<long long>(deadline - now, INT_MAX));
        if (said_ready) {
            // Room announced and then refused (a driver without poll): no
            // spinning, a short pause instead.
            ::poll(nullptr, 0, std::min(left, 10));
            said_ready = false;
            continue;
        }
        pollfd room{fd, POLLOUT, 0};
        const int r = ::poll(&room, 1, left);
        if (r < 0 && errno != EINTR) return errno;
        said_ready = r > 0;
    }
    return 0;
}

// Waits up to timeout_ms for a child to end; false if it is still running.
bool wait_for_exit(pid_t pid, int timeout_ms, int& status) {
    const long long deadline = now_ms() + timeout_ms;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        if (r < 0 && errno != EINTR) {
            status = -1;  // not ours to wait for: nothing is known of its end
            return true;
        }
        const long long left = deadline - now_ms();
        if (left <= 0) return false;
        ::poll(nullptr, 0, static_cast<int>(std::min<long long>(left, 10)));
    }
}

void stop(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

bool ended_well(int status) {
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A command's words as one line: control bytes become blanks, runs of blanks
// one, none at the ends.
std::string one_line(const std::string& s) {
    std::string out;
    for (char c : s) {
        const bool blank = static_cast<unsigned char>(c) < 32 || c == 127 || c == ' ';
        if (blank) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string read_back(int fd) {
    if (fd < 0) return {};
    char buf[2048];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    return n > 0 ? one_line(std::string(buf, static_cast<std::size_t>(n))) : std::string();
}

// Spawn attributes for a command: no signal blocked, SIGPIPE as by default.
struct SpawnAttributes {
    posix_spawnattr_t attr;
    explicit SpawnAttributes(bool own_group) {
        posix_spawnattr_init(&attr);
        sigset_t none, pipe_only;
        sigemptyset(&none);
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &pipe_only);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (own_group) {
            posix_spawnattr_setpgroup(&attr, 0);
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        posix_spawnattr_setflags(&attr, flags);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

std::vector<char*> argv_of(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// The executable a command name runs, searched on PATH as posix_spawnp does;
// empty when there is none.
std::string find_on_path(const std::string& name) {
    const char* env = std::getenv("PATH");
    const std::string path = env != nullptr ? env : "/bin:/usr/bin";
    for (std::size_t start = 0;;) {
        const std::size_t colon = path.find(':', start);
        std::string dir = path.substr(start, colon == std::string::npos ? colon : colon - start);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (colon == std::string::npos) return {};
        start = colon + 1;
    }
}

struct CommandResult {
    bool ended = false;  // false: it did not start, or not end in time
    int status = -1;
    std::string output;  // standard output and error, on one line
};

// Runs a command without a shell, its input empty, in the C locale so that
// its answer reads the same everywhere.
CommandResult run_command(const std::string& program, std::vector<std::string> args,
                          int timeout_ms) {
    CommandResult result;
    const int out = ::memfd_create("vescontour-command", MFD_CLOEXEC);
    if (out < 0) return result;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        if (v.rfind("LC_ALL=", 0) != 0 && v.rfind("LANGUAGE=", 0) != 0) env.push_back(v);
    }
    env.push_back("LC_ALL=C");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, out, 2);
    SpawnAttributes attributes(false);
    std::vector<char*> argv = argv_of(args);
    std::vector<char*> envp = argv_of(env);
    pid_t pid = -1;
    const int rc =
        posix_spawn(&pid, program.c_str(), &actions, &attributes.attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0) {
        result.ended = wait_for_exit(pid, timeout_ms, result.status);
        if (!result.ended) stop(pid);
        result.output = read_back(out);
    }
    ::close(out);
    return result;
}

std::string reason(const std::string& what, int e) {
    return what + ": " + std::strerror(e);
}

std::string check_path(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "it is a directory";
        if (S_ISFIFO(st.st_mode)) {
            // Opening it would give a reader that is already there the end of
            // its input; whether one is reading shows at the first report.
            if (::access(path.c_str(), W_OK) != 0) return reason("cannot write to it", errno);
            return {};
        }
        const bool file = S_ISREG(st.st_mode);
        const int fd = ::open(path.c_str(),
                              O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | (file ? O_APPEND : 0));
        if (fd < 0) {
            return reason(file ? "cannot append to it" : "the device does not open for writing",
                          errno);
        }
        ::close(fd);
        return {};
    }
    const int e = errno;
    if (path.rfind("/dev/", 0) == 0) return reason("no such device", e);
    if (e != ENOENT) return reason("cannot reach it", e);
    // A file to create when the first report is printed.
    std::string dir = std::filesystem::path(path).parent_path().string();
    if (dir.empty()) dir = ".";
    if (::stat(dir.c_str(), &st) != 0) {
        return errno == ENOENT ? "the directory " + dir + " does not exist"
                               : reason("cannot reach the directory " + dir, errno);
    }
    if (!S_ISDIR(st.st_mode)) return dir + " is not a directory";
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        return reason("cannot create a file in " + dir, errno);
    }
    return {};
}

std::string check_spooler(const std::optional<std::string>& queue, int timeout_ms) {
    if (find_on_path("lp").empty()) return "lp is not installed (no lp command on the PATH)";
    // Without a queue, lp's default; lpstat would have to guess it as lp does.
    if (!queue || *queue == "all") return {};
    const std::string lpstat = find_on_path("lpstat");
    if (lpstat.empty()) return {};
    // "-aQUEUE" as one word: a queue beginning with '-' is no option.
    const CommandResult r = run_command(lpstat, {"lpstat", "-a" + *queue}, timeout_ms);
    if (!r.ended) return {};  // it cannot tell
    if (!ended_well(r.status)) {
        return r.output.empty() ? "lpstat does not know the queue " + *queue : r.output;
    }
    if (r.output.find("not accepting") != std::string::npos) {
        return "the queue does not accept jobs (" + r.output + ")";
    }
    return {};
}

}  // namespace

PathPrinterPort::PathPrinterPort(std::string path, double timeout)
    : path_(std::move(path)), timeout_ms_(to_milliseconds(timeout)) {}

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
        // Non-blocking: a FIFO nobody reads fails the open (ENXIO) instead of
        // waiting, and a write waits for the printer only up to the timeout.
        fd = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    } else {
        fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    }
    if (fd < 0) raise(printer_open_error(errno));
    fd_ = fd;
    held_ = false;
    lockable_ = true;
    ignore_pipe_signal();
}

void PathPrinterPort::hold() {
    long long deadline = -1;
    int pause_ms = 1;
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            // No locks here (ENOLCK, EINVAL, EOPNOTSUPP): printed as it is.
            lockable_ = false;
            return;
        }
        const long long now = now_ms();
        if (deadline < 0) deadline = now + timeout_ms_;
        if (now >= deadline) {
            std::array<char, 32> seconds{};
            const auto [end, ec] =
                std::to_chars(seconds.begin(), seconds.end(), timeout_ms_ / 1000.0);
            failure_.number = err::device_timeout;
            failure_.message =
                "held by another program for longer than the printer timeout (" +
                std::string(seconds.begin(), ec == std::errc() ? end : seconds.begin()) + " s)";
            raise(err::device_timeout);
        }
        // The holder gives no sign when it lets go: asked again soon, and
        // then every 20 ms, without spinning.
        ::poll(nullptr, 0, static_cast<int>(std::min<long long>(pause_ms, deadline - now)));
        pause_ms = std::min(pause_ms * 2, 20);
    }
}

void PathPrinterPort::write(std::uint8_t byte) {
    if (!held_ && lockable_) hold();
    const char c = static_cast<char>(byte);
    const int e = hand_over(fd_, &c, 1, timeout_ms_);
    if (e == 0) return;
    if (!device_) raise(printer_file_write_error(e));
    int status = 0;
    std::optional<int> answered;
    if (::ioctl(fd_, LPGETSTATUS, &status) == 0) answered = status;
    raise(printer_device_write_error(e, answered));
}

void PathPrinterPort::end_report() {
    if (!held_) return;
    held_ = false;
    ::flock(fd_, LOCK_UN);  // a failure leaves the lock to the closing at the end
}

void PathPrinterPort::close() {
    if (fd_ < 0) return;
    int fd = fd_;
    fd_ = -1;
    held_ = false;  // closing lets the lock go
    if (::close(fd) != 0 && errno != EINTR) {
        raise(device_ ? printer_device_write_error(errno, std::nullopt)
                      : printer_file_write_error(errno));
    }
}

SpoolPrinterPort::SpoolPrinterPort(std::optional<std::string> queue, double timeout,
                                   std::string save_directory,
                                   std::vector<std::string> fallback_directories)
    : queue_(std::move(queue)),
      timeout_ms_(to_milliseconds(timeout)),
      save_directory_(std::move(save_directory)),
      fallback_directories_(std::move(fallback_directories)) {}

std::vector<std::string> SpoolPrinterPort::fallback_save_directories() {
    std::vector<std::string> dirs;
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') dirs.push_back(home);
    const char* tmp = std::getenv("TMPDIR");
    dirs.push_back(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
    return dirs;
}

std::vector<std::string> SpoolPrinterPort::arguments() const {
    if (!queue_) return {"lp"};
    return {"lp", "-d", *queue_};
}

SpoolPrinterPort::~SpoolPrinterPort() {
    end_lp(timeout_ms_);
    if (messages_fd_ >= 0) ::close(messages_fd_);
}

void SpoolPrinterPort::open() {
    if (fd_ >= 0) return;
    if (failure_.number != 0) raise(failure_.number);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) raise(printer_open_error(errno));
    // Only our end waits up to the timeout; lp reads as it always does.
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    // lp's reasons for refusing a job are kept to be shown with the error.
    if (messages_fd_ < 0) messages_fd_ = ::memfd_create("vescontour-lp", MFD_CLOEXEC);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // lp's own messages ("request id is ...") would land on the screen.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, messages_fd_ >= 0 ? messages_fd_ : 1, 2);
    // A group of its own: a Ctrl-C or hangup that ends the program leaves lp to
    // see the end of its input and print what it got.
    SpawnAttributes attributes(true);
    std::vector<std::string> args = arguments();
    std::vector<char*> argv = argv_of(args);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "lp", &actions, &attributes.attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        raise(printer_open_error(rc));
    }
    fd_ = fds[1];
    pid_ = pid;
    ignore_pipe_signal();
}

void SpoolPrinterPort::write(std::uint8_t byte) {
    if (failure_.number != 0) raise(failure_.number);
    char out[4];
    std::size_t n = 1;
    if (byte < 128) {
        out[0] = static_cast<char>(byte);
    } else {
        std::string utf8;
        append_utf8(utf8, cp437_char(byte));
        n = utf8.copy(out, sizeof out);
    }
    job_.append(out, n);
    const int e = hand_over(fd_, out, n, timeout_ms_);
    if (e == 0) return;
    // A stalled lp is stopped at once; one that went away is given the time
    // to end and say why.
    end_lp(e == ETIMEDOUT ? 0 : timeout_ms_);
    give_up(printer_spool_error(e));
}

void SpoolPrinterPort::close() {
    if (fd_ < 0 && pid_ < 0) return;
    const int number = end_lp(timeout_ms_);
    if (number != 0) give_up(number);
    job_.clear();
}

int SpoolPrinterPort::end_lp(int wait_ms) {
    if (fd_ >= 0) {
        ::close(fd_);  // the end of the job
        fd_ = -1;
    }
    if (pid_ < 0) return 0;
    const pid_t pid = pid_;
    pid_ = -1;
    int status = 0;
    if (!wait_for_exit(pid, wait_ms, status)) {
        stop(pid);
        return printer_spool_error(ETIMEDOUT);
    }
    return ended_well(status) ? 0 : err::device_io_error;
}

void SpoolPrinterPort::give_up(int number) {
    failure_.number = number;
    failure_.message = read_back(messages_fd_);
    save_job();
    job_.clear();
    job_.shrink_to_fit();
    raise(number);
}

void SpoolPrinterPort::save_job() {
    failure_.saved_bytes = job_.size();
    if (job_.empty()) return;
    char stamp[32];
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    if (save_job_in(save_directory_, stamp)) return;
    // Why the first choice failed is what the user is told if none can take it.
    const std::string first_error = failure_.save_error;
    for (const std::string& dir : fallback_directories_) {
        if (save_job_in(dir, stamp)) {
            failure_.save_error.clear();
            return;
        }
    }
    failure_.save_error = first_error;
}

bool SpoolPrinterPort::save_job_in(const std::string& dir, const char* stamp) {
    for (int i = 0; i < 100; ++i) {
        const std::string name = std::string("vescontour-print-") + stamp +
                                 (i > 0 ? "-" + std::to_string(i) : std::string()) + ".txt";
        const std::string path = dir + "/" + name;
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            failure_.save_error = reason("cannot create " + path, errno);
            return false;
        }
        int e = 0;
        for (std::size_t done = 0; done < job_.size() && e == 0;) {
            const ssize_t w = ::write(fd, job_.data() + done, job_.size() - done);
            if (w > 0) {
                done += static_cast<std::size_t>(w);
            } else if (w < 0 && errno != EINTR) {
                e = errno;
            }
        }
        if (::close(fd) != 0 && e == 0 && errno != EINTR) e = errno;
        if (e != 0) {
            ::unlink(path.c_str());
            failure_.save_error = reason("cannot write " + path, e);
            return false;
        }
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        failure_.saved_file = ec ? path : absolute.lexically_normal().string();
        return true;
    }
    failure_.save_error = "no free file name in " + dir;
    return false;
}

std::unique_ptr<HostPrinterPort> make_printer_port(const std::string& destination, double timeout) {
    if (destination == "lp") return std::make_unique<SpoolPrinterPort>(std::nullopt, timeout);
    if (destination.rfind("lp:", 0) == 0) {
        return std::make_unique<SpoolPrinterPort>(destination.substr(3), timeout);
    }
    return std::make_unique<PathPrinterPort>(destination, timeout);
}

std::string check_printer_destination(const std::string& destination, double timeout) {
    if (destination == "lp") return check_spooler(std::nullopt, to_milliseconds(timeout));
    if (destination.rfind("lp:", 0) == 0) {
        return check_spooler(destination.substr(3), to_milliseconds(timeout));
    }
    return check_path(destination);
}

}  // namespace vc::host

#include "host/output_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>

#include "core/text.hpp"

namespace vc::host {

using namespace vc::core;

int OutputOs::stat(const std::string& path, struct stat& st) {
    return ::stat(path.c_str(), &st) == 0 ? 0 : errno;
}

int OutputOs::read_link(const std::string& path, std::string& text) {
    for (std::size_t size = 256;; size *= 2) {
        text.resize(size);
        const ssize_t n = ::readlink(path.c_str(), text.data(), size);
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) < size) {
            text.resize(static_cast<std::size_t>(n));
            return 0;
        }
    }
}

namespace {

// Whether an open of O_TMPFILE failed only because the kernel or the file
// system has no unnamed files.
bool no_unnamed_files(int e) {
    return e == EOPNOTSUPP || e == EISDIR || e == EINVAL;
}

// Whether renameat2 failed only because the file system cannot exchange.
bool no_exchange(int e) {
    return e == EINVAL || e == ENOSYS || e == EOPNOTSUPP;
}

// Whether link failed only because the file system (or the file) takes no
// more names: no hard links there (EPERM on FAT), or the old file's limit.
bool no_links(int e) {
    return e == EPERM || e == EOPNOTSUPP || e == ENOSYS || e == EMLINK;
}

}  // namespace

int OutputOs::probe_directory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    if (!no_unnamed_files(errno)) return errno;
    return ::access(dir.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

int OutputOs::probe_writable(const std::string& path) {
    return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
}

int OutputOs::open_existing(const std::string& path, int& fd) {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
    return fd >= 0 ? 0 : errno;
}

int OutputOs::open_unnamed(const std::string& dir, int& fd) {
    fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    return fd >= 0 ? 0 : errno;
}

int OutputOs::link_unnamed(int fd, const std::string& path) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    const int e = errno;
    // Without /proc, AT_EMPTY_PATH (which wants CAP_DAC_READ_SEARCH).
    if (e == ENOENT && ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return e;
}

int OutputOs::create_named(const std::string& path, int& fd) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return fd >= 0 ? 0 : errno;
}

namespace {

int owner_and_mode(int fd, const struct stat& old) {
    // Not the set-user and set-group bits: an output is no program.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (errno != EPERM) return errno;
        if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM) return errno;
    }
    return ::fchmod(fd, old.st_mode & 01777) == 0 ? 0 : errno;
}

}  // namespace

int OutputOs::copy_owner_and_mode(int fd, const struct stat& old) {
    return owner_and_mode(fd, old);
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

int OutputOs::exchange(const std::string& a, const std::string& b) {
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

int OutputOs::rename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int OutputOs::remove(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int OutputOs::link(const std::string& from, const std::string& to) {
    return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int OutputOs::copy_file(const std::string& from, const std::string& to, const struct stat& old) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (in < 0) return errno;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return e;
    }
    int e = owner_and_mode(out, old);
    char buffer[65536];
    while (e == 0) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            e = n < 0 ? errno : 0;
            break;
        }
        e = write_all(out, buffer, static_cast<std::size_t>(n));
        if (e != 0) break;
    }
    ::close(in);
    if (::close(out) != 0 && e == 0) e = errno;
    if (e != 0) ::unlink(to.c_str());
    return e;
}

int OutputOs::lock_directory(const std::string& dir, int& fd, bool& exclusive) {
    fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    exclusive = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    int e = exclusive ? 0 : errno;
    if (e == EWOULDBLOCK) {
        // Another write is under way there, or a clean-up, which is short.
        while ((e = ::flock(fd, LOCK_SH) == 0 ? 0 : errno) == EINTR) {
        }
    }
    if (e != 0) {
        ::close(fd);
        fd = -1;
    }
    return e;
}

int OutputOs::share_lock(int fd) {
    int e;
    while ((e = ::flock(fd, LOCK_SH) == 0 ? 0 : errno) == EINTR) {
    }
    return e;
}

int OutputOs::list_directory(const std::string& dir, std::vector<std::string>& names) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return errno;
    errno = 0;
    while (const dirent* entry = ::readdir(d)) names.emplace_back(entry->d_name);
    const int e = errno;
    ::closedir(d);
    return e;
}

OutputOs& system_output_os() {
    static OutputOs os;
    return os;
}

namespace {

OutputFailure failure(const std::string& path, int errno_value) {
    return {path, errno_value, shown_name(path) + ": " + std::strerror(errno_value)};
}

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the symbolic link at path is one of /proc's links to an open file
// (/dev/stdout leads to /proc/self/fd/1): its target is no path to replace.
bool open_file_link(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(directory_of(path).c_str(), resolved) == nullptr) return false;
    return std::strncmp(resolved, "/proc/", 6) == 0;
}

// What an output writes.
struct Target {
    std::string path;     // the file replaced, its symbolic links followed; or the one written into
    bool stream = false;  // written into (a FIFO, a device, standard output), not replaced
    bool exists = false;
    struct stat st {};
};

int resolve(const std::string& path, OutputOs& os, Target& t) {
    t = Target{};
    t.path = path;
    if (path == "-") {
        t.stream = t.exists = true;
        return 0;
    }
    if (path.empty()) return ENOENT;
    for (int links = 0;; ++links) {
        std::string text;
        const int e = os.read_link(t.path, text);
        if (e == EINVAL || e == ENOENT) break;
        if (e != 0) return e;
        if (text.empty()) return ENOENT;
        if (links == 40) return ELOOP;
        if (open_file_link(t.path)) {
            t.path = path;
            t.stream = t.exists = true;
            return 0;
        }
        t.path = text[0] == '/' || t.path.find('/') == std::string::npos
                     ? text
                     : t.path.substr(0, t.path.rfind('/') + 1) + text;
    }
    const int e = os.stat(t.path, t.st);
    if (e == ENOENT) return 0;
    if (e != 0) return e;
    t.exists = true;
    if (S_ISDIR(t.st.st_mode)) return EISDIR;
    t.stream = !S_ISREG(t.st.st_mode);
    return 0;
}

// The temporaries' names: ".vescontour-" and 8 letters or digits.
const char kTemporaryPrefix[] = ".vescontour-";
constexpr std::size_t kTemporaryLetters = 8;

bool is_temporary_name(const std::string& name) {
    const std::size_t prefix = sizeof kTemporaryPrefix - 1;
    if (name.size() != prefix + kTemporaryLetters ||
        name.compare(0, prefix, kTemporaryPrefix) != 0) {
        return false;
    }
    for (std::size_t i = prefix; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

// The locks on the directories a write makes temporaries in, held while any
// may exist. Where a write gets one exclusively, no other write runs there, so
// the temporaries found there are those of a write that was killed: they are
// removed before the lock becomes a shared one. A directory that cannot be
// locked (some network file systems) is written all the same, and not cleaned.
class DirectoryLocks {
  public:
    explicit DirectoryLocks(OutputOs& os) : os_(os) {}
    DirectoryLocks(const DirectoryLocks&) = delete;
    DirectoryLocks& operator=(const DirectoryLocks&) = delete;
    ~DirectoryLocks() {
        for (const int fd : fds_) os_.close(fd);
    }

    void take(const std::string& dir) {
        struct stat st {};
        if (os_.stat(dir, st) != 0) return;
        for (const auto& [dev, ino] : taken_) {
            // Locked once: a second lock of this process would wait on its first.
            if (dev == st.st_dev && ino == st.st_ino) return;
        }
        int fd = -1;
        bool exclusive = false;
        if (os_.lock_directory(dir, fd, exclusive) != 0) return;
        fds_.push_back(fd);
        taken_.emplace_back(st.st_dev, st.st_ino);
        if (!exclusive) return;
        std::vector<std::string> names;
        if (os_.list_directory(dir, names) == 0) {
            for (const std::string& n : names) {
                if (is_temporary_name(n)) os_.remove(dir + "/" + n);
            }
        }
        os_.share_lock(fd);
    }

  private:
    OutputOs& os_;
    std::vector<int> fds_;
    std::vector<std::pair<dev_t, ino_t>> taken_;
};

// The temporary names of a write, made before the work, so that the handler
// of a signal finds a fixed list: it removes those that hold a new file not
// yet in place (the armed ones), then ends the program as the signal would.
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
char* const* g_names = nullptr;
volatile sig_atomic_t* g_armed = nullptr;
std::size_t g_count = 0;

void remove_temporaries(int signal) {
    for (std::size_t i = 0; i < g_count; ++i) {
        if (g_armed[i] != 0) ::unlink(g_names[i]);
    }
    ::raise(signal);  // taken with the default action once this returns (SA_RESETHAND)
}

// Holds the signals above while it lives.
class Held {
  public:
    Held() {
        sigset_t set;
        sigemptyset(&set);
        for (const int s : kSignals) sigaddset(&set, s);
        ::sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~Held() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

  private:
    sigset_t old_;
};

class Temporaries {
  public:
    Temporaries() = default;
    Temporaries(const Temporaries&) = delete;
    Temporaries& operator=(const Temporaries&) = delete;
    ~Temporaries() {
        Held held;
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            if (installed_[i]) ::sigaction(kSignals[i], &old_[i], nullptr);
        }
        g_count = 0;
    }

    // A new name in dir, short whatever the length of the output's name.
    std::size_t add(const std::string& dir) {
        names_.push_back(dir + "/" + kTemporaryPrefix + std::string(kTemporaryLetters, 'X'));
        return names_.size() - 1;
    }

    // Fixes the list and puts the handler in place, for the signals that are
    // not ignored.
    void install() {
        for (std::size_t i = 0; i < names_.size(); ++i) renew(i);
        pointers_.reset(new char*[names_.size() + 1]);
        armed_.reset(new volatile sig_atomic_t[names_.size() + 1]);
        for (std::size_t i = 0; i < names_.size(); ++i) {
            pointers_[i] = names_[i].data();
            armed_[i] = 0;
        }
        Held held;
        g_names = pointers_.get(), g_armed = armed_.get(), g_count = names_.size();
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            struct sigaction now {};
            if (::sigaction(kSignals[i], nullptr, &old_[i]) != 0 || old_[i].sa_handler == SIG_IGN) {
                continue;
            }
            now.sa_handler = remove_temporaries;
            sigemptyset(&now.sa_mask);
            for (const int s : kSignals) sigaddset(&now.sa_mask, s);
            now.sa_flags = SA_RESETHAND;
            installed_[i] = ::sigaction(kSignals[i], &now, nullptr) == 0;
        }
    }

    const std::string& name(std::size_t i) const { return names_[i]; }
    // Another random name of the same length (with the signals held).
    void renew(std::size_t i) {
        static const char kLetters[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        static std::mt19937_64 random{std::random_device{}()};
        std::string& n = names_[i];
        for (std::size_t k = n.size() - kTemporaryLetters; k < n.size(); ++k) {
            n[k] = kLetters[random() % (sizeof kLetters - 1)];
        }
    }
    void arm(std::size_t i, bool on) { armed_[i] = on ? 1 : 0; }

  private:
    std::vector<std::string> names_;
    std::unique_ptr<char*[]> pointers_;
    std::unique_ptr<volatile sig_atomic_t[]> armed_;
    struct sigaction old_[std::size(kSignals)]{};
    bool installed_[std::size(kSignals)] = {};
};

// One output on its way.
struct Slot {
    const OutputFile* file = nullptr;
    Target target;
    int fd = -1;
    bool unnamed = false;      // fd is a file without a name
    std::size_t temp = 0;      // the temporary's name, and the old file's
    std::size_t aside = 0;     // name where it cannot be exchanged
    bool temp_is_new = false;  // the temporary's name holds the new file
    enum { Waiting, New, Exchanged, Aside } placed = Waiting;
};

// Calls make(name) with new names until one is free.
template <class Make>
int with_free_name(Temporaries& temps, std::size_t i, Make make) {
    int e = EEXIST;
    for (int tries = 0; e == EEXIST && tries < 100; ++tries) {
        if (tries > 0) temps.renew(i);
        e = make(temps.name(i));
    }
    return e;
}

// Writes a regular file whole into its temporary.
int write_temporary(Slot& s, OutputOs& os, Temporaries& temps) {
    int e = os.open_unnamed(directory_of(s.target.path), s.fd);
    s.unnamed = e == 0;
    if (no_unnamed_files(e)) {
        // A named one, armed as it is made, so that a signal never misses it.
        const Held held;
        e = with_free_name(temps, s.temp,
                           [&](const std::string& n) { return os.create_named(n, s.fd); });
        s.temp_is_new = e == 0;
        temps.arm(s.temp, s.temp_is_new);
    }
    if (e != 0) return e;
    if (s.target.exists) e = os.copy_owner_and_mode(s.fd, s.target.st);
    if (e == 0) e = os.write_all(s.fd, s.file->bytes.data(), s.file->bytes.size());
    if (e == 0 && !s.unnamed) {
        e = os.close(s.fd);
        s.fd = -1;
    }
    return e;
}

// Writes into a FIFO, a device or standard output.
int write_stream(Slot& s, OutputOs& os) {
    if (s.file->path == "-") {
        std::fflush(stdout);  // after what the program wrote there before
        return os.write_all(1, s.file->bytes.data(), s.file->bytes.size());
    }
    int e = os.open_existing(s.file->path, s.fd);
    if (e == 0) e = os.write_all(s.fd, s.file->bytes.data(), s.file->bytes.size());
    if (s.fd >= 0) {
        const int closed = os.close(s.fd);
        s.fd = -1;
        if (e == 0) e = closed;
    }
    return e;
}

// Puts a whole temporary in place of its file (with the signals held).
int place(Slot& s, OutputOs& os, Temporaries& temps) {
    const std::string& target = s.target.path;
    if (s.unnamed) {
        int e = s.target.exists
                    ? with_free_name(temps, s.temp,
                                     [&](const std::string& n) { return os.link_unnamed(s.fd, n); })
                    : os.link_unnamed(s.fd, target);
        if (e != 0) return e;
        s.temp_is_new = s.target.exists;
        e = os.close(s.fd);
        s.fd = -1;
        if (e != 0) {
            if (!s.target.exists) os.remove(target);
            return e;
        }
        if (!s.target.exists) {
            s.placed = Slot::New;
            return 0;
        }
    } else if (!s.target.exists) {
        if (const int e = os.rename(temps.name(s.temp), target); e != 0) return e;
        s.temp_is_new = false;
        s.placed = Slot::New;
        return 0;
    }
    // The old file is there: swap them, so that it can be swapped back.
    const std::string& temp = temps.name(s.temp);
    int e = os.exchange(temp, target);
    if (e == 0) {
        s.temp_is_new = false;
        s.placed = Slot::Exchanged;
        return 0;
    }
    if (!no_exchange(e)) return e;
    // Without the exchange: a second name for the old file (a link, or a copy
    // where the file system has no links), then the new file renamed over it,
    // so that the name holds a whole file at every moment, even for a kill.
    e = with_free_name(temps, s.aside, [&](const std::string& n) { return os.link(target, n); });
    if (no_links(e)) {
        e = with_free_name(temps, s.aside, [&](const std::string& n) {
            return os.copy_file(target, n, s.target.st);
        });
    }
    if (e != 0) return e;
    if ((e = os.rename(temp, target)) != 0) {
        os.remove(temps.name(s.aside));
        return e;
    }
    s.temp_is_new = false;
    s.placed = Slot::Aside;
    return 0;
}

// Whether one of the signals that end a write waits, held.
bool signal_waits() {
    sigset_t set;
    if (::sigpending(&set) != 0) return false;
    for (const int s : kSignals) {
        if (sigismember(&set, s) == 1) return true;
    }
    return false;
}

// Puts the old file back where a later output failed.
void put_back(Slot& s, OutputOs& os, Temporaries& temps) {
    const std::string& target = s.target.path;
    if (s.placed == Slot::New) {
        os.remove(target);
    } else if (s.placed == Slot::Exchanged) {
        if (os.exchange(temps.name(s.temp), target) == 0) s.temp_is_new = true;
    } else if (s.placed == Slot::Aside) {
        os.rename(temps.name(s.aside), target);
    }
    s.placed = Slot::Waiting;
}

// Removes the old file that an exchange or a rename kept.
void let_go(Slot& s, OutputOs& os, Temporaries& temps) {
    if (s.placed == Slot::Exchanged) os.remove(temps.name(s.temp));
    if (s.placed == Slot::Aside) os.remove(temps.name(s.aside));
}

}  // namespace

std::optional<OutputFailure> check_outputs(const std::vector<std::string>& paths, OutputOs& os) {
    for (const std::string& path : paths) {
        if (path == "-") continue;
        Target t;
        int e = resolve(path, os, t);
        if (e == 0) {
            e = t.stream ? os.probe_writable(path) : os.probe_directory(directory_of(t.path));
        }
        if (e != 0) return failure(path, e);
    }
    return {};
}

std::optional<OutputFailure> write_files_whole(const std::vector<OutputFile>& files, OutputOs& os) {
    if (files.empty()) return {};
    std::vector<Slot> slots(files.size());
    DirectoryLocks locks(os);
    Temporaries temps;
    for (std::size_t i = 0; i < files.size(); ++i) {
        Slot& s = slots[i];
        s.file = &files[i];
        if (const int e = resolve(files[i].path, os, s.target); e != 0) {
            return failure(files[i].path, e);
        }
        if (!s.target.stream) {
            const std::string dir = directory_of(s.target.path);
            locks.take(dir);
            s.temp = temps.add(dir);
            s.aside = temps.add(dir);
        }
    }
    temps.install();

    std::optional<OutputFailure> error;
    // The regular files whole first; then what is written into, which cannot
    // be taken back; then the regular files in place, every one or none.
    for (Slot& s : slots) {
        if (s.target.stream || error) continue;
        if (const int e = write_temporary(s, os, temps); e != 0) error = failure(s.file->path, e);
    }
    for (Slot& s : slots) {
        if (!s.target.stream || error) continue;
        if (const int e = write_stream(s, os); e != 0) error = failure(s.file->path, e);
    }
    {
        const Held held;
        for (std::size_t i = 0; !error && i <= slots.size(); ++i) {
            // A signal that came on the way puts back what is in place; it
            // ends the program once it is held no more.
            if (signal_waits()) {
                error = failure(slots[std::min(i, slots.size() - 1)].file->path, EINTR);
                for (std::size_t j = i; j-- > 0;) put_back(slots[j], os, temps);
                break;
            }
            if (i == slots.size()) break;
            Slot& s = slots[i];
            if (s.target.stream) continue;
            if (const int e = place(s, os, temps); e != 0) {
                error = failure(s.file->path, e);
                for (std::size_t j = i; j-- > 0;) put_back(slots[j], os, temps);
            }
        }
        for (Slot& s : slots) {
            if (!error) let_go(s, os, temps);
            if (s.fd >= 0) os.close(s.fd);
            if (s.temp_is_new) os.remove(temps.name(s.temp));
            if (!s.target.stream) temps.arm(s.temp, false);
        }
    }
    return error;
}

namespace {

// A file to be made: the same name in the same directory, once the symbolic
// links of both are followed.
bool same_new_file(const std::string& a, const std::string& b) {
    Target ta, tb;
    OutputOs& os = system_output_os();
    if (resolve(a, os, ta) != 0 || resolve(b, os, tb) != 0) return a == b;
    if (name_of(ta.path) != name_of(tb.path)) return false;
    const std::string da = directory_of(ta.path), db = directory_of(tb.path);
    struct stat sa, sb;
    if (::stat(da.c_str(), &sa) == 0 && ::stat(db.c_str(), &sb) == 0) {
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }
    namespace fs = std::filesystem;
    return fs::absolute(da).lexically_normal() == fs::absolute(db).lexically_normal();
}

// A file named on the command line, looked at once.
struct Looked {
    const NamedFile* named = nullptr;
    bool standard_output = false;
    bool exists = false;
    struct stat st {};
};

Looked look(const NamedFile& n, bool output, int standard_output) {
    Looked l;
    l.named = &n;
    l.standard_output = output && n.path == "-";
    l.exists = l.standard_output ? ::fstat(standard_output, &l.st) == 0
                                 : ::stat(n.path.c_str(), &l.st) == 0;
    return l;
}

bool same(const Looked& a, const Looked& b) {
    if (a.exists && b.exists) return a.st.st_dev == b.st.st_dev && a.st.st_ino == b.st.st_ino;
    if (a.standard_output || b.standard_output) return a.standard_output && b.standard_output;
    return same_new_file(a.named->path, b.named->path);
}

std::string named(const NamedFile& n) {
    return n.path == "-" && n.role == kStandardOutput ? n.role : n.role + " " + quoted_name(n.path);
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
    const NamedFile na{"", a}, nb{"", b};
    return same(look(na, false, -1), look(nb, false, -1));
}

std::optional<std::string> output_clash(const std::vector<NamedFile>& outputs,
                                        const std::vector<NamedFile>& inputs, int standard_output) {
    std::vector<Looked> out;
    bool replaces = false;  // whether an output may overwrite an input
    for (const NamedFile& n : outputs) {
        const Looked o = look(n, true, standard_output);
        for (const Looked& earlier : out) {
            if (!same(earlier, o)) continue;
            return named(*earlier.named) + " and " + named(n) +
                   (earlier.standard_output && o.standard_output ? " are both standard output"
                                                                 : " are the same file");
        }
        out.push_back(o);
        replaces = replaces || !o.exists || S_ISREG(o.st.st_mode);
    }
    if (!replaces) return std::nullopt;
    for (const NamedFile& n : inputs) {
        const Looked in = look(n, false, standard_output);
        for (const Looked& o : out) {
            // What is written into and not replaced (a terminal, a FIFO) loses nothing.
            if (o.exists && !S_ISREG(o.st.st_mode)) continue;
            if (o.standard_output && !o.exists) continue;
            if (same(o, in)) return named(*o.named) + " would overwrite " + named(n);
        }
    }
    return std::nullopt;
}

}  // namespace vc::host

#include "host/output_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "support/temp_dir.hpp"

namespace vc {

using namespace vc::host;
namespace {

namespace fs = std::filesystem;

// What a check or a write said: its message, or "" when it succeeded.
std::string text_of(const std::optional<OutputFailure>& failure) {
    return failure ? failure->text : "";
}

// The file systems a write may meet: with unnamed files and the exchanging
// rename, or without either, and without hard links (as FAT).
struct FileSystem {
    const char* what;
    bool unnamed, exchange, links;
};
const FileSystem kFileSystems[] = {
    {"unnamed files, exchange", true, true, true},
    {"named temporaries, exchange", false, true, true},
    {"unnamed files, no exchange", true, false, true},
    {"named temporaries, no exchange", false, false, true},
    {"named temporaries, no exchange, no links", false, false, false},
};

// The real system as one of those file systems, with one failing call: the
// n-th call of a name (counting from 1) fails with the given errno; and hooks
// run before each write, and before each call (given its name and its number
// among all calls).
class FaultyOutputOs : public OutputOs {
  public:
    explicit FaultyOutputOs(const FileSystem& fs = kFileSystems[0]) : fs_(fs) {}
    std::string fail;
    int at = 0, error = 0;
    std::function<void(int)> before_write;  // given the write's number
    std::function<void(const std::string&, int)> before_call;

    int open_unnamed(const std::string& dir, int& fd) override {
        if (!fs_.unnamed) return EOPNOTSUPP;
        return fault("open_unnamed") ? error : OutputOs::open_unnamed(dir, fd);
    }
    int link_unnamed(int fd, const std::string& path) override {
        return fault("link_unnamed") ? error : OutputOs::link_unnamed(fd, path);
    }
    int create_named(const std::string& path, int& fd) override {
        return fault("create_named") ? error : OutputOs::create_named(path, fd);
    }
    int write_all(int fd, const char* bytes, std::size_t n) override {
        if (before_write) before_write(calls_["write_all"] + 1);
        return fault("write_all") ? error : OutputOs::write_all(fd, bytes, n);
    }
    int exchange(const std::string& a, const std::string& b) override {
        if (!fs_.exchange) return EINVAL;
        return fault("exchange") ? error : OutputOs::exchange(a, b);
    }
    int rename(const std::string& from, const std::string& to) override {
        return fault("rename") ? error : OutputOs::rename(from, to);
    }
    int open_existing(const std::string& path, int& fd) override {
        return fault("open_existing") ? error : OutputOs::open_existing(path, fd);
    }
    int probe_directory(const std::string& dir) override {
        return fault("probe_directory") ? error : OutputOs::probe_directory(dir);
    }
    int link(const std::string& from, const std::string& to) override {
        if (!fs_.links) return EPERM;
        return fault("link") ? error : OutputOs::link(from, to);
    }
    int copy_file(const std::string& from, const std::string& to, const struct stat& old) override {
        return fault("copy_file") ? error : OutputOs::copy_file(from, to, old);
    }
    int remove(const std::string& path) override {
        return fault("remove") ? error : OutputOs::remove(path);
    }

  private:
    bool fault(const std::string& call) {
        if (before_call) before_call(call, ++all_calls_);
        return ++calls_[call] == at && call == fail;
    }
    FileSystem fs_;
    std::map<std::string, int> calls_;
    int all_calls_ = 0;
};

std::set<std::string> listing(const test::TempDir& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        names.insert(e.path().lexically_relative(dir.path()).string());
    }
    return names;
}

mode_t mode_of(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode;
}

TEST(WriteFilesWhole, WritesEveryFileWithTheUsualPermissions) {
    for (const FileSystem& f : kFileSystems) {
        test::TempDir dir;
        dir.file("b.txt", "old b");
        FaultyOutputOs os(f);
        const mode_t mask = ::umask(022);
        EXPECT_EQ(
            text_of(write_files_whole({{dir / "a.txt", "new a"}, {dir / "b.txt", "new b"}}, os)),
            "")
            << f.what;
        ::umask(mask);
        EXPECT_EQ(test::read_file(dir / "a.txt"), "new a");
        EXPECT_EQ(test::read_file(dir / "b.txt"), "new b");
        EXPECT_EQ(listing(dir), (std::set<std::string>{"a.txt", "b.txt"})) << f.what;
        EXPECT_EQ(mode_of(dir / "a.txt") & 0777, 0644u);
    }
}

// Whatever fails, the old files stay as they were (the first one put back
// where it was already replaced) and no temporary is left.
TEST(WriteFilesWhole, AFailureLeavesEveryFileAsItWas) {
    const auto all = [](const FileSystem&) { return true; };
    const auto unnamed = [](const FileSystem& f) { return f.unnamed; };
    const auto named = [](const FileSystem& f) { return !f.unnamed; };
    const auto exchange = [](const FileSystem& f) { return f.exchange; };
    const auto no_exchange = [](const FileSystem& f) { return !f.exchange; };
    const auto links = [](const FileSystem& f) { return !f.exchange && f.links; };
    const auto no_links = [](const FileSystem& f) { return !f.exchange && !f.links; };
    struct Case {
        const char* what;
        bool (*where)(const FileSystem&);  // the file systems that make the call
        const char* fail;
        int at, error;
        const char* taken;    // a directory in the way of the second file, or null
        const char* failing;  // the file named
        const char* message;  // after its path
    };
    const Case cases[] = {
        {"the disk fills up on the second file", all, "write_all", 2, ENOSPC, nullptr, "b.txt",
         "No space left on device"},
        {"the first file cannot be made", named, "create_named", 1, EACCES, nullptr, "a.txt",
         "Permission denied"},
        {"the first file cannot be linked", unnamed, "link_unnamed", 1, EMLINK, nullptr, "a.txt",
         "Too many links"},
        {"the second file cannot be linked", unnamed, "link_unnamed", 2, EIO, nullptr, "b.txt",
         "Input/output error"},
        {"the second file cannot be swapped in", exchange, "exchange", 2, EIO, nullptr, "b.txt",
         "Input/output error"},
        {"the second old file cannot be linked aside", links, "link", 2, EIO, nullptr, "b.txt",
         "Input/output error"},
        {"the second old file cannot be copied aside", no_links, "copy_file", 2, ENOSPC, nullptr,
         "b.txt", "No space left on device"},
        {"the second file cannot be renamed in", no_exchange, "rename", 2, EACCES, nullptr, "b.txt",
         "Permission denied"},
        {"a directory has the second file's name", all, "", 0, 0, "b.txt", "b.txt",
         "Is a directory"},
    };
    for (const FileSystem& f : kFileSystems) {
        for (const Case& c : cases) {
            if (!c.where(f)) continue;
            test::TempDir dir;
            dir.file("a.txt", "old a");
            if (c.taken) {
                dir.dir(c.taken);
            } else {
                dir.file("b.txt", "old b");
            }
            FaultyOutputOs os(f);
            os.fail = c.fail, os.at = c.at, os.error = c.error;
            const std::set<std::string> before = listing(dir);
            const std::string what = std::string(c.what) + ", " + f.what;
            EXPECT_EQ(text_of(write_files_whole(
                          {{dir / "a.txt", "new a"}, {dir / "b.txt", "new b"}}, os)),
                      dir / c.failing + ": " + c.message)
                << what;
            EXPECT_EQ(listing(dir), before) << what;
            EXPECT_EQ(test::read_file(dir / "a.txt"), "old a") << what;
            if (!c.taken) {
                EXPECT_EQ(test::read_file(dir / "b.txt"), "old b") << what;
            }
        }
    }
}

TEST(WriteFilesWhole, AMissingDirectoryIsNamed) {
    test::TempDir dir;
    const std::optional<OutputFailure> failed = write_files_whole({{dir / "no/a.txt", "x"}});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->text, dir / "no/a.txt" + ": No such file or directory");
    EXPECT_EQ(failed->path, dir / "no/a.txt");
    EXPECT_EQ(failed->error_number, ENOENT);
}

// A FIFO or a device is written into as a shell's redirection would, never
// replaced; a link stays a link, its target replaced; an old file keeps its
// mode (and its owner, where the user may give it).
TEST(WriteFilesWhole, WhatIsNoRegularFileIsWrittenIntoAndAFileKeepsWhatItWas) {
    for (const FileSystem& f : kFileSystems) {
        test::TempDir dir;
        const std::string fifo = dir / "fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const std::string kept = dir.file("kept.txt", "old");
        ::chmod(kept.c_str(), 0600);
        const std::string target = dir.file("sub/target.txt", "old");
        ::chmod(target.c_str(), 0640);
        fs::create_symlink("sub/target.txt", dir / "link.txt");
        fs::create_symlink("../kept.txt", dir / "sub/back.txt");
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(target.c_str(), 1234, 5678), 0);
        }
        // A device of our own, where we may make one: the null device's numbers.
        const std::string null = dir / "null";
        const bool device = ::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;

        std::string read;
        std::thread reader([&] { read = test::read_file(fifo); });
        std::vector<OutputFile> files = {{fifo, "to the fifo"},
                                         {dir / "link.txt", "through the link"},
                                         {dir / "sub/back.txt", "back"}};
        if (device) files.push_back({null, "nothing"});
        FaultyOutputOs os(f);
        EXPECT_EQ(text_of(write_files_whole(files, os)), "") << f.what;
        reader.join();
        EXPECT_EQ(read, "to the fifo");
        EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));
        if (device) {
            EXPECT_TRUE(S_ISCHR(mode_of(null)));
        }
        EXPECT_TRUE(S_ISLNK(mode_of(dir / "link.txt")));
        EXPECT_TRUE(S_ISLNK(mode_of(dir / "sub/back.txt")));
        EXPECT_EQ(test::read_file(target), "through the link");
        EXPECT_EQ(test::read_file(kept), "back");
        EXPECT_EQ(mode_of(target) & 07777, 0640u);
        EXPECT_EQ(mode_of(kept) & 07777, 0600u);
        if (root) {
            struct stat st {};
            ::stat(target.c_str(), &st);
            EXPECT_EQ(st.st_uid, 1234u);
            EXPECT_EQ(st.st_gid, 5678u);
        }
        std::set<std::string> names = {"fifo", "kept.txt",       "link.txt",
                                       "sub",  "sub/target.txt", "sub/back.txt"};
        if (device) names.insert("null");
        EXPECT_EQ(listing(dir), names) << f.what;
    }
}

// "-", /proc/self/fd/1 and a link to it (as /dev/stdout is; a link of the
// test's own, so that a fault could never replace the system's) are standard
// output, written into: a file that it goes to is not replaced, and keeps what
// came before.
TEST(WriteFilesWhole, StandardOutputIsWrittenInto) {
    for (const std::string link : {"-", "/proc/self/fd/1", "stdout"}) {
        test::TempDir dir;
        const std::string name = link == "stdout" ? dir / "stdout" : link;
        if (link == "stdout") fs::create_symlink("/proc/self/fd/1", name);
        const std::string out = dir.file("out.txt", "");
        std::fflush(stdout);
        const int saved = ::dup(1);
        const int fd = ::open(out.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ::dup2(fd, 1);
        ::close(fd);
        struct stat before {};
        ::stat(out.c_str(), &before);
        ASSERT_EQ(::write(1, "first ", 6), 6);
        const std::string error = text_of(write_files_whole({{name, "then the file"}}));
        ::dup2(saved, 1);
        ::close(saved);
        EXPECT_EQ(error, "") << name;
        EXPECT_EQ(test::read_file(out), "first then the file") << name;
        struct stat after {};
        ::stat(out.c_str(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino) << name;
        std::set<std::string> names = {"out.txt"};
        if (link == "stdout") names.insert("stdout");
        EXPECT_EQ(listing(dir), names) << name;
    }
}

// A name near the 255-byte limit of a name: the temporary's name is short.
TEST(WriteFilesWhole, ANameNearTheLimitIsWritten) {
    for (const FileSystem& f : kFileSystems) {
        test::TempDir dir;
        const std::string name = std::string(250, 'n') + ".svg";
        FaultyOutputOs os(f);
        EXPECT_EQ(text_of(write_files_whole({{dir / name, "new"}}, os)), "") << f.what;
        EXPECT_EQ(text_of(write_files_whole({{dir / name, "newer"}}, os)), "") << f.what;
        EXPECT_EQ(test::read_file(dir / name), "newer");
        EXPECT_EQ(listing(dir), std::set<std::string>{name});
    }
}

// A signal that ends the program while it writes leaves no temporary, and
// the old files as they were.
TEST(WriteFilesWhole, ASignalOnTheWayLeavesNoTemporary) {
    for (const FileSystem& f : kFileSystems) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            test::TempDir dir;
            dir.file("a.txt", "old a");
            const std::set<std::string> before = listing(dir);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                FaultyOutputOs os(f);
                os.before_write = [&](int n) {
                    if (n == 2) ::raise(signal);
                };
                write_files_whole({{dir / "a.txt", "new a"}, {dir / "b.txt", "new b"}}, os);
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
                << f.what << ", signal " << signal << ", status " << status;
            EXPECT_EQ(listing(dir), before) << f.what << ", signal " << signal;
            EXPECT_EQ(test::read_file(dir / "a.txt"), "old a");
        }
    }
}

// The calls that put the files in place, one after another.
bool swapping(const std::string& call) {
    return call == "exchange" || call == "rename" || call == "link" || call == "link_unnamed" ||
           call == "copy_file";
}

// Runs write in a child of its own, which raises signal before its n-th call
// for which at(call) holds (counting from 1); the child's wait status.
int write_in_child(const std::function<void(FaultyOutputOs&)>& write, const FileSystem& f,
                   int signal, int n, bool (*at)(const std::string&)) {
    const pid_t child = ::fork();
    if (child == 0) {
        FaultyOutputOs os(f);
        int seen = 0;
        os.before_call = [&](const std::string& call, int) {
            if (at(call) && ++seen == n) ::raise(signal);
        };
        write(os);
        ::_exit(0);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return status;
}

// Two old files and a new one, written at once.
const std::vector<std::pair<std::string, std::string>> kOldNew = {
    {"a.txt", "old a"}, {"b.txt", "old b"}, {"c.txt", ""}};

void write_three(const test::TempDir& dir, OutputOs& os) {
    write_files_whole(
        {{dir / "a.txt", "new a"}, {dir / "b.txt", "new b"}, {dir / "c.txt", "new c"}}, os);
}

// SIGINT, SIGTERM or SIGHUP while the files are put in place, at any step:
// those already in place are put back, and the program ends as the signal
// has it, every file as it was and no temporary left.
TEST(WriteFilesWhole, ASignalWhileTheFilesArePutInPlacePutsBackEveryOne) {
    for (const FileSystem& f : kFileSystems) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            int step = 1;
            for (;; ++step) {
                test::TempDir dir;
                dir.file("a.txt", "old a");
                dir.file("b.txt", "old b");
                const std::set<std::string> before = listing(dir);
                const int status = write_in_child([&](FaultyOutputOs& os) { write_three(dir, os); },
                                                  f, signal, step, swapping);
                const std::string what = std::string(f.what) + ", signal " +
                                         std::to_string(signal) + ", step " + std::to_string(step);
                if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                    // Past the last step: the write ends as usual.
                    EXPECT_EQ(test::read_file(dir / "c.txt"), "new c") << what;
                    break;
                }
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
                    << what << ", status " << status;
                EXPECT_EQ(listing(dir), before) << what;
                EXPECT_EQ(test::read_file(dir / "a.txt"), "old a") << what;
                EXPECT_EQ(test::read_file(dir / "b.txt"), "old b") << what;
                ASSERT_LT(step, 30) << what;
            }
            EXPECT_GE(step, 4) << f.what;  // at least a step for each file and one after
        }
    }
}

// Killed outright at any call of a write, each file is whole, old or new (or
// not made yet), and the next write into the directory removes what the kill
// left; names that are not the temporaries' stay.
TEST(WriteFilesWhole, AfterAKillEachFileIsWholeAndTheNextWriteCleansUp) {
    const auto every = [](const std::string&) { return true; };
    for (const FileSystem& f : kFileSystems) {
        int step = 1;
        for (;; ++step) {
            test::TempDir dir;
            dir.file("a.txt", "old a");
            dir.file("b.txt", "old b");
            dir.file(".vescontour-short", "kept");
            dir.file(".vescontour-ABCDEFGH1", "kept");
            const int status = write_in_child([&](FaultyOutputOs& os) { write_three(dir, os); }, f,
                                              SIGKILL, step, every);
            const std::string what = std::string(f.what) + ", step " + std::to_string(step);
            const std::set<std::string> made = listing(dir);
            for (const auto& [name, old] : kOldNew) {
                const std::string now = made.count(name) ? test::read_file(dir / name) : "";
                const std::string fresh = "new " + name.substr(0, 1);
                EXPECT_TRUE(now == old || now == fresh) << what << ": " << name << " is " << now;
            }
            FaultyOutputOs os(f);
            EXPECT_EQ(text_of(write_files_whole({{dir / "d.txt", "d"}}, os)), "") << what;
            std::set<std::string> names = {"a.txt", "b.txt", "d.txt", ".vescontour-short",
                                           ".vescontour-ABCDEFGH1"};
            if (made.count("c.txt")) names.insert("c.txt");
            EXPECT_EQ(listing(dir), names) << what;
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) break;
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << what;
            ASSERT_LT(step, 60) << what;
        }
        EXPECT_GE(step, 7) << f.what;
    }
}

// The temporaries of a write under way are not another write's to remove:
// each holds the directory, shared, while they exist.
TEST(WriteFilesWhole, AWriteBesideAnotherLeavesItsTemporaries) {
    const FileSystem& named = kFileSystems[1];
    test::TempDir dir;
    dir.file("a.txt", "old a");
    int paused[2], go[2];
    ASSERT_EQ(::pipe(paused), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FaultyOutputOs os(named);
        os.before_write = [&](int) {
            char c = 0;
            if (::write(paused[1], "p", 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(3);
        };
        ::_exit(write_files_whole({{dir / "a.txt", "new a"}}, os) ? 1 : 0);
    }
    char c = 0;
    ASSERT_EQ(::read(paused[0], &c, 1), 1);
    const std::set<std::string> during = listing(dir);
    EXPECT_EQ(during.size(), 2u);  // a.txt and the child's temporary
    FaultyOutputOs os(named);
    EXPECT_EQ(text_of(write_files_whole({{dir / "b.txt", "b"}}, os)), "");
    std::set<std::string> with_b = during;
    with_b.insert("b.txt");
    EXPECT_EQ(listing(dir), with_b);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(test::read_file(dir / "a.txt"), "new a");
    EXPECT_EQ(listing(dir), (std::set<std::string>{"a.txt", "b.txt"}));
    for (const int fd : {paused[0], paused[1], go[0], go[1]}) ::close(fd);
}

// Before the work: each output's directory takes a file, or the device or
// FIFO can be opened; the first that cannot is named.
TEST(CheckOutputs, NamesTheFirstOutputThatCouldNeverBeWritten) {
    test::TempDir dir;
    const std::string file = dir.file("file.txt", "x");
    dir.dir("taken.svg");
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string locked = dir.dir("locked");
    ::chmod(locked.c_str(), 0555);
    const bool locked_out = ::access(locked.c_str(), W_OK) != 0;  // not for root
    struct Case {
        std::vector<std::string> paths;
        std::string message;  // empty when they can all be written
        const char* fail = "";
        int error = 0;
    };
    std::vector<Case> cases = {
        {{dir / "new.svg", file, fifo, "-"}, ""},
        {{dir / "new.svg", dir / "no/s.svg"}, dir / "no/s.svg" + ": No such file or directory"},
        {{dir / "taken.svg"}, dir / "taken.svg: Is a directory"},
        {{file + "/s.svg"}, file + "/s.svg: Not a directory"},
        {{dir / "a.svg", dir / "b.svg"},
         dir / "b.svg: Read-only file system",
         "probe_directory",
         EROFS},
    };
    if (locked_out)
        cases.push_back({{dir / "locked/s.svg"}, dir / "locked/s.svg: Permission denied"});
    for (const Case& c : cases) {
        FaultyOutputOs os;
        os.fail = c.fail, os.at = 2, os.error = c.error;
        EXPECT_EQ(text_of(check_outputs(c.paths, os)), c.message);
    }
    ::chmod(locked.c_str(), 0755);
    EXPECT_EQ(listing(dir), (std::set<std::string>{"file.txt", "taken.svg", "fifo", "locked"}));
}

// A file to be made is the same file however it is spelt.
TEST(SameFile, SpellingsOfOneNewFileAreTheSame) {
    test::TempDir dir;
    dir.dir("real/sub");
    fs::create_directory_symlink("real", dir / "link");
    fs::create_symlink("real/o2.svg", dir / "dangling.svg");
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    struct Case {
        const char *a, *b;
        bool same;
    };
    const Case cases[] = {
        {"o2.svg", "./o2.svg", true},          {"o2.svg", "real/../o2.svg", true},
        {"link/o2.svg", "real/o2.svg", true},  {"real/sub/../o2.svg", "link/./o2.svg", true},
        {"dangling.svg", "real/o2.svg", true}, {"o2.svg", dir.path().c_str(), false},
        {"o2.svg", "o3.svg", false},           {"o2.svg", "real/o2.svg", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(same_file(c.a, c.b), c.same) << c.a << " " << c.b;
        EXPECT_EQ(same_file(c.b, c.a), c.same) << c.b << " " << c.a;
    }
    EXPECT_TRUE(same_file(std::string(dir.path()) + "/o2.svg", "o2.svg"));
    fs::current_path(cwd);
}

}  // namespace
}  // namespace vc

#include "host/file_table.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/error.hpp"
#include "support/temp_dir.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::host;
namespace {

using test::TempDir;

// Every byte value in order, repeated up to n bytes.
std::string all_bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 256);
    return s;
}

int open_error_of(FileTable& files, const std::string& path) {
    try {
        files.open_host(1, path);
    } catch (const RunTimeError& e) {
        return e.number();
    }
    return 0;
}

std::string read_through(ByteSource& src) {
    std::string out;
    while (auto b = src.peek()) {
        out += static_cast<char>(*b);
        src.advance();
    }
    return out;
}

TEST(FileTable, LowestFreeNumberCountsFromOneAndSkipsOpenFiles) {
    TempDir t;
    std::string f = t.file("a.lyr", "x");
    FileTable files;
    EXPECT_EQ(files.lowest_free(), 1);
    for (int i = 0; i < 3; ++i) files.open_host(files.lowest_free(), f);
    EXPECT_EQ(files.lowest_free(), 4);
    files.close(2);
    EXPECT_EQ(files.lowest_free(), 2);
    EXPECT_EQ(files.file(2), nullptr);
    EXPECT_NE(files.file(3), nullptr);  // numbers stay taken while their file is open
    files.close(2);                     // a free number is left alone
    files.close_all();
    EXPECT_EQ(files.lowest_free(), 1);
    EXPECT_EQ(files.file(1), nullptr);
}

TEST(FileTable, ATakenOrNonPositiveNumberIsABadFileNumber) {
    TempDir t;
    std::string f = t.file("a.lyr");
    FileTable files;
    files.open_host(1, f);
    for (std::int16_t n : {1, 0, -3}) {
        try {
            files.open_host(n, f);
            ADD_FAILURE() << n;
        } catch (const RunTimeError& e) {
            EXPECT_EQ(e.number(), 52);
        }
    }
}

TEST(FileTable, ReadsEveryByteAcrossBufferRefills) {
    TempDir t;
    std::string content = all_bytes(200000);
    FileTable files;
    files.open_host(1, t.file("big.lyr", content));
    EXPECT_EQ(read_through(*files.file(1)), content);
    EXPECT_FALSE(files.file(1)->peek());  // the end stays the end
}

TEST(FileTable, OpenFailuresOnARealDisk) {
    TempDir t;
    t.file("plain.lyr", "x");
    t.dir("sub");
    ::symlink("loop", (t / "loop").c_str());
    ::symlink("nowhere", (t / "dangling").c_str());
    struct {
        std::string rel;
        int number;
    } cases[] = {
        {"missing.lyr", 53},
        {"loop", 53},
        {"dangling", 53},
        {std::string(300, 'n'), 53},
        {"plain.lyr/x.lyr", 76},  // a file where a directory should be
        {"sub", 75},              // a directory given as the file
    };
    for (const auto& c : cases) {
        FileTable files;
        EXPECT_EQ(open_error_of(files, t / c.rel), c.number) << c.rel;
        EXPECT_EQ(files.lowest_free(), 1) << "a failed open takes no number";
    }
}

TEST(FileTable, UnreadableFileIsAnAccessError) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file; the injected EACCES covers it";
    TempDir t;
    std::string f = t.file("secret.lyr", "x");
    ::chmod(f.c_str(), 0);
    FileTable files;
    EXPECT_EQ(open_error_of(files, f), 75);
}

TEST(FileTable, FileRemovedAfterListingIsNotFound) {
    TempDir t;
    std::string f = t.file("gone.lyr", "x");
    std::filesystem::remove(f);
    FileTable files;
    EXPECT_EQ(open_error_of(files, f), 53);
}

TEST(FileTable, FifoWithoutWriterOpensWithoutWaitingAndEnds) {
    TempDir t;
    ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0600), 0);
    FileTable files;
    files.open_host(1, t / "fifo");
    EXPECT_FALSE(files.file(1)->peek());
}

// Faults a real disk cannot make on demand, put in front of the real system.
struct FaultyOs : HostOs {
    int open_errno = 0;
    long fail_at = -1;  // the byte offset at which one read fails
    int read_errno = 0;
    long delivered = 0;

    int open_read(const std::string& path, int& fd) override {
        return open_errno != 0 ? open_errno : HostOs::open_read(path, fd);
    }
    long read(int fd, void* buffer, std::size_t n) override {
        if (fail_at >= 0) {
            if (delivered == fail_at) {
                fail_at = -1;
                return -read_errno;
            }
            n = std::min<std::size_t>(n, static_cast<std::size_t>(fail_at - delivered));
        }
        long got = HostOs::read(fd, buffer, n);
        if (got > 0) delivered += got;
        return got;
    }
};

TEST(FileTable, ReadFailureRaisesAtItsByteAndARetryResumesThere) {
    TempDir t;
    std::string content = all_bytes(9000);
    std::string f = t.file("s.lyr", content);
    for (auto [e, number] : {std::pair{ENOMEDIUM, 71}, {EIO, 57}, {EBADMSG, 57}}) {
        FaultyOs os;
        os.fail_at = 5000;
        os.read_errno = e;
        FileTable files(os);
        files.open_host(1, f);
        ByteSource& src = *files.file(1);
        std::string got;
        try {
            while (auto b = src.peek()) {
                got += static_cast<char>(*b);
                src.advance();
            }
            ADD_FAILURE() << "no fault for errno " << e;
        } catch (const RunTimeError& err) {
            EXPECT_EQ(err.number(), number);
        }
        EXPECT_EQ(got, content.substr(0, 5000));
        // The retry continues at the byte that failed.
        std::string rest = read_through(src);
        EXPECT_EQ(rest, content.substr(5000)) << "errno " << e;
    }
}

TEST(FileTable, InjectedOpenFailures) {
    TempDir t;
    std::string f = t.file("s.lyr", "x");
    for (auto [e, number] : {std::pair{EACCES, 75}, {EPERM, 75}, {ETXTBSY, 70}, {ENOMEDIUM, 71}}) {
        FaultyOs os;
        os.open_errno = e;
        FileTable files(os);
        EXPECT_EQ(open_error_of(files, f), number) << "errno " << e;
    }
}

}  // namespace
}  // namespace vc

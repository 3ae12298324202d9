#include "host/output_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "host/temp_dir.hpp"

namespace vc {
namespace {

// The real system, with one failing call: the n-th write or the n-th rename
// (counting from 1) fails with the given errno.
class FaultyOutputOs : public OutputOs {
  public:
    int fail_write = 0, fail_rename = 0, error = 0;

    int write_all(int fd, const char* bytes, std::size_t n) override {
        return ++writes_ == fail_write ? error : OutputOs::write_all(fd, bytes, n);
    }
    int rename(const std::string& from, const std::string& to) override {
        return ++renames_ == fail_rename ? error : OutputOs::rename(from, to);
    }

  private:
    int writes_ = 0, renames_ = 0;
};

std::set<std::string> listing(const test::TempDir& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        names.insert(e.path().filename().string());
    }
    return names;
}

TEST(WriteFilesWhole, WritesEveryFileWithTheUsualPermissions) {
    test::TempDir dir;
    dir.file("b.txt", "old b");
    const mode_t mask = ::umask(022);
    EXPECT_EQ(write_files_whole({{dir / "a.txt", "new a"}, {dir / "b.txt", "new b"}}), "");
    ::umask(mask);
    EXPECT_EQ(test::read_all(dir / "a.txt"), "new a");
    EXPECT_EQ(test::read_all(dir / "b.txt"), "new b");
    EXPECT_EQ(listing(dir), (std::set<std::string>{"a.txt", "b.txt"}));
    struct stat st;
    ASSERT_EQ(::stat((dir / "a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// Whatever fails, the old files stay as they were and no temporary is left.
TEST(WriteFilesWhole, AFailureLeavesEveryFileAsItWas) {
    struct Case {
        const char* what;
        int fail_write, fail_rename, error;
        const char* taken;    // a directory in the way of the second file, or null
        const char* message;  // after the failing file's path
    };
    const Case cases[] = {
        {"the disk fills up on the second file", 2, 0, ENOSPC, nullptr, "No space left on device"},
        {"the first file cannot be renamed", 0, 1, EACCES, nullptr, "Permission denied"},
        {"a directory has the second file's name", 0, 0, 0, "b.txt", "Is a directory"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        dir.file("a.txt", "old a");
        if (c.taken) dir.dir(c.taken);
        FaultyOutputOs os;
        os.fail_write = c.fail_write, os.fail_rename = c.fail_rename, os.error = c.error;
        const std::set<std::string> before = listing(dir);
        const std::string failing = dir / (c.fail_rename == 1 ? "a.txt" : "b.txt");
        EXPECT_EQ(write_files_whole({{dir / "a.txt", "new a"}, {dir / "b.txt", "new b"}}, os),
                  failing + ": " + c.message)
            << c.what;
        EXPECT_EQ(listing(dir), before) << c.what;
        EXPECT_EQ(test::read_all(dir / "a.txt"), "old a") << c.what;
    }
}

TEST(WriteFilesWhole, AMissingDirectoryIsNamed) {
    test::TempDir dir;
    EXPECT_EQ(write_files_whole({{dir / "no/a.txt", "x"}}),
              dir / "no/a.txt" + ": No such file or directory");
}

}  // namespace
}  // namespace vc

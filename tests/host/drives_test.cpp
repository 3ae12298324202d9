#include "host/drives.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "core/error.hpp"
#include "error_of.hpp"
#include "host/file_table.hpp"
#include "support/temp_dir.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::host;
namespace {

using test::TempDir;

using test::error_of;

TEST(SplitDosPath, DriveAndComponents) {
    struct {
        std::string_view path;
        std::string_view letter;
        std::vector<std::string_view> components;
    } cases[] = {
        {"A:\\DATA\\S12.LYR", "A", {"DATA", "S12.LYR"}},
        {"C:\\", "C", {}},
        {"C:", "C", {}},
        {"C:\\*.*", "C", {"*.*"}},
        {"C:\\A\\", "C", {"A", ""}},
        {"C:\\A\\\\B", "C", {"A", "", "B"}},
        {"\x1b:\\", "\x1b", {}},
        {"QQ:\\X", "QQ", {"X"}},
    };
    for (const auto& c : cases) {
        auto p = split_dos_path(c.path);
        ASSERT_TRUE(p) << c.path;
        EXPECT_EQ(p->letter, c.letter) << c.path;
        EXPECT_EQ(p->components, c.components) << c.path;
    }
    EXPECT_FALSE(split_dos_path("DATA\\S12.LYR"));
}

TEST(MatchHostName, ExactWinsElseFirstInByteOrderIgnoringCase) {
    std::vector<HostEntry> names = {{"site.lyr"}, {"Site.lyr"}, {"SITE.LYR"}, {"data"},
                                    {"..x"},      {"a_b"},      {"\xe9t\xe9"}};
    struct {
        std::string_view component;
        std::optional<std::string> host;
    } cases[] = {
        {"site.lyr", "site.lyr"},  // exact
        {"Site.lyr", "Site.lyr"},
        {"SITE.lyr", "SITE.LYR"},  // byte order: "SITE.LYR" < "Site.lyr" < "site.lyr"
        {"DATA", "data"},
        {"AB", std::nullopt},  // nothing but case is translated
        {"A_B", "a_b"},
        {"\xe9T\xe9", "\xe9t\xe9"},  // only a..z fold
        {"\xc9T\xc9", std::nullopt},
        {"..X", "..x"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"data/x", std::nullopt},
        {std::string_view("data\0", 5), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(match_host_name(names, c.component), c.host) << c.component;
    }
    EXPECT_EQ(match_host_name({{"."}, {".."}}, ".."), std::nullopt);
}

// A drive D on a temporary directory.
struct DriveFixture : ::testing::Test {
    TempDir t;
    Drives drives;
    DriveFixture() { drives.map('D', t.path()); }
    int open_error(const std::string& dos_path) {
        FileTable files(drives);
        return error_of([&] { files.open(1, dos_path); });
    }
    std::string open_and_read(const std::string& dos_path) {
        FileTable files(drives);
        files.open(1, dos_path);
        std::string out;
        ByteSource& src = *files.file(1);
        while (auto b = src.peek()) {
            out += static_cast<char>(*b);
            src.advance();
        }
        return out;
    }
};

TEST_F(DriveFixture, EnteringTheRoot) {
    t.file("plainfile");
    drives.map('E', t / "absent");
    drives.map('F', t / "plainfile");
    drives.map('g', t.path());  // either case maps
    struct {
        std::string letter;
        int number;
    } cases[] = {
        {"D", 0},  {"d", 0},   {"G", 0},  {"C", 0},  // C is the current directory
        {"E", 71}, {"F", 71},  {"Q", 76}, {"\x1b", 76}, {"\r", 76},
        {"", 76},  {"DD", 76}, {"1", 76}, {"[", 76},    {std::string(1, '\0'), 76},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { drives.enter_root(c.letter); }), c.number) << c.letter;
    }
}

TEST_F(DriveFixture, RemappingCReplacesTheCurrentDirectory) {
    t.file("only-here.lyr", "x");
    drives.map('C', t.path());
    EXPECT_EQ(open_and_read("C:\\ONLY-HERE.LYR"), "x");
}

struct DeniedOs : HostOs {
    int errno_value;
    explicit DeniedOs(int e) : errno_value(e) {}
    int enter_directory(const std::string&) override { return errno_value; }
    int list_directory(const std::string&, std::vector<HostEntry>&) override { return errno_value; }
};

TEST(Drives, InjectedFailuresOfTheRoot) {
    for (auto [e, number] : {std::pair{EACCES, 75}, {ENOMEDIUM, 71}, {ENOTCONN, 71}, {EIO, 71}}) {
        DeniedOs os(e);
        Drives drives(os);
        EXPECT_EQ(error_of([&] { drives.enter_root("C"); }), number) << "errno " << e;
        FileTable files(drives);
        EXPECT_EQ(error_of([&] { files.open(1, "C:\\DATA\\S.LYR"); }), number) << "errno " << e;
    }
}

TEST_F(DriveFixture, LowerCaseDiskNamesOpenFromUpperCaseDosPaths) {
    t.file("data/s12.lyr", "twelve");
    t.file("Data2/Sub/Deep.Lyr", "deep");
    EXPECT_EQ(open_and_read("D:\\DATA\\S12.LYR"), "twelve");
    EXPECT_EQ(open_and_read("d:\\data\\s12.lyr"), "twelve");
    EXPECT_EQ(open_and_read("D:\\DATA2\\SUB\\DEEP.LYR"), "deep");
}

TEST_F(DriveFixture, ExactNameWinsOverOtherCases) {
    t.file("data/site.lyr", "lower");
    t.file("data/Site.lyr", "mixed");
    t.file("data/SITE.LYR", "upper");
    EXPECT_EQ(open_and_read("D:\\DATA\\site.lyr"), "lower");
    EXPECT_EQ(open_and_read("D:\\DATA\\Site.lyr"), "mixed");
    EXPECT_EQ(open_and_read("D:\\DATA\\SITE.lyr"), "upper");  // first in byte order
}

TEST_F(DriveFixture, OpenFailures) {
    t.file("data/SITE_3.LYR", "x");
    t.file("data/s1.lyr", "x");
    t.dir("data/sub.lyr");
    t.file("outside.lyr", "x");
    TempDir other;
    other.file("secret.lyr", "x");
    ::symlink((other / "secret.lyr").c_str(), (t / "data/link.lyr").c_str());
    ::symlink("loop.lyr", (t / "data/loop.lyr").c_str());
    ::symlink("nowhere", (t / "data/dangling.lyr").c_str());
    struct {
        std::string path;
        int number;
    } cases[] = {
        {"D:\\DATA\\SITE3.LYR", 53},  // listed cleaned, not found under that name
        {"D:\\DATA\\MISSING.LYR", 53},
        {"D:\\DATA\\" + std::string(300, 'L'), 53},
        {"D:\\DATA\\LOOP.LYR", 53},
        {"D:\\DATA\\DANGLING.LYR", 53},
        {"D:\\DATA\\SUB.LYR", 75},  // a directory given as the file
        {"D:\\DATA\\", 53},
        {"D:\\DATA\\.", 53},
        {"D:\\DATA\\..", 53},
        {"D:\\DATA\\..\\OUTSIDE.LYR", 76},  // ".." never leaves a directory
        {"D:\\..\\" + other.path().substr(1) + "\\SECRET.LYR", 76},
        {"D:\\DATA/S1.LYR", 53},  // one component holding a slash
        {"D:\\DATA\\S1.LYR/", 53},
        {"D:\\NODIR\\S1.LYR", 76},
        {"D:\\DATA\\S1.LYR\\X.LYR", 76},  // a file where a directory should be
        {"D:\\" + std::string(300, 'D') + "\\S1.LYR", 76},
        {"Q:\\DATA\\S1.LYR", 76},
        {"DATA\\S1.LYR", 76},
    };
    for (const auto& c : cases) EXPECT_EQ(open_error(c.path), c.number) << c.path;
    EXPECT_EQ(open_and_read("D:\\DATA\\LINK.LYR"), "x");  // a link leading out is the user's own
}

TEST_F(DriveFixture, ListedComponentsOpenTheHostEntriesTheyWereListedFrom) {
    t.file("Valley_2/station_03.lyr", "station");
    t.file("data/site_3.lyr", "underscore");
    t.file("data/site 3.lyr", "blank");
    t.file("data/SITE3.LYR", "plain");
    struct {
        std::string path;
        ListedNames listed;
        std::string content;  // or, when empty, the error
        int number;
    } cases[] = {
        {"D:\\VALLEY2\\STATION03.LYR", {"Valley_2", "station_03.lyr"}, "station", 0},
        {"D:\\DATA\\SITE3.LYR", {"", "site_3.lyr"}, "underscore", 0},
        {"D:\\DATA\\SITE3.LYR", {"", "site 3.lyr"}, "blank", 0},
        {"D:\\DATA\\SITE3.LYR", {"data", "SITE3.LYR"}, "plain", 0},
        // Typed or built anew, a cleaned name resolves by its text alone.
        {"D:\\DATA\\SITE3.LYR", {}, "plain", 0},
        {"D:\\VALLEY2\\STATION03.LYR", {}, "", 76},
        {"D:\\VALLEY2\\STATION03.LYR", {"Valley_2"}, "", 53},
        // A listed entry is that host entry or nothing: gone, or in another case.
        {"D:\\VALLEY2\\STATION03.LYR", {"Valley_2", "gone.lyr"}, "", 53},
        {"D:\\VALLEY2\\STATION03.LYR", {"valley_2", "station_03.lyr"}, "", 76},
        {"D:\\DATA\\SITE3.LYR", {"", "SITE_3.LYR"}, "", 53},
        {"D:\\DATA\\X", {"..", "data"}, "", 76},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " listed from " + ::testing::PrintToString(c.listed));
        FileTable files(drives);
        EXPECT_EQ(error_of([&] { files.open(1, c.path, c.listed); }), c.number);
        if (c.number != 0) continue;
        std::string got;
        ByteSource& src = *files.file(1);
        for (; auto b = src.peek(); src.advance()) got += static_cast<char>(*b);
        EXPECT_EQ(got, c.content);
    }
}

// A directory that delivers "." and ".." as names, as no real one does.
struct DotsOs : HostOs {
    int list_directory(const std::string&, std::vector<HostEntry>& out) override {
        out = {{".", true}, {"..", true}, {"a/b", true}, {"ok", true}};
        return 0;
    }
};

TEST(ListedNames, NeverLeaveTheDrive) {
    DotsOs os;
    Drives drives(os);
    drives.map('C', "/drive");
    for (const char* name : {".", "..", "a/b"}) {
        EXPECT_EQ(resolve_dos_path(drives, "C:\\X\\Y", {name, "ok"}).error, 76) << name;
        EXPECT_EQ(resolve_dos_path(drives, "C:\\X\\Y", {"ok", name}).error, 53) << name;
    }
    EXPECT_EQ(resolve_dos_path(drives, "C:\\X\\Y", {"ok", "ok"}).path, "/drive/ok/ok");
}

TEST_F(DriveFixture, DriveDirectoryRemovedIsDiskNotReady) {
    drives.map('E', t / "stick");
    t.file("stick/data/s.lyr", "x");
    FileTable files(drives);
    files.open(1, "E:\\DATA\\S.LYR");
    std::filesystem::remove_all(t / "stick");
    EXPECT_EQ(error_of([&] { files.open(2, "E:\\DATA\\S.LYR"); }), 71);
    EXPECT_EQ(error_of([&] { drives.enter_root("E"); }), 71);
}

TEST_F(DriveFixture, NamesWithEveryByte) {
    for (int b = 1; b < 256; ++b) {
        if (b == '/') continue;
        std::string name = "n" + std::string(1, static_cast<char>(b)) + ".lyr";
        t.file("data/" + name, std::to_string(b));
        if (b == '\\') {
            EXPECT_EQ(open_error("D:\\DATA\\" + name), 76);  // a separator on the DOS side
            continue;
        }
        EXPECT_EQ(open_and_read("D:\\DATA\\" + name), std::to_string(b)) << b;
    }
    EXPECT_EQ(open_error("D:\\DATA\\n/.lyr"), 53);
}

}  // namespace
}  // namespace vc

#include "host/directory_search.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "core/error.hpp"
#include "support/temp_dir.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::host;
namespace {

using test::TempDir;

TEST(CleanName, KeepsDashDotSlashDigitsAndLetters) {
    struct {
        std::string_view in, out;
    } cases[] = {
        {"site_3.lyr", "SITE3.LYR"},
        {"a-b.lyr", "A-B.LYR"},
        {"", ""},
        {std::string_view("\0\0   ", 5), ""},
        {std::string_view("S12.LYR\0    ", 12), "S12.LYR"},
        {"$~!#%&'()x{}", "X"},
        {"\x80\xe9\xff"
         "caf\xe9",
         "CAF"},
        {"Mixed/Case-09", "MIXED/CASE-09"},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_name(c.in), c.out) << c.in;
    for (int b = 1; b < 256; ++b) {
        char c = static_cast<char>(b);
        bool kept = (b >= 45 && b <= 57) || (b >= 65 && b <= 90) || (b >= 'a' && b <= 'z');
        EXPECT_EQ(clean_name(std::string(1, c)).size(), kept ? 1u : 0u) << b;
    }
}

TEST(DosWildcard, NameAndExtensionMatchedApart) {
    struct {
        std::string_view pattern, name;
        bool match;
    } cases[] = {
        {"*.*", "S12.LYR", true},
        {"*.*", "noext", true},
        {"*.*", "a.b.c", true},
        {"*.lyr", "S12.LYR", true},
        {"*.lyr", "s12.lyr", true},
        {"*.LYR", "station_twelve_long.lyr", true},  // longer than 8.3
        {"*.lyr", "s12.lyrx", false},
        {"*.lyr", "s12.ly", false},
        {"*.lyr", "s12", false},
        {"*.lyr", "old.lyr.bak", false},  // split at the last dot
        {"*.bak", "old.lyr.bak", true},
        {"*", "noext", true},
        {"*", "s12.lyr", false},  // no dot in the pattern: no extension
        {"*.", "noext", true},
        {"S?.LYR", "S1.LYR", true},
        {"S?.LYR", "S.LYR", true},  // '?' also matches the end of the part
        {"S?.LYR", "S12.LYR", false},
        {"S*X.LYR", "SABC.LYR", true},  // everything after '*' in a part is ignored
        {"S12.LYR", "s12.lyr", true},
        {"S12.LYR", "S12.LYR", true},
        {"S12.LYR", "S13.LYR", false},
        {"?????.*", "\xe9t\xe9.x", true},
        {"\xc9*.*", "\xe9t\xe9.x", false},  // only a..z fold
        {"", "x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    }
}

// Drive D on a temporary directory, and what find_entries stores.
struct SearchFixture : ::testing::Test {
    TempDir t;
    Drives drives;
    NameList entries;
    int count = -1;
    SearchFixture() { drives.map('D', t.path()); }

    std::vector<std::string> find(std::string_view pattern, int mode) {
        find_entries(drives, entries, count, pattern, mode);
        std::vector<std::string> out;
        for (int i = 1; i <= count; ++i) out.push_back(entries.at(i));
        return out;
    }
    // The names of a directory as readdir delivers them, filtered and cleaned.
    std::vector<std::string> readdir_order(const std::string& dir,
                                           const std::vector<std::string>& keep) {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::string name = e.path().filename().string();
            if (std::find(keep.begin(), keep.end(), name) != keep.end()) {
                out.push_back(clean_name(name));
            }
        }
        return out;
    }
};

TEST_F(SearchFixture, ModeZeroListsDirectoriesOfTheRootInDirectoryOrder) {
    t.dir("DATA");
    t.dir("OLD_RUNS");
    t.file("README.TXT");
    t.file("S1.LYR");
    EXPECT_EQ(find("D:\\*.*", 0), readdir_order(t.path(), {"DATA", "OLD_RUNS"}));
    EXPECT_EQ(count, 2);
}

TEST_F(SearchFixture, WhatEachModeListsAndWhatStaysHidden) {
    TempDir elsewhere;
    t.dir("data/sub.lyr");
    t.dir("data/.hidden.lyr");
    t.file("data/.secret.lyr");
    t.file("data/s1.lyr");
    t.file("data/S2.LYR");
    t.file("data/site_3.lyr");
    t.file("data/notes.txt");
    ::symlink(elsewhere.path().c_str(), (t / "data/linkdir.lyr").c_str());
    ::symlink("loop.lyr", (t / "data/loop.lyr").c_str());
    ::symlink("nowhere", (t / "data/dangling.lyr").c_str());
    ::mkfifo((t / "data/fifo.lyr").c_str(), 0600);

    std::vector<std::string> all = {"sub.lyr",  "s1.lyr",       "S2.LYR",      "site_3.lyr",
                                    "loop.lyr", "dangling.lyr", "linkdir.lyr", "fifo.lyr"};
    EXPECT_EQ(find("D:\\DATA\\*.LYR", 1), readdir_order(t / "data", all));
    EXPECT_EQ(find("d:\\data\\*.lyr", 0), readdir_order(t / "data", {"sub.lyr", "linkdir.lyr"}));
    EXPECT_EQ(find("D:\\DATA\\S?.LYR", 1), readdir_order(t / "data", {"s1.lyr", "S2.LYR"}));
}

TEST_F(SearchFixture, EachNameIsItsCleanedNameAloneAndOlderEntriesStay) {
    for (int i = 1; i <= 5; ++i) entries.set(i, "OLD" + std::to_string(i));
    t.file("data/ABCDEFGH.LYR");
    t.file("data/a.lyr");
    find("D:\\DATA\\*.LYR", 1);
    ASSERT_EQ(count, 2);
    std::vector<std::string> got = {entries.at(1), entries.at(2)};
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"A.LYR", "ABCDEFGH.LYR"}));
    EXPECT_EQ(entries.at(3), "OLD3");
    EXPECT_EQ(entries.at(5), "OLD5");
}

TEST_F(SearchFixture, EachNameKeepsTheHostNameItWasMadeFrom) {
    t.file("Valley_2/station_03.lyr");
    t.file("Valley_2/site_3.lyr");
    t.file("Valley_2/site 3.lyr");
    t.file("Valley_2/S1.LYR");
    // The directory typed anew is not there; listed, it is its own entry.
    EXPECT_TRUE(find("D:\\VALLEY2\\*.LYR", 1).empty());
    find_entries(drives, entries, count, "D:\\VALLEY2\\*.LYR", 1, {"Valley_2"});
    ASSERT_EQ(count, 4);
    std::vector<std::pair<std::string, std::string>> got;
    for (int i = 1; i <= count; ++i) got.emplace_back(entries.at(i), entries.host_name(i));
    std::sort(got.begin(), got.end());
    const std::vector<std::pair<std::string, std::string>> want = {
        {"S1.LYR", "S1.LYR"},
        {"SITE3.LYR", "site 3.lyr"},
        {"SITE3.LYR", "site_3.lyr"},
        {"STATION03.LYR", "station_03.lyr"}};
    EXPECT_EQ(got, want);

    // The root's directories, listed the same way.
    find_entries(drives, entries, count, "D:\\*.*", 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(entries.at(1), "VALLEY2");
    EXPECT_EQ(entries.host_name(1), "Valley_2");
}

TEST_F(SearchFixture, NothingToListGivesCountZeroAndLeavesEntries) {
    entries.set(1, "KEEP");
    t.file("data/s1.lyr");
    drives.map('E', t / "absent");
    for (std::string_view pattern :
         {"D:\\DATA\\*.TXT", "D:\\NODIR\\*.LYR", "D:\\DATA\\S1.LYR\\*.*", "Q:\\*.*", "E:\\*.*",
          "\x1b:\\*.*", "D:", "D:\\..\\*.*", "*.*"}) {
        EXPECT_TRUE(find(pattern, 1).empty()) << pattern;
        EXPECT_EQ(count, 0) << pattern;
        EXPECT_EQ(entries.at(1), "KEEP") << pattern;
    }
}

TEST_F(SearchFixture, ThousandsOfEntriesAllListed) {
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        names.push_back("s" + std::to_string(i) + ".lyr");
        t.file("data/" + names.back());
    }
    std::vector<std::string> got = find("D:\\DATA\\*.LYR", 1);
    EXPECT_EQ(got, readdir_order(t / "data", names));
    EXPECT_EQ(count, 3000);
}

TEST_F(SearchFixture, NamesWithEveryByteAreListedCleaned) {
    std::vector<std::string> names;
    for (int b = 1; b < 256; ++b) {
        if (b == '/' || b == '.') continue;
        names.push_back(std::string("n") + static_cast<char>(b) + ".lyr");
        t.file("data/" + names.back());
    }
    names.push_back(std::string(255, 'x'));  // the longest a host name can be
    t.file("data/" + names.back());
    EXPECT_EQ(find("D:\\DATA\\*.*", 1), readdir_order(t / "data", names));
    EXPECT_EQ(find("D:\\DATA\\" + std::string(300, 'X'), 1).size(), 0u);
    EXPECT_EQ(find("D:\\" + std::string(300, 'D') + "\\*.*", 1).size(), 0u);
}

// A listing that fails, after delivering some names or at once.
struct FailingListOs : HostOs {
    int errno_value;
    std::vector<HostEntry> before;
    int list_directory(const std::string&, std::vector<HostEntry>& out) override {
        out.insert(out.end(), before.begin(), before.end());
        return errno_value;
    }
};

TEST(FindEntries, AFailedListingEndsTheListWithoutRaising) {
    struct {
        int errno_value;
        std::vector<HostEntry> before;
        int count;
    } cases[] = {
        {EACCES, {}, 0},
        {EIO, {{"a.lyr", false}, {"b.lyr", false}}, 2},
        {ENOMEDIUM, {}, 0},
    };
    for (const auto& c : cases) {
        FailingListOs os;
        os.errno_value = c.errno_value;
        os.before = c.before;
        Drives drives(os);
        NameList entries;
        int count = -1;
        EXPECT_NO_THROW(find_entries(drives, entries, count, "C:\\*.LYR", 1));
        EXPECT_EQ(count, c.count) << "errno " << c.errno_value;
        EXPECT_EQ(current_module(), Module::Main);
    }
}

}  // namespace
}  // namespace vc

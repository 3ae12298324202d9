/*
 * Checks that sort_names puts a NameList into byte order in place, with each host name staying
 * beside its own name. A helper copies plain vectors into the list's entries and back, so fixed
 * cases and seeded random shuffles can be compared with known results. The host name test fills
 * the list directly, because the helper carries names only.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "app/interactive/selection.hpp"
#include "core/text.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::screen;
using namespace vc::host;
using namespace vc::app;
namespace {

// Entries 0 and n + 1 hold marker texts that the sort must leave alone, since its count covers
// entries 1 to n. With no names the markers sit at 0 and 1.
std::vector<std::string> sorted_by_sort_names(const std::vector<std::string>& names) {
    NameList list;
    list.set(0, "entry 0");
    for (std::size_t i = 0; i < names.size(); ++i) list.set(static_cast<int>(i + 1), names[i]);
    list.set(static_cast<int>(names.size() + 1), "above the count");
    sort_names(list, static_cast<int>(names.size()));
    EXPECT_EQ(list.at(0), "entry 0");
    EXPECT_EQ(list.at(static_cast<int>(names.size() + 1)), "above the count");
    std::vector<std::string> out;
    for (std::size_t i = 1; i <= names.size(); ++i) out.push_back(list.at(static_cast<int>(i)));
    return out;
}

TEST(SortNames, ByteOrderShorterFirst) {
    using V = std::vector<std::string>;
    // A10 comes before A2 because '1' is below '2', and A-1.LYR before A.LYR because '-' is below
    // '.'. Byte 0x80 must come last, which a signed comparison would get wrong.
    const std::pair<V, V> cases[] = {
        {{}, {}},
        {{"B.LYR"}, {"B.LYR"}},
        {{"B.LYR", "A.LYR"}, {"A.LYR", "B.LYR"}},
        {{"A2.LYR", "B.LYR", "A10.LYR", "A.LYR"}, {"A.LYR", "A10.LYR", "A2.LYR", "B.LYR"}},
        {{"A.LYR", "A-1.LYR"}, {"A-1.LYR", "A.LYR"}},
        {{"A.LYR", "1.LYR", "/.LYR", "..LYR"}, {"..LYR", "/.LYR", "1.LYR", "A.LYR"}},
        {{"AB", "A", "\x80", "ABC"}, {"A", "AB", "ABC", "\x80"}},
        {{"E", "D", "C", "B", "A"}, {"A", "B", "C", "D", "E"}},
        {{"A", "B", "C", "D", "E", "F"}, {"A", "B", "C", "D", "E", "F"}},
        {{"X", "X", "A", "X"}, {"A", "X", "X", "X"}},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(sorted_by_sort_names(in), want);
}

TEST(SortNames, AnyShuffleEndsSorted) {
    std::mt19937 rng(12);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> names(rng() % 40);
        for (auto& n : names) n = std::string(1, static_cast<char>('A' + rng() % 6)) + ".LYR";
        std::vector<std::string> want = names;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(sorted_by_sort_names(names), want);
    }
}

TEST(SortNames, EachNameMovesWithItsHostName) {
    std::mt19937 rng(7);
    for (int round = 0; round < 100; ++round) {
        const int n = static_cast<int>(rng() % 30);
        NameList list;
        std::vector<std::pair<std::string, std::string>> want;
        for (int i = 1; i <= n; ++i) {
            // Names that clean alike come from different host names.
            const std::string name = std::string(1, static_cast<char>('A' + rng() % 4)) + ".LYR";
            // The index keeps host names unique while names repeat: entry 3 named B.LYR gets
            // b_3.lyr, so moving the name alone shows up as a wrong pair.
            const std::string host =
                std::string(1, static_cast<char>(name[0] + 32)) + "_" + std::to_string(i) + ".lyr";
            list.set(i, name, host);
            want.emplace_back(name, host);
        }
        sort_names(list, n);
        std::vector<std::pair<std::string, std::string>> got;
        for (int i = 1; i <= n; ++i) {
            if (i > 1) {
                EXPECT_FALSE(name_less(list.at(i), list.at(i - 1)));
            }
            got.emplace_back(list.at(i), list.host_name(i));
        }
        // Equal names may end in either order, so the pairs are sorted before they are compared.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
    // An entry written anew forgets the host name an earlier filling left.
    NameList list;
    list.set(1, "A.LYR", "a_.lyr");
    list.set(1, "DONE");
    EXPECT_EQ(list.host_name(1), "");
}

}  // namespace
}  // namespace vc

/*
 * Checks read_whole_file at and around its size limit, on real files in a temporary directory and
 * on a device. Each call is turned into a value, either bytes or a fault message, so one table can
 * hold successes and failures and one loop compares them.
 */
#include "host/whole_file.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/temp_dir.hpp"

namespace vc {

using namespace vc::host;
namespace {

using test::TempDir;

// The bytes of a whole file, or the message of its ReadError.
struct Read {
    std::optional<std::string> bytes;
    std::optional<std::string> fault;
};

// An exception of another type is not caught here and fails the test.
Read read(const std::string& path, std::size_t limit) {
    try {
        return {read_whole_file(path, limit, "a line file"), std::nullopt};
    } catch (const ReadError& e) {
        return {std::nullopt, e.what()};
    }
}

TEST(WholeFile, GivesTheBytesUpToTheLimitAndNamesWhatWentWrong) {
    TempDir dir("whole-file");
    struct Case {
        const char* what;
        std::string path;
        std::size_t limit;
        std::optional<std::string> bytes;
        std::optional<std::string> fault;
    };
    // The limit is inclusive: five bytes pass at 5, six do not. /dev/zero never ends, so its case
    // returns only if reading stops past the limit, and its message can say no more than "more
    // than 5 bytes".
    const Case cases[] = {
        {"at the limit", dir.file("five", "a,b\n\x01"), 5, std::string("a,b\n\x01"), std::nullopt},
        {"empty", dir.file("empty"), 5, std::string(), std::nullopt},
        {"a regular file above the limit, by its size", dir.file("six", "123456"), 5, std::nullopt,
         "6 bytes, larger than a line file may be (5 bytes)"},
        {"a device above the limit, as it comes", "/dev/zero", 5, std::nullopt,
         "more than 5 bytes, larger than a line file may be (5 bytes)"},
        {"no file", dir / "none", 5, std::nullopt, "File not found (error 53)"},
    };
    for (const Case& c : cases) {
        const Read r = read(c.path, c.limit);
        EXPECT_EQ(r.bytes, c.bytes) << c.what;
        EXPECT_EQ(r.fault, c.fault) << c.what;
    }
}

}  // namespace
}  // namespace vc

#include "app/commands/stdout_sink.hpp"

#include <gtest/gtest.h>
#include <stdio.h>

#include <cerrno>
#include <string>

namespace vc {

using namespace vc::app;
namespace {

// A stream that takes `room` bytes, then fails each write with `error`,
// keeping what it took.
struct Faulty {
    std::size_t room;
    int error;
    std::string taken;
};

std::FILE* open_faulty(Faulty& f) {
    cookie_io_functions_t io{};
    io.write = [](void* c, const char* bytes, std::size_t n) -> ssize_t {
        auto* to = static_cast<Faulty*>(c);
        if (to->taken.size() + n > to->room) {
            errno = to->error;
            return -1;
        }
        to->taken.append(bytes, n);
        return static_cast<ssize_t>(n);
    };
    std::FILE* stream = ::fopencookie(&f, "w", io);
    ::setvbuf(stream, nullptr, _IONBF, 0);  // each write reaches the cookie at once
    return stream;
}

// Once a write failed, the stream would take the rest and fail otherwise:
// the sink gives it nothing more and says the first failure.
TEST(StdoutSink, KeepsTheFirstFailureAndWritesNothingAfterIt) {
    struct Case {
        const char* what;
        std::size_t room;
        int error;
        std::string taken;
    };
    const Case cases[] = {
        {"room for all", 100, ENOSPC, "abc-de"},
        {"full from the start", 0, EPIPE, ""},
        {"full after the first write", 3, ENOSPC, "abc"},
        {"full at the byte", 3, EIO, "abc"},
    };
    for (const Case& c : cases) {
        Faulty f{c.room, c.error, {}};
        std::FILE* stream = open_faulty(f);
        ASSERT_NE(stream, nullptr);
        StdoutSink sink(stream);
        const auto then = [&] {
            if (sink.broken()) f = {std::size_t(-1), EACCES, f.taken};
        };
        sink.write("abc");
        then();
        sink.write_byte('-');
        then();
        sink.write("de");
        then();
        const int expected = c.taken.size() == 6 ? 0 : c.error;
        EXPECT_EQ(sink.flush(), expected) << c.what;
        EXPECT_EQ(sink.flush(), expected) << c.what;  // sticky
        EXPECT_EQ(sink.broken(), expected != 0) << c.what;
        EXPECT_EQ(f.taken, c.taken) << c.what;
        std::fclose(stream);
    }
}

// Buffered, the failure comes with the flush that hands the bytes on.
TEST(StdoutSink, AFailedFlushIsTheFailure) {
    Faulty f{0, ENOSPC, {}};
    cookie_io_functions_t io{};
    io.write = [](void* c, const char*, std::size_t) -> ssize_t {
        errno = static_cast<Faulty*>(c)->error;
        return -1;
    };
    std::FILE* stream = ::fopencookie(&f, "w", io);
    ASSERT_NE(stream, nullptr);
    StdoutSink sink(stream);
    sink.write("abc");
    EXPECT_FALSE(sink.broken());
    EXPECT_EQ(sink.flush(), ENOSPC);
    EXPECT_TRUE(sink.broken());
    std::fclose(stream);
}

}  // namespace
}  // namespace vc

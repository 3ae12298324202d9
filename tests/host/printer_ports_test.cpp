#include "host/printer_ports.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/error.hpp"
#include "core/printer_channel.hpp"
#include "error_of.hpp"
#include "temp_dir.hpp"

namespace vc {
namespace {

using test::read_all;
using test::TempDir;

// Lines the way the report sends them, with PC bytes from 128 up in the title.
const std::vector<std::string> report_lines = {"",
                                               "",
                                               "    STATION \x81\x84 \xe3=\xf8 \xb0\xdb\xfe",
                                               "",
                                               "    DEPTH IN    CONTOUR",
                                               "     M      VALUE",
                                               "",
                                               "       1.5       100.0",
                                               "",
                                               "   LAST DEPTH =    20.0"};

// What the channel makes of them: each line ended by CR LF.
std::string report_bytes() {
    std::string s;
    for (const auto& l : report_lines) s += l + "\r\n";
    return s;
}

void print_report_to(PrinterPort& port) {
    PrinterChannel channel(port);
    for (const auto& l : report_lines) {
        channel.send_text(l);
        channel.end_line();
    }
    channel.close();
}

using test::error_of;

TEST(FilePrinter, ReportIsTheFileByteForByteAppendedAcrossRuns) {
    TempDir t;
    std::string lpt1 = t / "lpt1.txt";
    {
        auto port = make_printer_port(lpt1);
        PrinterChannel channel(*port);
        EXPECT_FALSE(std::filesystem::exists(lpt1)) << "created on the first byte only";
        channel.send_text("AB");
        // Handed over at once, before any close.
        EXPECT_EQ(read_all(lpt1), "AB");
        channel.end_line();
    }
    for (int run = 0; run < 2; ++run) {
        auto port = make_printer_port(lpt1);
        print_report_to(*port);
    }
    EXPECT_EQ(read_all(lpt1), "AB\r\n" + report_bytes() + report_bytes());
}

TEST(FilePrinter, DestinationsThatCannotBeOpened) {
    TempDir t;
    t.dir("adir");
    for (std::string dest :
         {t / "no/such/dir/lpt1.txt", t / "adir", std::string("/dev/vc-no-lp0")}) {
        auto port = make_printer_port(dest);
        PrinterChannel channel(*port);
        EXPECT_EQ(error_of([&] { channel.send_text("x"); }), 68) << dest;
        EXPECT_FALSE(channel.is_open());
    }
    EXPECT_FALSE(std::filesystem::exists("/dev/vc-no-lp0"));
}

TEST(DevicePrinter, FullDeviceIsOutOfPaper) {
    PathPrinterPort port("/dev/full");
    PrinterChannel channel(port);
    EXPECT_EQ(error_of([&] { channel.send_text("x"); }), 27);
    EXPECT_TRUE(port.is_device());
}

TEST(DevicePrinter, FifoWithoutReaderIsUnavailable) {
    TempDir t;
    ASSERT_EQ(::mkfifo((t / "lp0").c_str(), 0600), 0);
    PathPrinterPort port(t / "lp0");
    EXPECT_EQ(error_of([&] { port.open(); }), 68);
}

TEST(DevicePrinter, BytesGoOutRawAndAVanishedReaderIsAnIoError) {
    TempDir t;
    std::string fifo = t / "lp0";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    PathPrinterPort port(fifo);
    PrinterChannel channel(port);
    channel.send_text("\x81\xfe");
    char got[8] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 2);
    EXPECT_EQ(std::string(got, 2), "\x81\xfe");
    ::close(reader);
    // The broken pipe is reported, and the program lives on.
    EXPECT_EQ(error_of([&] { channel.send_text("y"); }), 57);
}

// A stand-in lp on PATH that records its arguments and its standard input.
struct FakeLp : ::testing::Test {
    TempDir t;
    std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";

    void install(const std::string& body) {
        std::string bin = t.dir("bin");
        std::string script =
            "#!/bin/sh\n"
            "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
            (t / "argv") + "'\n" + body + "\n";
        t.file("bin/lp", script);
        ::chmod((bin + "/lp").c_str(), 0755);
        ::setenv("PATH", (bin + ":" + saved_path).c_str(), 1);
    }
    ~FakeLp() override { ::setenv("PATH", saved_path.c_str(), 1); }

    std::vector<std::string> argv() {
        std::vector<std::string> out;
        std::string all = read_all(t / "argv");
        for (std::size_t start = 0; start < all.size();) {
            std::size_t end = all.find('\0', start);
            out.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }
    std::string stdin_path() { return t / "stdin"; }
};

TEST_F(FakeLp, SpooledJobIsTheReportWithPcBytesAsUtf8) {
    install("cat > '" + stdin_path() + "'");
    auto port = make_printer_port("lp");
    print_report_to(*port);
    EXPECT_EQ(argv(), std::vector<std::string>{});
    std::string expected = report_bytes();
    auto replace = [&](std::string from, std::string to) {
        expected.replace(expected.find(from), from.size(), to);
    };
    replace("\x81\x84", "\u00fc\u00e4");
    replace("\xe3=\xf8", "\u03c0=\u00b0");
    replace("\xb0\xdb\xfe", "\u2591\u2588\u25a0");
    EXPECT_EQ(read_all(stdin_path()), expected);
}

TEST_F(FakeLp, QueueNameReachesLpAsOneUntouchedArgument) {
    install("cat > '" + stdin_path() + "'");
    const std::string queue = "a;b $(touch x) 'q\" `id` | > *";
    auto port = make_printer_port("lp:" + queue);
    {
        PrinterChannel channel(*port);
        channel.send_text("x");
    }
    EXPECT_EQ(argv(), (std::vector<std::string>{"-d", queue}));
    EXPECT_FALSE(std::filesystem::exists("x"));
    EXPECT_FALSE(std::filesystem::exists(t / "bin/x"));
    EXPECT_EQ(read_all(stdin_path()), "x");
}

TEST_F(FakeLp, OneRunIsOneJob) {
    install("cat >> '" + stdin_path() + "'; echo job >> '" + (t / "jobs") + "'");
    auto port = make_printer_port("lp");
    {
        PrinterChannel channel(*port);
        channel.send_text("first");
        channel.end_line();
        channel.send_text("second");
        EXPECT_FALSE(std::filesystem::exists(t / "jobs")) << "the job is open until the end";
    }
    EXPECT_EQ(read_all(t / "jobs"), "job\n");
    EXPECT_EQ(read_all(stdin_path()), "first\r\nsecond");
}

TEST_F(FakeLp, LpFailingIsAnIoErrorAtTheEnd) {
    install("cat > /dev/null; exit 3");
    auto port = make_printer_port("lp");
    PrinterChannel channel(*port);
    channel.send_text("x");
    EXPECT_EQ(error_of([&] { channel.close(); }), 57);
}

TEST_F(FakeLp, LpGoneBeforeReadingIsAnIoErrorNotASignal) {
    install("exit 0");
    auto port = make_printer_port("lp");
    PrinterChannel channel(*port);
    // The pipe breaks at the latest when its buffer is full.
    int number = error_of([&] {
        for (int i = 0; i < (1 << 20); ++i) channel.send_text("x");
    });
    EXPECT_EQ(number, 57);
}

TEST_F(FakeLp, NoLpOnPathIsUnavailable) {
    ::setenv("PATH", t.dir("empty").c_str(), 1);
    auto port = make_printer_port("lp:office");
    PrinterChannel channel(*port);
    EXPECT_EQ(error_of([&] { channel.send_text("x"); }), 68);
    EXPECT_FALSE(channel.is_open());
}

}  // namespace
}  // namespace vc

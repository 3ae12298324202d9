#include "host/printer_ports.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "core/error.hpp"
#include "core/printer_channel.hpp"
#include "error_of.hpp"
#include "support/temp_dir.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::host;
namespace {

using test::read_file;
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
        EXPECT_EQ(read_file(lpt1), "AB");
        channel.end_line();
    }
    for (int run = 0; run < 2; ++run) {
        auto port = make_printer_port(lpt1);
        print_report_to(*port);
    }
    EXPECT_EQ(read_file(lpt1), "AB\r\n" + report_bytes() + report_bytes());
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
    std::error_code ec;

    void install(const std::string& body, const std::string& command = "lp") {
        std::string bin = t.dir("bin");
        std::string script =
            "#!/bin/sh\n"
            "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
            (t / "argv") + "'\n" + body + "\n";
        t.file("bin/" + command, script);
        ::chmod((bin + "/" + command).c_str(), 0755);
        // The stand-ins and the few tools they use: no real lp or lpstat.
        std::string tools = t.dir("tools");
        for (const char* tool : {"cat", "sleep", "touch"}) {
            std::filesystem::create_symlink(std::string("/bin/") + tool, tools + "/" + tool, ec);
        }
        ::setenv("PATH", (bin + ":" + tools).c_str(), 1);
    }
    ~FakeLp() override { ::setenv("PATH", saved_path.c_str(), 1); }

    std::vector<std::string> argv() {
        std::vector<std::string> out;
        std::string all = read_file(t / "argv");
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
    EXPECT_EQ(read_file(stdin_path()), expected);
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
    EXPECT_EQ(read_file(stdin_path()), "x");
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
    EXPECT_EQ(read_file(t / "jobs"), "job\n");
    EXPECT_EQ(read_file(stdin_path()), "first\r\nsecond");
}

TEST_F(FakeLp, LpFailingIsAnIoErrorAtTheEnd) {
    install("cat > /dev/null; exit 3");
    // A failed job is saved: into the test's directory, not the current one.
    SpoolPrinterPort port(std::nullopt, 5.0, t.dir("saves"));
    PrinterChannel channel(port);
    channel.send_text("x");
    EXPECT_EQ(error_of([&] { channel.close(); }), 57);
}

TEST_F(FakeLp, LpGoneBeforeReadingIsAnIoErrorNotASignal) {
    install("exit 0");
    // A failed job is saved: into the test's directory, not the current one.
    SpoolPrinterPort port(std::nullopt, 5.0, t.dir("saves"));
    PrinterChannel channel(port);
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

// The report as lp receives it: PC bytes from 128 up as UTF-8.
std::string spooled_report() {
    std::string expected = report_bytes();
    auto replace = [&](std::string from, std::string to) {
        expected.replace(expected.find(from), from.size(), to);
    };
    replace("\x81\x84", "\u00fc\u00e4");
    replace("\xe3=\xf8", "\u03c0=\u00b0");
    replace("\xb0\xdb\xfe", "\u2591\u2588\u25a0");
    return expected;
}

// Sends reports until the port raises an error; its number (0 if none came
// within max_reports).
int print_until_error(PrinterChannel& channel, int max_reports = 1000) {
    return error_of([&] {
        for (int i = 0; i < max_reports; ++i) {
            for (const auto& l : report_lines) {
                channel.send_text(l);
                channel.end_line();
            }
        }
    });
}

TEST_F(FakeLp, RefusedJobKeepsLpsWordsAndSavesTheRun) {
    install("cat > /dev/null; echo 'lp: The printer or class does not exist.' >&2; exit 1");
    std::string saves = t.dir("saves");
    SpoolPrinterPort port("nosuchqueue", 5.0, saves);
    PrinterChannel channel(port);
    for (const auto& l : report_lines) {
        channel.send_text(l);
        channel.end_line();
    }
    EXPECT_EQ(error_of([&] { channel.close(); }), 57);
    const PrinterFailure& f = port.failure();
    EXPECT_EQ(f.number, 57);
    EXPECT_EQ(f.message, "lp: The printer or class does not exist.");
    ASSERT_FALSE(f.saved_file.empty()) << f.save_error;
    EXPECT_EQ(std::filesystem::path(f.saved_file).parent_path(), saves);
    EXPECT_TRUE(std::regex_match(std::filesystem::path(f.saved_file).filename().string(),
                                 std::regex(R"(vescontour-print-\d{8}-\d{6}(-\d+)?\.txt)")))
        << f.saved_file;
    EXPECT_EQ(read_file(f.saved_file), spooled_report());
    EXPECT_EQ(f.saved_bytes, spooled_report().size());
}

TEST_F(FakeLp, LpThatDiesAtOnceFailsTheNextByteAndLosesNoReport) {
    // As lp does for a queue that is not there: it says so and ends without
    // reading, while the first report still fits into the pipe.
    install("echo 'lp: The printer or class does not exist.' >&2; exit 1");
    SpoolPrinterPort port("nosuchqueue", 5.0, t.dir("saves"));
    PrinterChannel channel(port);
    EXPECT_EQ(print_until_error(channel), 57);
    const PrinterFailure& f = port.failure();
    EXPECT_EQ(f.message, "lp: The printer or class does not exist.");
    ASSERT_FALSE(f.saved_file.empty()) << f.save_error;
    const std::string saved = read_file(f.saved_file);
    std::string reports;
    while (reports.size() < saved.size()) reports += spooled_report();
    EXPECT_EQ(saved, reports.substr(0, saved.size())) << "the saved bytes are the run's";
    // The run is over: nothing more goes out, and closing has nothing to add.
    EXPECT_EQ(error_of([&] { channel.send_text("x"); }), 57);
    EXPECT_EQ(error_of([&] { channel.close(); }), 0);
    EXPECT_EQ(read_file(f.saved_file), saved);
}

TEST_F(FakeLp, RunThatCannotBeSavedSaysWhy) {
    install("cat > /dev/null; exit 2");
    SpoolPrinterPort port(std::nullopt, 5.0, t / "no/such/dir", {t / "nor/this"});
    PrinterChannel channel(port);
    channel.send_text("x");
    EXPECT_EQ(error_of([&] { channel.close(); }), 57);
    EXPECT_EQ(port.failure().message, "");
    EXPECT_EQ(port.failure().saved_file, "");
    EXPECT_NE(port.failure().save_error.find("No such file or directory"), std::string::npos)
        << port.failure().save_error;
}

// A current directory that cannot take the run: the first fallback that can.
TEST_F(FakeLp, RunIsSavedElsewhereWhenTheCurrentDirectoryCannotTakeIt) {
    install("cat > /dev/null; exit 2");
    const std::string saves = t.dir("saves");
    SpoolPrinterPort port(std::nullopt, 5.0, t / "no/such/dir", {t / "nor/this", saves});
    PrinterChannel channel(port);
    channel.send_text("kept");
    EXPECT_EQ(error_of([&] { channel.close(); }), 57);
    EXPECT_EQ(port.failure().save_error, "");
    ASSERT_EQ(std::filesystem::path(port.failure().saved_file).parent_path(), saves);
    EXPECT_EQ(read_file(port.failure().saved_file), "kept");
}

TEST_F(FakeLp, GoodJobLeavesNoFailureAndNoFile) {
    install("cat > '" + stdin_path() + "'; echo 'request id is q-1 (1 file(s))'");
    std::string saves = t.dir("saves");
    SpoolPrinterPort port("q", 5.0, saves);
    print_report_to(port);
    EXPECT_EQ(port.failure().number, 0);
    EXPECT_TRUE(std::filesystem::is_empty(saves));
    EXPECT_EQ(read_file(stdin_path()), spooled_report());
}

// A printer that stops taking bytes: error 24 after the timeout, never a hang.
TEST(DevicePrinter, FifoWhoseReaderStopsIsATimeout) {
    TempDir t;
    std::string fifo = t / "lp0";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ::fcntl(reader, F_SETPIPE_SZ, 4096);
    PathPrinterPort port(fifo, 0.2);
    PrinterChannel channel(port);
    EXPECT_EQ(print_until_error(channel), 24);
    ::close(reader);
}

TEST_F(FakeLp, LpThatStopsReadingIsATimeoutAndTheRunIsSaved) {
    install("exec sleep 60");
    SpoolPrinterPort port(std::nullopt, 0.2, t.dir("saves"));
    PrinterChannel channel(port);
    EXPECT_EQ(print_until_error(channel), 24);
    ASSERT_FALSE(port.failure().saved_file.empty()) << port.failure().save_error;
    EXPECT_GE(read_file(port.failure().saved_file).size(), 64u * 1024) << "the pipe was full";
}

TEST_F(FakeLp, LpThatNeverEndsIsATimeoutAtTheEnd) {
    install("cat > '" + stdin_path() + "'; exec sleep 60");
    SpoolPrinterPort port(std::nullopt, 0.2, t.dir("saves"));
    PrinterChannel channel(port);
    channel.send_text("x");
    EXPECT_EQ(error_of([&] { channel.close(); }), 24);
    EXPECT_EQ(read_file(port.failure().saved_file), "x");
}

// Another program's hold on the printer: its own descriptor of the file or
// the device, locked as the port locks it.
class Holder {
  public:
    explicit Holder(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~Holder() {
        if (fd_ >= 0) ::close(fd_);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool take() { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }
    void let_go() { ::flock(fd_, LOCK_UN); }

  private:
    int fd_;
};

// A destination of each kind that locks: the file, and a device (a FIFO whose
// reader takes everything).
struct LockedDestination {
    TempDir t;
    std::string path;
    int reader = -1;
    explicit LockedDestination(bool device) {
        if (device) {
            path = t / "lp0";
            if (::mkfifo(path.c_str(), 0600) == 0) {
                reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            }
        } else {
            path = t.file("lpt1.txt");
        }
    }
    ~LockedDestination() {
        if (reader >= 0) ::close(reader);
    }
    // What the printer got: the file's bytes, or what the FIFO's reader reads.
    std::string printed() {
        if (reader < 0) return read_file(path);
        std::string got;
        char buf[4096];
        for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) got.append(buf, n);
        return got;
    }
};

// From a report's first byte to its end the printer is held; between reports
// it is free for another program, though the run keeps it open.
TEST(PrinterLock, HeldFromAReportsFirstByteToItsEnd) {
    for (bool device : {false, true}) {
        SCOPED_TRACE(device ? "device" : "file");
        LockedDestination d(device);
        ASSERT_TRUE(!device || d.reader >= 0);
        PathPrinterPort port(d.path);
        PrinterChannel channel(port);
        Holder other(d.path);
        channel.send_line("FIRST");
        EXPECT_FALSE(other.take()) << "held while the report is printed";
        channel.send_line("REPORT");
        EXPECT_FALSE(other.take());
        channel.end_report();
        EXPECT_TRUE(port.failure().message.empty());
        ASSERT_TRUE(other.take()) << "let go at the report's end";
        other.let_go();
        channel.send_line("SECOND");
        EXPECT_FALSE(other.take()) << "the next report's first byte holds it again";
        channel.end_report();
        channel.end_report();  // a second end has nothing to let go
        EXPECT_TRUE(other.take());
        other.let_go();
        EXPECT_EQ(d.printed(), "FIRST\r\nREPORT\r\nSECOND\r\n");
    }
}

// A report that finds the printer held waits for it up to the timeout: held
// longer, it is error 24 and nothing of the report is printed.
TEST(PrinterLock, AHeldPrinterIsWaitedForUpToTheTimeout) {
    struct {
        bool device;
        int held_ms;  // how long the other program keeps it; -1 for ever
        double timeout;
        int error;
    } cases[] = {
        {false, -1, 0.2, 24},
        {true, -1, 0.2, 24},
        {false, 300, 10, 0},
        {true, 300, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device ? "device" : "file") + " held " +
                     std::to_string(c.held_ms) + " ms");
        LockedDestination d(c.device);
        ASSERT_TRUE(!c.device || d.reader >= 0);
        Holder other(d.path);
        ASSERT_TRUE(other.take());
        std::thread letting_go;
        if (c.held_ms >= 0) {
            letting_go = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.held_ms));
                other.let_go();
            });
        }
        PathPrinterPort port(d.path, c.timeout);
        PrinterChannel channel(port);
        const auto start = std::chrono::steady_clock::now();
        const int error = error_of([&] { channel.send_line("REPORT"); });
        const auto waited = std::chrono::steady_clock::now() - start;
        if (letting_go.joinable()) letting_go.join();
        EXPECT_EQ(error, c.error);
        if (c.error == 0) {
            EXPECT_GE(waited, std::chrono::milliseconds(c.held_ms - 1)) << "it waited its turn";
            EXPECT_EQ(d.printed(), "REPORT\r\n");
            EXPECT_EQ(port.failure().number, 0);
        } else {
            // Its clock counts whole milliseconds.
            EXPECT_GE(waited, std::chrono::milliseconds(199)) << "it waited the timeout";
            EXPECT_EQ(d.printed(), "");
            EXPECT_EQ(port.failure().number, 24);
            EXPECT_EQ(port.failure().message,
                      "held by another program for longer than the printer timeout (0.2 s)");
        }
    }
}

// A report of many lines, each naming its run and its number.
std::string numbered_report(char run, int lines) {
    std::string s;
    char line[40];
    for (int i = 0; i < lines; ++i) {
        std::snprintf(line, sizeof line, "   RUN %c LINE %07d\r\n", run, i);
        s += line;
    }
    return s;
}

// Two processes print a long report each to one file at the same moment: the
// file holds both reports whole, one after the other.
TEST(PrinterLock, TwoProcessesPrintingAtOnceKeepTheirReportsWhole) {
    TempDir t;
    const std::string lpt1 = t / "lpt1.txt";
    constexpr int kLines = 20000;  // 460 kB a report
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (char run : {'A', 'B'}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(start[1]);
            char go;
            (void)!::read(start[0], &go, 1);  // both begin when the pipe closes
            const int error = error_of([&] {
                auto port = make_printer_port(lpt1);
                PrinterChannel channel(*port);
                channel.send_text(numbered_report(run, kLines), false);
                channel.end_report();
                channel.close();
            });
            ::_exit(error);
        }
        children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::string a = numbered_report('A', kLines), b = numbered_report('B', kLines);
    const std::string printed = read_file(lpt1);
    ASSERT_EQ(printed.size(), a.size() + b.size());
    EXPECT_TRUE(printed == a + b || printed == b + a)
        << "the reports mixed; the first bytes: " << printed.substr(0, 200);
}

// The destination checked before the program starts.
TEST(CheckDestination, PathsThatCanPrintAndPathsThatCannot) {
    TempDir t;
    t.dir("adir");
    t.file("afile", "kept");
    std::string fifo = t / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct {
        std::string destination;
        std::string reason;  // a part of it; empty for a good destination
    } cases[] = {
        {t / "lpt1.txt", ""},
        {t / "afile", ""},
        {"/dev/null", ""},
        {fifo, ""},  // opening it would end a reader's input; its reader shows at the first report
        {t / "no/such/dir/x.prn", "the directory " + (t / "no/such/dir") + " does not exist"},
        {t / "adir", "it is a directory"},
        {t / "afile/x.prn", "cannot reach it: Not a directory"},
        {"/dev/vc-no-lp0", "no such device"},
    };
    for (const auto& c : cases) {
        const std::string got = check_printer_destination(c.destination);
        if (c.reason.empty()) {
            EXPECT_EQ(got, "") << c.destination;
        } else {
            EXPECT_NE(got.find(c.reason), std::string::npos) << c.destination << ": " << got;
        }
        EXPECT_EQ(got.find('\n'), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(t / "lpt1.txt")) << "created by the first report only";
    EXPECT_EQ(read_file(t / "afile"), "kept");
}

TEST_F(FakeLp, CheckFindsLpOnThePath) {
    ::setenv("PATH", t.dir("empty").c_str(), 1);
    EXPECT_EQ(check_printer_destination("lp"), "lp is not installed (no lp command on the PATH)");
    EXPECT_EQ(check_printer_destination("lp:office"),
              "lp is not installed (no lp command on the PATH)");
    install("exit 0");
    EXPECT_EQ(check_printer_destination("lp"), "");
    EXPECT_EQ(check_printer_destination("lp:office"), "") << "no lpstat to ask";
}

TEST_F(FakeLp, CheckAsksLpstatWhetherTheQueueAcceptsJobs) {
    install("exit 0");
    struct {
        std::string lpstat;  // the stand-in's body
        std::string reason;
        double timeout = 10;
    } cases[] = {
        {"echo \"office accepting requests since Tue 22 Dec 2026 10:00:00\"", ""},
        {"echo 'lpstat: Invalid destination name in list \"office\".' >&2; exit 1",
         "lpstat: Invalid destination name in list \"office\"."},
        {"echo 'lpstat: Scheduler is not running.' >&2; exit 1",
         "lpstat: Scheduler is not running."},
        {"printf 'office not accepting requests since Tue 22 Dec 2026 -\\n\\tRejecting Jobs\\n'",
         "the queue does not accept jobs (office not accepting requests since Tue 22 Dec 2026 - "
         "Rejecting Jobs)"},
        {"exit 1", "lpstat does not know the queue office"},
        {"exec sleep 60", "", 0.3},  // it cannot tell in time
    };
    for (const auto& c : cases) {
        install(c.lpstat, "lpstat");
        EXPECT_EQ(check_printer_destination("lp:office", c.timeout), c.reason) << c.lpstat;
        EXPECT_EQ(argv(), std::vector<std::string>{"-aoffice"});
    }
    EXPECT_EQ(check_printer_destination("lp"), "") << "lp's default queue is lp's to find";
}

#if defined(__SANITIZE_ADDRESS__)
#define VC_UNDER_ASAN
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VC_UNDER_ASAN
#endif
#endif

// The channel's cost: between the first and the last byte handed to the
// printer, the program makes no system call but one write per character. The
// test runs itself under strace for that, with the printer a file or lp.
TEST_F(FakeLp, OneSystemCallPerCharacter) {
    if (const char* dest = std::getenv("VC_PRINTER_COST_DESTINATION")) {
        auto port = make_printer_port(dest);
        ::write(-1, "VC-START", 8);  // a mark in the trace
        print_report_to(*port);
        return;
    }
#ifdef VC_UNDER_ASAN
    GTEST_SKIP() << "a sanitizer's runtime makes system calls of its own";
#endif
    std::string strace;
    if (FILE* p = ::popen("command -v strace", "r")) {
        char buf[256];
        if (std::fgets(buf, sizeof buf, p) != nullptr) strace = buf;
        ::pclose(p);
    }
    if (!strace.empty() && strace.back() == '\n') strace.pop_back();
    if (strace.empty()) GTEST_SKIP() << "strace is not installed";
    install("cat > /dev/null");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    for (const std::string& dest : {t / "lpt1.txt", std::string("lp")}) {
        SCOPED_TRACE(dest);
        const std::string trace = t / "trace";
        const std::string command = "VC_PRINTER_COST_DESTINATION='" + dest + "' " + strace +
                                    " -o '" + trace + "' '" + self +
                                    "' --gtest_filter=FakeLp.OneSystemCallPerCharacter > /dev/null";
        ASSERT_EQ(::system(command.c_str()), 0);
        std::ifstream in(trace);
        std::vector<std::string> calls;
        bool started = false;
        for (std::string line; std::getline(in, line);) {
            if (line.find("VC-START") != std::string::npos) started = true;
            if (started) calls.push_back(line);
        }
        ASSERT_FALSE(calls.empty()) << "no mark in the trace";
        // The printer is the descriptor of the first one-character write.
        const std::regex one_write(R"(write\((\d+), ".*", ([123])\) += \2)");
        std::smatch m;
        std::size_t first = 0;
        while (first < calls.size() && !std::regex_match(calls[first], m, one_write)) ++first;
        ASSERT_LT(first, calls.size());
        const std::string fd = m[1];
        std::size_t last = first;
        for (std::size_t i = first; i < calls.size(); ++i) {
            if (calls[i].rfind("write(" + fd + ",", 0) == 0) last = i;
        }
        std::size_t writes = 0;
        for (std::size_t i = first; i <= last; ++i) {
            ASSERT_TRUE(std::regex_match(calls[i], m, one_write) && m[1] == fd)
                << "between the printer's writes: " << calls[i];
            ++writes;
        }
        // Every byte of the report, the PC characters one write each.
        EXPECT_EQ(writes, report_bytes().size());
    }
}

}  // namespace
}  // namespace vc

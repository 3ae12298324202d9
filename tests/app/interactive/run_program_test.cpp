#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <functional>

#include "app/interactive/run_loop.hpp"
#include "core/error.hpp"
#include "core/memory_files.hpp"
#include "core/sounding.hpp"
#include "host/directory_search.hpp"
#include "screen/scripted_keyboard.hpp"
#include "support/temp_dir.hpp"

namespace vc {

using namespace vc::core;
using namespace vc::screen;
using namespace vc::host;
using namespace vc::app;
namespace {

namespace fs = std::filesystem;

// What the operator met, in order: "key" for each key read, "shown" or
// "shown blank" for each time the screen was shown at once, "print" for the
// start of each run of printed bytes.
using Events = std::vector<std::string>;

bool blank(const Screen& s) {
    for (int r = 1; r <= Screen::rows; ++r) {
        for (int c = 1; c <= Screen::cols; ++c) {
            if (s.char_at(r, c) != ' ' || s.attr_at(r, c) != normal_attr) return false;
        }
    }
    return true;
}

// Keys typed one after another; before each key is read the screen is kept as
// the operator saw it, and an optional action changes the world. Also the
// screen's display: what it is asked to show at once is kept too.
class Operator : public Keyboard, public Display {
  public:
    explicit Operator(Screen& screen) : screen_(screen) { screen_.attach(this); }
    ~Operator() override { screen_.attach(nullptr); }
    Operator& type(std::string key, std::function<void()> before = {}) {
        steps_.push_back({std::move(key), std::move(before)});
        return *this;
    }
    std::string read_key() override { return next_key(); }
    void show(const Screen& s) override {
        shown.push_back(s);
        events.push_back(blank(s) ? "shown blank" : "shown");
    }
    std::string next_key() override {
        events.push_back("key");
        seen.push_back(screen_);
        if (steps_.empty()) throw KeyScriptExhausted();
        Step s = std::move(steps_.front());
        steps_.pop_front();
        if (s.before) s.before();
        return s.key;
    }
    std::vector<Screen> seen;   // the screen at each key
    std::vector<Screen> shown;  // the screen each time it was shown at once
    Events events;

  private:
    struct Step {
        std::string key;
        std::function<void()> before;
    };
    Screen& screen_;
    std::deque<Step> steps_;
};

struct RecordingPrinter : PrinterPort {
    std::string bytes;
    int opens = 0, closes = 0;
    int fail_open = 0;
    int fail_close = 0;
    int fail_write = 0;  // raised by the byte at fail_write_at
    std::size_t fail_write_at = 0;
    std::vector<std::size_t> report_ends;  // how many bytes were printed at each
    Events* events = nullptr;
    void open() override {
        if (fail_open) raise(fail_open);
        ++opens;
    }
    void write(std::uint8_t b) override {
        if (events != nullptr && (events->empty() || events->back() != "print")) {
            events->push_back("print");
        }
        if (fail_write != 0 && bytes.size() == fail_write_at) raise(fail_write);
        bytes += static_cast<char>(b);
    }
    void end_report() override { report_ends.push_back(bytes.size()); }
    void close() override {
        ++closes;
        if (fail_close) raise(fail_close);
    }
};

// A host whose reads of one file fail with ENOMEDIUM from a given byte on,
// until the medium is back.
class FlakyOs : public HostOs {
  public:
    std::string flaky_name;
    std::size_t fail_after = 0;
    bool medium_gone = false;
    int open_read(const std::string& path, int& fd) override {
        int r = HostOs::open_read(path, fd);
        if (r == 0 && fs::path(path).filename() == flaky_name) flaky_fd_ = fd, read_ = 0;
        return r;
    }
    long read(int fd, void* buffer, std::size_t n) override {
        if (fd == flaky_fd_) {
            if (medium_gone) return -ENOMEDIUM;
            n = std::min<std::size_t>(n, 1);
            if (read_ == fail_after) {
                ++read_;
                medium_gone = true;
                return -ENOMEDIUM;
            }
            ++read_;
        }
        return HostOs::read(fd, buffer, n);
    }
    void close(int fd) override {
        if (fd == flaky_fd_) flaky_fd_ = -1;
        HostOs::close(fd);
    }

  private:
    int flaky_fd_ = -1;
    std::size_t read_ = 0;
};

const std::string kA = "LINE 4 STATION 1\r\nM\r\n3\r\n2,100\r\n10,10\r\n50,1000\r\n";
const std::string kB = "LINE 4 STATION 2\r\nM\r\n4\r\n1.5,300\r\n6,20\r\n30,200\r\n90,5\r\n";

std::string report_of(const std::string& bytes) {
    MemoryFiles files;
    files.open(1, bytes);
    ContourLevels levels;
    load_contour_levels(levels);
    Sounding s;
    process_sounding(files, 1, levels, s);
    return report_bytes(s);
}

std::string text_at(const Screen& s, int row, int col, int length) {
    return s.row_text(row).substr(col - 1, length);
}

class RunProgram : public ::testing::Test {
  protected:
    RunProgram() : drives(os), keys(screen) {
        drives.map('C', tmp.path());
        tmp.file("DATA/B.LYR", kB);
        tmp.file("DATA/A.LYR", kA);
        tmp.file("DATA/NOTES.TXT", "not a sounding");
        tmp.dir("OLD_RUNS");
    }
    ProgramEnd run() {
        FileTable files(drives);
        ProgramHost host{screen, keys, drives, files, printer};
        ProgramEnd end = run_program(host);
        still_open = files.lowest_free() != 1;
        return end;
    }
    // The directory menu lists the root in directory order: pick DATA by name.
    void pick_directory(const std::string& name) {
        std::vector<std::string> order;
        for (const auto& e : fs::directory_iterator(tmp.path())) {
            if (e.is_directory()) {
                order.push_back(clean_name(e.path().filename().string()));
            }
        }
        for (const std::string& n : order) {
            if (n == name) break;
            keys.type(extended_key(scan::down));
        }
        keys.type("\r");
    }

    test::TempDir tmp;
    FlakyOs os;
    Drives drives;
    Screen screen;
    Operator keys;
    RecordingPrinter printer;
    bool still_open = false;
};

TEST_F(RunProgram, MainRoadPrintsTwoSoundingsAndEndsWithDone) {
    keys.type("c");
    pick_directory("DATA");
    keys.type("\r");                                 // A.LYR
    keys.type(extended_key(scan::down)).type("\r");  // B.LYR
    keys.type(extended_key(scan::end)).type("\r");   // DONE
    ProgramEnd end = run();
    EXPECT_EQ(end.status, 0);
    EXPECT_FALSE(end.keep_screen);
    EXPECT_EQ(printer.bytes, report_of(kA) + report_of(kB));
    // Each report ends at its last byte: there the printer is let go.
    EXPECT_EQ(printer.report_ends,
              (std::vector<std::size_t>{report_of(kA).size(), printer.bytes.size()}));
    EXPECT_EQ(printer.opens, 1);
    EXPECT_EQ(printer.closes, 1);
    EXPECT_FALSE(still_open);

    // The drive prompt, with the typed letter not yet echoed.
    const Screen& prompt = keys.seen.front();
    EXPECT_EQ(text_at(prompt, 10, 10, 42), "type letter of DISK DRIVE  (A,B,C...etc)  ");
    EXPECT_EQ(prompt.attr_at(10, 35), normal_attr);
    EXPECT_EQ(prompt.attr_at(10, 36), highlight_attr);
    EXPECT_EQ(prompt.attr_at(10, 50), highlight_attr);
    EXPECT_EQ(prompt.attr_at(10, 51), normal_attr);

    // The directory menu: title, the directories, CHANGE DRIVE last.
    const Screen& dirs = keys.seen[1];
    EXPECT_EQ(text_at(dirs, 1, 24, 33), "  SELECT THE DATA SUB-DIRECTORY  ");
    EXPECT_EQ(dirs.attr_at(1, 24), highlight_attr);
    EXPECT_EQ(text_at(dirs, 3, 27, 12), "CHANGE DRIVE");

    // The sounding menu after the first report: the same sorted list, entry 1
    // highlighted again; only .LYR files.
    const Screen& again = keys.seen[keys.seen.size() - 4];
    EXPECT_EQ(text_at(again, 1, 30, 21), "  SELECT A SOUNDING  ");
    EXPECT_EQ(text_at(again, 3, 1, 5), "A.LYR");
    EXPECT_EQ(again.attr_at(3, 1), highlight_attr);
    EXPECT_EQ(text_at(again, 3, 14, 5), "B.LYR");
    EXPECT_EQ(text_at(again, 3, 27, 12), "CHANGE DRIVE");
    EXPECT_EQ(text_at(again, 3, 40, 4), "DONE");

    // DONE clears the screen.
    EXPECT_EQ(screen.row_text(3), std::string(80, ' '));
    EXPECT_EQ(screen.attr_at(25, 80), normal_attr);
}

// The screens that last while the program works reach the display before the
// work starts: the blank screen while a report prints, the cleared screen at
// the end.
TEST_F(RunProgram, LastingScreensAreShownBeforeTheWork) {
    printer.events = &keys.events;
    keys.type("c");
    pick_directory("DATA");
    keys.type("\r");                                // A.LYR
    keys.type(extended_key(scan::end)).type("\r");  // DONE
    EXPECT_EQ(run().status, 0);
    ASSERT_GE(keys.events.size(), 6u);
    // Enter on A.LYR, the blank screen, the report; End, Enter on DONE, the
    // cleared screen; nothing was shown at once before.
    const Events tail(keys.events.end() - 6, keys.events.end());
    EXPECT_EQ(tail, (Events{"key", "shown blank", "print", "key", "key", "shown blank"}));
    EXPECT_EQ(std::count(keys.events.begin(), keys.events.end() - 6, "key"),
              static_cast<long>(keys.events.size() - 6));
    EXPECT_EQ(keys.shown.back().to_string(), screen.to_string());
}

TEST_F(RunProgram, ChangeDriveRunsTheDriveSelectionAgain) {
    tmp.file("OLD_RUNS/Z.LYR", kA);
    keys.type("c");
    pick_directory("DATA");
    keys.type(extended_key(scan::end)).type(extended_key(scan::up)).type("\r");  // CHANGE DRIVE
    keys.type("C");
    pick_directory("OLDRUNS");                      // listed cleaned, opens OLD_RUNS
    keys.type("\r");                                // Z.LYR
    keys.type(extended_key(scan::end)).type("\r");  // DONE
    EXPECT_EQ(run().status, 0);
    const Screen& menu = keys.seen[keys.seen.size() - 2];
    EXPECT_EQ(text_at(menu, 3, 1, 5), "Z.LYR");
    EXPECT_EQ(text_at(menu, 3, 14, 12), "CHANGE DRIVE");
    EXPECT_EQ(text_at(menu, 3, 27, 4), "DONE");
    EXPECT_EQ(printer.bytes, report_of(kA));
}

// Names the menus show cleaned: each stands for the host entry it was listed
// from, two that clean alike each for its own.
TEST_F(RunProgram, ListedEntriesOpenWhatTheyWereListedFrom) {
    const std::string kC = "LINE 4 STATION 3\r\nM\r\n3\r\n3,40\r\n12,400\r\n60,4\r\n";
    tmp.file("Valley_2/station_03.lyr", kA);
    tmp.file("Valley_2/site_3.lyr", kB);
    tmp.file("Valley_2/site 3.lyr", kC);
    keys.type("c");
    pick_directory("VALLEY2");
    keys.type("\r");                                 // the first SITE3.LYR
    keys.type(extended_key(scan::down)).type("\r");  // the second
    keys.type(extended_key(scan::right)).type(extended_key(scan::right)).type("\r");  // STATION03
    keys.type(extended_key(scan::end)).type("\r");                                    // DONE
    const ProgramEnd end = run();
    EXPECT_EQ(end.status, 0) << screen.to_string();

    const Screen& menu = keys.seen[keys.seen.size() - 2];
    EXPECT_EQ(text_at(menu, 3, 1, 13), "SITE3.LYR    ");
    EXPECT_EQ(text_at(menu, 3, 14, 13), "SITE3.LYR    ");
    EXPECT_EQ(text_at(menu, 3, 27, 13), "STATION03.LY ");  // the first 12 characters
    EXPECT_EQ(text_at(menu, 3, 40, 12), "CHANGE DRIVE");
    const std::string two = report_of(kB) + report_of(kC), other = report_of(kC) + report_of(kB);
    const std::string station = report_of(kA);
    EXPECT_TRUE(printer.bytes == two + station || printer.bytes == other + station)
        << printer.bytes;
}

TEST_F(RunProgram, LetterWithoutADriveIsReportedThenAskedAgain) {
    keys.type("1").type(" ").type(extended_key(scan::up));  // refused with a beep
    keys.type("q").type("x");
    keys.type("\x1b").type(extended_key(scan::f1));
    keys.type("c");
    pick_directory("DATA");
    keys.type(extended_key(scan::end)).type("\r");
    EXPECT_EQ(run().status, 0);

    // Refused keys beep and write nothing.
    EXPECT_EQ(keys.seen[3].bell_count(), 3u);
    EXPECT_EQ(keys.seen[3].to_string(), keys.seen[0].to_string());

    const Screen& q = keys.seen[4];  // waiting for any key
    EXPECT_EQ(text_at(q, 10, 52, 1), "Q");
    EXPECT_EQ(text_at(q, 1, 70, 3), " 76");
    EXPECT_EQ(q.attr_at(1, 70), highlight_attr);
    EXPECT_EQ(text_at(q, 15, 32, 17), "DRIVE Q not found");
    EXPECT_EQ(q.attr_at(15, 32), highlight_attr);
    EXPECT_EQ(q.attr_at(15, 48), highlight_attr);
    EXPECT_EQ(text_at(q, 25, 26, 27), " Press Any Key to Continue ");
    EXPECT_EQ(q.bell_count(), 4u);

    const Screen& again = keys.seen[5];  // the prompt on a cleared screen
    EXPECT_EQ(text_at(again, 15, 32, 17), std::string(17, ' '));
    EXPECT_EQ(text_at(again, 10, 10, 26), "type letter of DISK DRIVE ");

    EXPECT_EQ(text_at(keys.seen[6], 15, 32, 17), "DRIVE \x1b not found");
}

TEST_F(RunProgram, DriveNotReadyThenRetriedOnceItIsBack) {
    drives.map('D', tmp / "USB");
    keys.type("d").type("x").type(extended_key(scan::down));
    keys.type("r", [&] { tmp.file("USB/SET1/S1.LYR", kA); });
    keys.type("\r").type("\r");  // SET1, S1.LYR
    keys.type(extended_key(scan::end)).type("\r");
    EXPECT_EQ(run().status, 0);
    EXPECT_EQ(printer.bytes, report_of(kA));

    const Screen& ready = keys.seen[1];
    EXPECT_EQ(text_at(ready, 1, 70, 3), " 71");
    EXPECT_EQ(text_at(ready, 16, 21, 38), "    DRIVE D not ready or door open    ");
    EXPECT_EQ(ready.attr_at(16, 21), highlight_attr);
    EXPECT_EQ(text_at(ready, 17, 18, 45), "press R to retry or S to select another drive");
    EXPECT_EQ(ready.bell_count(), 1u);
    EXPECT_EQ(keys.seen[3].to_string(), ready.to_string());  // ignored keys

    const Screen& menu = keys.seen[4];  // after R: the directory menu
    EXPECT_EQ(text_at(menu, 3, 1, 4), "SET1");
}

TEST_F(RunProgram, DriveNotReadyThenAnotherDrive) {
    drives.map('D', tmp / "USB");
    keys.type("d").type("S").type("c");
    pick_directory("DATA");
    keys.type(extended_key(scan::end)).type("\r");
    EXPECT_EQ(run().status, 0);
    const Screen& prompt = keys.seen[2];
    EXPECT_EQ(text_at(prompt, 1, 70, 3), "   ");
    EXPECT_EQ(text_at(prompt, 16, 21, 38), std::string(38, ' '));
    EXPECT_EQ(text_at(prompt, 10, 10, 26), "type letter of DISK DRIVE ");
}

struct Failure {
    const char* what;
    std::string file;  // the sounding written into DATA as C.LYR
    bool remove_file;  // removed after the listing
    bool remove_dir;   // DATA removed after the listing
    int status;
    std::string row2;  // expected start of row 2, or of the diagnostic line
};

TEST_F(RunProgram, FailuresEndTheProgramShowingTheirNumber) {
    const Failure cases[] = {
        {"sounding removed after the listing", kA, true, false, 53, "ERROR NUMBER  53 "},
        {"data directory removed after the listing", kA, false, true, 52, "ERROR NUMBER  52 "},
        {"file shorter than its count", "T\r\nM\r\n3\r\n1,2\r\n", false, false, 62,
         "ERROR NUMBER  62 "},
        {"zero slope at a pick", "T\r\nM\r\n3\r\n2,15\r\n10,15\r\n50,100\r\n", false, false, 6,
         "ERROR NUMBER  6 "},
    };
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir root;
        root.file("DATA/C.LYR", c.file);
        Drives d(os);
        d.map('C', root.path());
        Screen sc;
        Operator op(sc);
        op.type("c").type("\r");
        op.type("\r", [&] {
            if (c.remove_file) fs::remove(root / "DATA/C.LYR");
            if (c.remove_dir) fs::remove_all(root / "DATA");
        });
        FileTable files(d);
        RecordingPrinter pr;
        ProgramHost host{sc, op, d, files, pr};
        ProgramEnd end = run_program(host);
        EXPECT_EQ(end.status, c.status);
        EXPECT_TRUE(end.keep_screen);
        EXPECT_EQ(files.lowest_free(), 1);  // every file closed
        const std::string number = " " + std::to_string(c.status);
        EXPECT_EQ(sc.row_text(1).substr(69, number.size()), number);
        EXPECT_EQ(sc.attr_at(1, 70), highlight_attr);
        EXPECT_EQ(sc.row_text(2).substr(0, c.row2.size() + 1), c.row2 + " ");
        EXPECT_EQ(sc.attr_at(2, 1), normal_attr);
        EXPECT_EQ(sc.row_text(3).substr(0, 5), "C.LYR");  // the menu stays standing
        EXPECT_EQ(pr.bytes, "");
    }
}

TEST_F(RunProgram, TwoLayersEndWithTheDiagnosticLine) {
    tmp.file("DATA/T.LYR", "T\r\nM\r\n2\r\n1,2\r\n3,4\r\n");
    keys.type("c");
    pick_directory("DATA");
    keys.type(extended_key(scan::right)).type(extended_key(scan::right)).type("\r");  // T.LYR
    ProgramEnd end = run();
    EXPECT_EQ(end.status, 5);
    EXPECT_TRUE(end.keep_screen);
    EXPECT_NE(screen.to_string().find(
                  "Illegal function call in module ATOSUB   at address build_profile > log10_of"),
              std::string::npos)
        << screen.to_string();
    EXPECT_EQ(text_at(screen, 1, 70, 3), "   ");  // the trap did not run
}

TEST_F(RunProgram, PrinterThatCannotBeOpened) {
    printer.fail_open = 68;
    keys.type("c");
    pick_directory("DATA");
    keys.type("\r");
    EXPECT_EQ(run().status, 68);
    EXPECT_EQ(screen.row_text(2).substr(0, 17), "ERROR NUMBER  68 ");
}

// A report cut short by the printer ends there too: the printer is let go
// before the error ends the run.
TEST_F(RunProgram, PrinterFailingInAReportEndsTheReport) {
    printer.fail_write = 24;
    printer.fail_write_at = 10;
    keys.type("c");
    pick_directory("DATA");
    keys.type("\r");
    EXPECT_EQ(run().status, 24);
    EXPECT_EQ(printer.bytes, report_of(kA).substr(0, 10));
    EXPECT_EQ(printer.report_ends, std::vector<std::size_t>{10});
    EXPECT_EQ(printer.closes, 1);
}

// A run cut short (here the keys run out, as when the terminal closes) ends
// with what cut it, also when the printer then fails to close (a spooler that
// refuses the job): the caller learns why the run ended, and asks the printer
// for its failure.
TEST_F(RunProgram, RunCutShortEndsWithItsCauseWhenThePrinterFailsToClose) {
    printer.fail_close = 68;
    keys.type("c");
    pick_directory("DATA");
    keys.type("\r");  // A.LYR, printed; then no more keys
    FileTable files(drives);
    ProgramHost host{screen, keys, drives, files, printer};
    EXPECT_THROW(run_program(host), KeyScriptExhausted);
    EXPECT_EQ(printer.bytes, report_of(kA));
    EXPECT_EQ(printer.closes, 1);
    EXPECT_EQ(files.lowest_free(), 1);
}

TEST_F(RunProgram, MediumGoneDuringAReadRetriedAtTheSamePlace) {
    os.flaky_name = "A.LYR";
    os.fail_after = kA.find("3\r\n");  // the count's group fails
    keys.type("c");
    pick_directory("DATA");
    keys.type("\r");
    keys.type("r", [&] { os.medium_gone = false; });
    keys.type(extended_key(scan::end)).type("\r");
    EXPECT_EQ(run().status, 0);
    EXPECT_EQ(text_at(keys.seen[keys.seen.size() - 3], 16, 21, 38),
              "    DRIVE C not ready or door open    ");
    EXPECT_EQ(printer.bytes, report_of(kA));
}

TEST_F(RunProgram, SoundingAbandonedWithSStaysOpen) {
    os.flaky_name = "A.LYR";
    os.fail_after = 5;
    std::unique_ptr<FileTable> files;
    keys.type("c");
    pick_directory("DATA");
    keys.type("\r");
    keys.type("s", [&] {
        os.medium_gone = false;
        os.flaky_name.clear();
    });
    keys.type("c");
    pick_directory("DATA");
    keys.type(extended_key(scan::down)).type("\r");  // B.LYR
    keys.type(extended_key(scan::end)).type("\r", [&] {
        EXPECT_TRUE(files->is_open(1));
        EXPECT_EQ(files->lowest_free(), 2);
    });
    files = std::make_unique<FileTable>(drives);
    ProgramHost host{screen, keys, drives, *files, printer};
    EXPECT_EQ(run_program(host).status, 0);
    EXPECT_EQ(printer.bytes, report_of(kB));
    EXPECT_EQ(files->lowest_free(), 1);
}

}  // namespace
}  // namespace vc

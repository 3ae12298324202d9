// The whole interactive program (the drive selection, the menus, the error
// trap, the reports) driven by arbitrary bytes: a stream of keys with host
// faults between them, typed on the scripted keyboard into a host that puts
// the faults in front of small drives made once per process.
//
// Each byte is one item of the stream:
//   0x00 .. 0x3F  a key of the table below (the keys the screens answer to);
//   0x40 .. 0x7F  the ordinary key of that character (the letters among them);
//   0x80 .. 0x9F  an extended key, its scan code the next byte;
//   0xA0 .. 0xBF  the ordinary key of the next byte (1 .. 255);
//   0xC0 .. 0xFF  a host fault (the low bits), its parameter the next byte,
//                 made just before the key that follows it is read.
// The run ends with DONE, with an error, or when the keys run out.
//
// Findings besides a crash, undefined behaviour or a leak: an exception other
// than the keys running out; a screen its routines cannot make (a cursor or a
// colour out of range, a cell in a colour the program never writes), looked
// at every time a key is read or the screen is shown; a file or the printer
// left open; printed bytes that are not, report after report, byte for byte
// what the batch report gives for the files the program opened (only a
// printer that failed may cut the last one short).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/interactive/run_loop.hpp"
#include "core/error.hpp"
#include "core/layer_model.hpp"
#include "core/memory_files.hpp"
#include "core/sounding.hpp"
#include "host/drives.hpp"
#include "host/file_table.hpp"
#include "host/host_os.hpp"
#include "screen/scripted_keyboard.hpp"

using namespace vc::core;
using namespace vc::screen;
using namespace vc::host;
using namespace vc::app;

namespace {

namespace fs = std::filesystem;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_program: %s\n", what);
        std::abort();
    }
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put_file(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Whether text holds part at position at. A loop of its own: the fuzzer's
// hooks on memcmp would take every differing comparison of the checks for a
// hint, at a cost that grows with the bytes compared.
bool holds_at(std::string_view text, std::size_t at, std::string_view part) {
    if (at > text.size() || text.size() - at < part.size()) return false;
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (text[at + i] != part[i]) return false;
    }
    return true;
}

// The drives, made once: C the bundled examples; D sound and broken models
// side by side, a directory that matches *.LYR, names that need cleaning; E
// only files in its root; M a directory that is not there.
struct World {
    fs::path root;
    std::map<char, fs::path> drives;
    // Every model file by host path: its batch report, or empty for a file
    // whose reading fails.
    std::map<std::string, std::string> reports;
    std::map<std::string, std::string> files;  // the bytes of each
    vc::core::ContourLevels levels;

    World() {
        char name[] = "/tmp/fuzz_program.XXXXXX";
        check(::mkdtemp(name) != nullptr, "no temporary directory");
        root = name;
        const fs::path source = VC_SOURCE_DIR;
        drives['C'] = root / "C";
        fs::copy(source / "examples" / "drive_c", drives['C'], fs::copy_options::recursive);
        drives['D'] = root / "D";
        const fs::path seeds = source / "fuzz" / "corpus" / "report";
        const std::pair<const char*, const char*> broken[] = {
            {"SURVEY/EMPTY.LYR", "hostile-empty.lyr"},
            {"SURVEY/NUL.LYR", "hostile-nul-bytes.lyr"},
            {"SURVEY/QUOTE.LYR", "hostile-unterminated-quote.lyr"},
            {"SURVEY/COUNT.LYR", "hostile-count-32767.lyr"},
            {"SURVEY/TITLE.LYR", "hostile-long-title.lyr"},
            {"SURVEY/CRONLY.LYR", "hostile-cr-only.lyr"},
            {"SURVEY/high.lyr", "hostile-high-bytes.lyr"},
            {"SURVEY/MINUS.LYR", "hostile-count-minus-32768.lyr"},
            {"Valley_2/TWO.LYR", "hostile-second-file-after-ctrl-z.lyr"},
            {"Valley_2/WIDE.LYR", "hostile-wide-numbers.lyr"},
        };
        for (const auto& [to, from] : broken) put_file(drives['D'] / to, slurp(seeds / from));
        const std::string good = slurp(source / "examples" / "drive_c" / "RIVER" / "R1.LYR");
        put_file(drives['D'] / "SURVEY" / "GOOD.LYR", good);
        put_file(drives['D'] / "SURVEY" / "CUT.LYR", good.substr(0, good.size() / 2));
        fs::create_directories(drives['D'] / "SURVEY" / "DIR.LYR");
        fs::create_directories(drives['D'] / "EMPTY");
        drives['E'] = root / "E";
        put_file(drives['E'] / "ROOT.LYR", good);
        drives['M'] = root / "M";

        vc::core::load_contour_levels(levels);
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            if (!e.is_regular_file()) continue;
            const std::string bytes = slurp(e.path());
            vc::core::MemoryFiles one;
            one.open(1, bytes);
            vc::core::Sounding s;
            std::string report;
            try {
                vc::core::process_sounding(one, 1, levels, s);
                report = vc::core::report_bytes(s);
            } catch (const vc::core::RunTimeError&) {
            }
            reports[e.path().string()] = report;
            files[e.path().string()] = bytes;
        }
    }
    ~World() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

const World& world() {
    static const World w;
    return w;
}

// The faults a byte of the stream can make.
enum Fault {
    drive_gone,        // every use of the drive fails as a medium that is absent
    drive_back,        // the drive works again
    open_fails,        // the next open of a file fails
    read_fails,        // the next read fails after some bytes
    short_reads,       // reads deliver a few bytes at a time, or whole again
    listing_fails,     // the next directory listing stops after some entries
    enter_fails,       // the next check of a directory fails
    listing_reversed,  // listings in the other order from now on
    printer_refuses,   // the next open of the printer fails
    out_of_paper,      // the printer runs out of paper after some bytes
    printer_stalls,    // a byte is not taken in time after some bytes
    printer_broken,    // a device fault after some bytes
    printer_close,     // the next close of the printer fails (a refused job)
    window_small,      // the window shrinks below 80 x 25: typed keys are lost
    window_back,       // the window is large enough again
    fault_count
};

constexpr int open_errors[] = {ENOENT, EACCES, EBUSY, ENOMEDIUM, EIO, EMFILE, ENOTDIR, ELOOP};
constexpr int dir_errors[] = {ENOMEDIUM, EIO, EACCES, ENOENT, ENOTDIR, ENXIO};
constexpr int device_errors[] = {vc::core::err::device_fault, vc::core::err::device_io_error,
                                 vc::core::err::permission_denied,
                                 vc::core::err::device_unavailable};

// The host under the drives, with the faults the stream makes.
class FaultyOs : public vc::host::HostOs {
  public:
    // Every file opened, in order, with the positions at which its reads
    // found the medium gone.
    struct Opening {
        std::string path;
        std::vector<std::size_t> medium_gone_at;
    };
    std::vector<Opening> opened;
    int open_fds = 0;

    void fault(Fault f, std::uint8_t p) {
        switch (f) {
            case drive_gone:
            case drive_back: {
                const auto& d = world().drives;
                auto it = std::next(d.begin(), p % d.size());
                gone_[it->first] = f == drive_gone;
                break;
            }
            case open_fails:
                open_error_ = open_errors[p % std::size(open_errors)];
                break;
            case read_fails:
                read_error_ = p % 2 ? EIO : ENOMEDIUM;
                read_left_ = p / 2;
                break;
            case short_reads:
                short_ = p % 8;
                break;
            case listing_fails:
                list_error_ = dir_errors[p % std::size(dir_errors)];
                list_left_ = p / 16;
                break;
            case enter_fails:
                enter_error_ = dir_errors[p % std::size(dir_errors)];
                break;
            case listing_reversed:
                reversed_ = !reversed_;
                break;
            default:
                break;
        }
    }

    int list_directory(const std::string& path, std::vector<vc::host::HostEntry>& out) override {
        if (is_gone(path)) return ENOMEDIUM;
        // The drives never change: each directory is listed once a process.
        static std::map<std::string, std::pair<int, std::vector<vc::host::HostEntry>>> listings;
        auto [it, fresh] = listings.try_emplace(path);
        if (fresh) it->second.first = HostOs::list_directory(path, it->second.second);
        int e = it->second.first;
        std::vector<vc::host::HostEntry> all = it->second.second;
        // In name order, so that an input means the same in every process.
        std::sort(all.begin(), all.end(), [this](const auto& a, const auto& b) {
            return reversed_ ? b.name < a.name : a.name < b.name;
        });
        if (list_error_ != 0) {
            if (all.size() > list_left_) all.resize(list_left_);
            e = std::exchange(list_error_, 0);
        }
        out.insert(out.end(), all.begin(), all.end());
        return e;
    }
    int enter_directory(const std::string& path) override {
        if (is_gone(path)) return ENOMEDIUM;
        if (enter_error_ != 0) return std::exchange(enter_error_, 0);
        static std::map<std::string, int> entered;
        auto [it, fresh] = entered.try_emplace(path);
        if (fresh) it->second = HostOs::enter_directory(path);
        return it->second;
    }
    int open_read(const std::string& path, int& fd) override {
        if (is_gone(path)) return ENOMEDIUM;
        if (open_error_ != 0) return std::exchange(open_error_, 0);
        const int e = HostOs::open_read(path, fd);
        if (e == 0) {
            ++open_fds;
            fds_[fd] = {opened.size(), 0};
            opened.push_back({path, {}});
        }
        return e;
    }
    long read(int fd, void* buffer, std::size_t n) override {
        const auto it = fds_.find(fd);
        check(it != fds_.end(), "a read of a file that is not open");
        auto& [index, position] = it->second;
        Opening& o = opened[index];
        if (is_gone(o.path) || (read_error_ != 0 && read_left_ == 0)) {
            const int e = is_gone(o.path) ? ENOMEDIUM : std::exchange(read_error_, 0);
            if (e == ENOMEDIUM) o.medium_gone_at.push_back(position);
            return -e;
        }
        if (short_ != 0) n = std::min<std::size_t>(n, short_);
        if (read_error_ != 0) n = std::min(n, read_left_);
        const long got = HostOs::read(fd, buffer, n);
        if (got > 0) {
            position += static_cast<std::size_t>(got);
            if (read_error_ != 0) read_left_ -= static_cast<std::size_t>(got);
        }
        return got;
    }
    void close(int fd) override {
        check(fds_.erase(fd) == 1, "a close of a file that is not open");
        --open_fds;
        HostOs::close(fd);
    }

  private:
    bool is_gone(const std::string& path) const {
        for (const auto& [letter, dir] : world().drives) {
            const std::string d = dir.string();
            if (holds_at(path, 0, d) && (path.size() == d.size() || path[d.size()] == '/'))
                return gone_.count(letter) != 0 && gone_.at(letter);
        }
        return false;
    }

    std::map<char, bool> gone_;
    std::map<int, std::pair<std::size_t, std::size_t>> fds_;  // opening, position
    int open_error_ = 0;
    int read_error_ = 0;
    std::size_t read_left_ = 0;
    std::size_t short_ = 0;
    int list_error_ = 0;
    std::size_t list_left_ = 0;
    int enter_error_ = 0;
    bool reversed_ = false;
};

class FaultyPrinter : public vc::core::PrinterPort {
  public:
    std::string bytes;
    int opens = 0, closes = 0;
    bool failed = false;  // a fault of the stream was raised

    void fault(Fault f, std::uint8_t p) {
        switch (f) {
            case printer_refuses:
                refuse_ = true;
                break;
            case out_of_paper:
            case printer_stalls:
            case printer_broken:
                write_error_ = f == out_of_paper     ? vc::core::err::out_of_paper
                               : f == printer_stalls ? vc::core::err::device_timeout
                                                     : device_errors[p % std::size(device_errors)];
                write_left_ = static_cast<std::size_t>(p) * 8;
                break;
            case printer_close:
                close_error_ = true;
                break;
            default:
                break;
        }
    }

    void open() override {
        check(opens == closes, "the printer opened twice");
        if (std::exchange(refuse_, false)) fail(vc::core::err::device_unavailable);
        ++opens;
    }
    void write(std::uint8_t b) override {
        check(opens == closes + 1, "a byte to a printer that is not open");
        if (write_error_ != 0) {
            if (write_left_ == 0) fail(std::exchange(write_error_, 0));
            --write_left_;
        }
        bytes += static_cast<char>(b);
    }
    void close() override {
        check(opens == closes + 1, "a close of a printer that is not open");
        ++closes;
        if (std::exchange(close_error_, false)) fail(vc::core::err::device_unavailable);
    }

  private:
    [[noreturn]] void fail(int number) {
        failed = true;
        vc::core::raise(number);
    }

    bool refuse_ = false;
    int write_error_ = 0;
    std::size_t write_left_ = 0;
    bool close_error_ = false;
};

unsigned long long g_cells_looked_at;  // the generation of the screen last looked at

// The screen as only its routines leave it: the cursor on the grid (or just
// past the end of its row), the colours the program sets, every cell in one of
// them, and row 25, which never scrolls, blank or the press-any-key bar. The
// cells are looked at again only after they changed.
void check_screen(const vc::screen::Screen& s) {
    check(s.cursor_row() >= 1 && s.cursor_row() <= vc::screen::Screen::rows,
          "the cursor off the rows");
    check(s.cursor_col() >= 1 && s.cursor_col() <= vc::screen::Screen::cols + 1,
          "the cursor off the columns");
    const auto known = [](std::uint8_t a) {
        return a == vc::screen::normal_attr || a == vc::screen::highlight_attr;
    };
    check(known(s.current_attr()), "colours the program never sets");
    if (g_cells_looked_at == s.generation()) return;
    g_cells_looked_at = s.generation();
    for (int r = 1; r <= vc::screen::Screen::rows; ++r) {
        for (int c = 1; c <= vc::screen::Screen::cols; ++c) {
            check(known(s.attr_at(r, c)), "a cell in colours the program never writes");
        }
    }
    static const std::string blank(vc::screen::Screen::cols, ' ');
    static const std::string bar =
        std::string(25, ' ') + " Press Any Key to Continue " + std::string(28, ' ');
    const std::string last = s.row_text(vc::screen::Screen::rows);
    const bool shows_bar = holds_at(last, 0, bar);
    check(shows_bar || holds_at(last, 0, blank), "row 25 neither blank nor the press-any-key bar");
    for (int c = 1; c <= vc::screen::Screen::cols; ++c) {
        const bool lit = shows_bar && c >= 26 && c <= 52;
        check(s.attr_at(vc::screen::Screen::rows, c) ==
                  (lit ? vc::screen::highlight_attr : vc::screen::normal_attr),
              "row 25 in other colours than its bar's");
    }
}

class Watcher : public vc::screen::Display {
  public:
    void show(const vc::screen::Screen& s) override {
        check_screen(s);
        check(s.generation() >= generation_, "the screen's generation went back");
        generation_ = s.generation();
    }

  private:
    unsigned long long generation_ = 0;
};

struct Item {
    std::optional<std::string> key;  // none: a fault
    Fault fault = fault_count;
    std::uint8_t parameter = 0;
};

const std::string& table_key(std::uint8_t i) {
    static const std::vector<std::string> table = [] {
        using vc::screen::extended_key;
        namespace scan = vc::screen::scan;
        std::vector<std::string> t;
        for (int n = 0; n < 10; ++n) t.push_back("\r");
        for (int n = 0; n < 8; ++n) t.push_back(extended_key(scan::down));
        for (int n = 0; n < 4; ++n) t.push_back(extended_key(scan::up));
        for (int n = 0; n < 3; ++n) t.push_back(extended_key(scan::left));
        for (int n = 0; n < 3; ++n) t.push_back(extended_key(scan::right));
        for (std::uint8_t sc : {scan::home, scan::end, scan::end, scan::page_up, scan::page_down,
                                scan::insert, scan::del, scan::f1, static_cast<std::uint8_t>(68)})
            t.push_back(extended_key(sc));
        for (const char* k : {"\x1b", "\x1b", "\b", "\t", " ", "0", "9"}) t.push_back(k);
        for (const char* k : {"c", "C", "d", "D", "e", "m", "r", "R", "s", "S", "a", "z", "x"})
            t.push_back(k);
        while (t.size() < 64) t.push_back("c");
        return t;
    }();
    return table[i & 63];
}

std::vector<Item> items_of(const std::uint8_t* data, std::size_t size) {
    std::vector<Item> items;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        const std::uint8_t next = i + 1 < size ? data[i + 1] : 0;
        if (b < 0x40) {
            items.push_back({table_key(b)});
        } else if (b < 0x80) {
            items.push_back({std::string(1, static_cast<char>(b))});
        } else if (b < 0xA0) {
            items.push_back({vc::screen::extended_key(next)});
            ++i;
        } else if (b < 0xC0) {
            items.push_back({std::string(1, static_cast<char>(next == 0 ? 1 : next))});
            ++i;
        } else {
            items.push_back({std::nullopt, static_cast<Fault>((b & 0x3F) % fault_count), next});
            ++i;
        }
    }
    return items;
}

// The scripted keyboard, the faults before each key made as it is read.
class FaultingKeyboard : public vc::screen::ScriptedKeyboard {
  public:
    FaultingKeyboard(const std::vector<Item>& items, FaultyOs& os, FaultyPrinter& printer,
                     const vc::screen::Screen& screen)
        : os_(os), printer_(printer), screen_(screen) {
        std::vector<Item> pending;
        bool small = false;
        for (const Item& it : items) {
            if (!it.key) {
                if (it.fault == window_small || it.fault == window_back) {
                    small = it.fault == window_small;
                } else {
                    pending.push_back(it);
                }
                continue;
            }
            // Keys typed into a window too small to show the screen are
            // dropped by the terminal: the program never sees them.
            if (small) continue;
            faults_.push_back(std::move(pending));
            pending.clear();
            type(*it.key);
        }
    }

    std::string read_key() override {
        check_screen(screen_);
        const std::size_t at = reads();
        if (at < faults_.size()) {
            for (const Item& f : faults_[at]) {
                os_.fault(f.fault, f.parameter);
                printer_.fault(f.fault, f.parameter);
            }
        }
        return ScriptedKeyboard::read_key();
    }

  private:
    FaultyOs& os_;
    FaultyPrinter& printer_;
    const vc::screen::Screen& screen_;
    std::vector<std::vector<Item>> faults_;  // before each key
};

// A file read as the program reads it when the medium went away at the given
// positions and the operator retried each time: the read group resumes where
// the read failed. Its report, or empty when the file fails.
class GoneAt : public vc::core::ByteSource {
  public:
    GoneAt(const std::string& bytes, const std::vector<std::size_t>& gone_at)
        : bytes_(bytes), gone_at_(gone_at) {}
    std::span<const std::uint8_t> window() override {
        if (next_ < gone_at_.size() && gone_at_[next_] == position_) {
            ++next_;
            vc::core::raise(vc::core::err::disk_not_ready);
        }
        std::size_t end = bytes_.size();
        if (next_ < gone_at_.size()) end = std::min(end, gone_at_[next_]);
        return {reinterpret_cast<const std::uint8_t*>(bytes_.data()) + position_, end - position_};
    }
    void skip(std::size_t n) override { position_ += n; }

  private:
    const std::string& bytes_;
    const std::vector<std::size_t>& gone_at_;
    std::size_t position_ = 0, next_ = 0;
};

struct OneFile : vc::core::OpenFiles {
    std::optional<GoneAt> source;
    vc::core::ByteSource* file(std::int16_t number) override {
        return number == 1 && source ? &*source : nullptr;
    }
    void close(std::int16_t) override { source.reset(); }
};

std::string report_with_retries(const FaultyOs::Opening& o) {
    const auto it = world().reports.find(o.path);
    check(it != world().reports.end(), "a file opened outside the drives");
    if (o.medium_gone_at.empty()) return it->second;
    const std::string bytes = world().files.at(o.path);
    OneFile files;
    files.source.emplace(bytes, o.medium_gone_at);
    const vc::core::GroupRunner retry = [](const std::function<void()>& group) {
        for (;;) {
            try {
                group();
                return;
            } catch (const vc::core::RunTimeError& e) {
                if (e.number() != vc::core::err::disk_not_ready) throw;
            }
        }
    };
    try {
        vc::core::Sounding s;
        vc::core::read_layer_model(files, 1, s.model, retry);
        vc::core::build_profile(s.model, s.profile);
        vc::core::pick_contours(s.profile, world().levels, s.picks);
        return vc::core::report_bytes(s);
    } catch (const vc::core::RunTimeError&) {
        return "";
    }
}

// The paper: for the files opened, in order, either their whole batch report
// (read through the same failures) or nothing, and at the end at most a cut
// report where the printer failed.
void check_paper(const FaultyOs& os, const FaultyPrinter& printer) {
    const std::string& paper = printer.bytes;
    std::size_t at = 0;
    for (std::size_t next = 0; next < os.opened.size() && at < paper.size(); ++next) {
        const std::string r = report_with_retries(os.opened[next]);
        if (!r.empty() && holds_at(paper, at, r)) at += r.size();
    }
    if (at == paper.size()) return;
    // Only a failing printer cuts a report short, and that ends the run: the
    // cut one is of the file opened last.
    check(printer.failed && !os.opened.empty(), "printed bytes that are no file's batch report");
    const std::string tail = paper.substr(at);
    const std::string r = report_with_retries(os.opened.back());
    const bool cut = r.size() > tail.size() && holds_at(r, 0, tail);
    check(cut, "a printed report that is not the batch report of its file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const World& w = world();
    g_cells_looked_at = ~0ULL;
    FaultyOs os;
    vc::host::Drives drives(os);
    for (const auto& [letter, dir] : w.drives) drives.map(letter, dir.string());
    FaultyPrinter printer;
    vc::screen::Screen screen;
    Watcher watcher;
    screen.attach(&watcher);
    FaultingKeyboard keyboard(items_of(data, size), os, printer, screen);

    bool ended = false;
    vc::app::ProgramEnd end{};
    {
        vc::host::FileTable files(drives);
        vc::app::ProgramHost host{screen, keyboard, drives, files, printer};
        try {
            end = run_program(host);
            ended = true;
        } catch (const vc::screen::KeyScriptExhausted&) {
        }
        check(files.lowest_free() == 1, "a file left open");
    }
    check(os.open_fds == 0, "a host file left open");
    check(printer.opens == printer.closes, "the printer left open");
    check_screen(screen);
    check(vc::core::current_module() == vc::core::Module::Main &&
              vc::core::current_operation() == "main",
          "a module scope outlived its operation");
    if (ended) {
        check(end.status == 0 || vc::core::error_text(end.status) != "Unprintable error",
              "an end with an error outside the table");
        check(end.keep_screen == (end.status != 0),
              "the last screen kept after DONE or lost after an error");
        check(end.printer_error == 0 || printer.failed, "a printer error without a printer fault");
        if (end.status == 0) {
            for (int r = 1; r <= vc::screen::Screen::rows; ++r) {
                check(holds_at(screen.row_text(r), 0, std::string(vc::screen::Screen::cols, ' ')),
                      "a screen not cleared after DONE");
            }
        }
    }
    check_paper(os, printer);
    // FUZZ_PROGRAM_TRACE=1: how each input ended, to see what a seed reaches.
    static const bool trace = std::getenv("FUZZ_PROGRAM_TRACE") != nullptr;
    if (trace) {
        std::fprintf(stderr, "%s status %d, %zu files opened, %zu bytes printed%s\n",
                     ended ? "ended" : "keys ran out", end.status, os.opened.size(),
                     printer.bytes.size(), printer.failed ? ", the printer failed" : "");
    }
    return 0;
}

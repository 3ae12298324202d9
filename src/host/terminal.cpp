// The one file that talks to curses.
#define NCURSES_WIDECHAR 1

#include "host/terminal.hpp"

#include <curses.h>
#include <signal.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cp437.hpp"
#include "core/text.hpp"

namespace vc::host {

using namespace vc::core;
using namespace vc::screen;

namespace {

constexpr const char* notice = "Please make this window at least 80 columns by 25 rows.";

// What a signal handler needs to give the terminal back, prepared while it is
// safe to prepare: the saved terminal modes and the escape strings that leave
// curses' modes, sent with write(2) alone.
struct Restore {
    termios modes{};
    bool have_modes = false;
    std::array<char, 512> reset{};
    std::size_t reset_length = 0;
};
Restore g_restore;
volatile sig_atomic_t g_active = 0;

constexpr int handled_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
struct sigaction g_saved_actions[std::size(handled_signals)];

extern "C" void on_fatal_signal(int sig) {
    if (g_active) {
        ssize_t ignored = write(STDOUT_FILENO, g_restore.reset.data(), g_restore.reset_length);
        (void)ignored;
        if (g_restore.have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &g_restore.modes);
        g_active = 0;
    }
    // The handler was reset to the default on entry; the signal is delivered
    // again, with its usual effect, as soon as this handler returns.
    raise(sig);
}

// Exit without unwinding (exit() from anywhere) still gives the terminal back.
extern "C" void end_at_exit() {
    if (g_active) {
        endwin();
        g_active = 0;
    }
}

void append_capability(const char* name) {
    char* cap = tigetstr(const_cast<char*>(name));
    if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return;
    const std::size_t n = std::strlen(cap);
    if (g_restore.reset_length + n > g_restore.reset.size()) return;
    std::memcpy(g_restore.reset.data() + g_restore.reset_length, cap, n);
    g_restore.reset_length += n;
}

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < std::size(handled_signals); ++i) {
        sigaction(handled_signals[i], &action, &g_saved_actions[i]);
        // A signal the program was started to ignore (nohup) stays ignored.
        if (g_saved_actions[i].sa_handler == SIG_IGN) {
            sigaction(handled_signals[i], &g_saved_actions[i], nullptr);
        }
    }
}

void restore_signal_handlers() {
    for (std::size_t i = 0; i < std::size(handled_signals); ++i) {
        sigaction(handled_signals[i], &g_saved_actions[i], nullptr);
    }
}

bool has_string(const char* name) {
    const char* cap = tigetstr(const_cast<char*>(name));
    return cap != nullptr && cap != reinterpret_cast<char*>(-1) && *cap != '\0';
}

// The refusal of a TERM that the system has no description of, naming it.
TerminalUnavailable unknown_terminal_type() {
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        return TerminalUnavailable("the terminal type is unknown: TERM is not set");
    }
    return TerminalUnavailable("the terminal type " + quoted_name(term) + " is unknown");
}

// The screen is drawn by placing the cursor and clearing: a terminal that
// cannot (TERM=dumb, a hard-copy one) would show jumbled text and take keys
// blind. Asked of the terminal's description before anything is sent to it.
void check_terminal_type() {
    int status = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
        throw unknown_terminal_type();
    }
    const bool able = has_string("cup") && has_string("clear");
    del_curterm(cur_term);
    if (!able) {
        throw TerminalUnavailable(
            "a terminal that can place the cursor and clear the screen is needed");
    }
}

// Ctrl-S and Ctrl-Q reach the program as keys instead of stopping and
// starting the output. Made part of curses' program mode, so that it holds
// after a suspension; ending the session gives back the modes it started with.
void flow_control_off() {
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    def_prog_mode();
}

// The text in lines of at most width characters, broken at blanks where it
// can be and inside a word too long for a line.
std::vector<std::string> wrapped(std::string_view text, std::size_t width) {
    std::vector<std::string> out;
    if (width == 0) return out;
    std::string line;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t blank = std::min(text.find(' ', at), text.size());
        std::string_view word = text.substr(at, blank - at);
        at = blank + 1;
        for (; word.size() > width; word.remove_prefix(width)) {
            if (!line.empty()) out.push_back(std::exchange(line, {}));
            out.emplace_back(word.substr(0, width));
        }
        if (word.empty()) continue;
        if (line.empty()) {
            line = word;
        } else if (line.size() + 1 + word.size() <= width) {
            line += ' ';
            line += word;
        } else {
            out.push_back(std::exchange(line, std::string(word)));
        }
    }
    if (!line.empty()) out.push_back(line);
    return out;
}

// The PC's colour numbers 0 .. 7 as curses numbers them.
constexpr short pc_colours[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The PC key text of what curses read; empty for keys the PC has no code for.
std::string key_text(bool function_key, wint_t ch) {
    if (function_key) {
        if (ch >= static_cast<wint_t>(KEY_F(1)) && ch <= static_cast<wint_t>(KEY_F(10))) {
            return extended_key(static_cast<std::uint8_t>(scan::f1 + (ch - KEY_F(1))));
        }
        switch (ch) {
            case KEY_UP:
                return extended_key(scan::up);
            case KEY_DOWN:
                return extended_key(scan::down);
            case KEY_LEFT:
                return extended_key(scan::left);
            case KEY_RIGHT:
                return extended_key(scan::right);
            case KEY_HOME:
            case KEY_A1:
                return extended_key(scan::home);
            case KEY_END:
            case KEY_C1:
                return extended_key(scan::end);
            case KEY_PPAGE:
            case KEY_A3:
                return extended_key(scan::page_up);
            case KEY_NPAGE:
            case KEY_C3:
                return extended_key(scan::page_down);
            case KEY_IC:
                return extended_key(scan::insert);
            case KEY_DC:
                return extended_key(scan::del);
            case KEY_BACKSPACE:
                return "\b";
            case KEY_ENTER:
                return "\r";
            default:
                return "";
        }
    }
    if (ch == 0) return extended_key(3);  // Ctrl-@, as the PC keyboard gives it
    if (ch == 127) return "\b";           // the Backspace key of most terminals
    if (ch < 128) return std::string(1, static_cast<char>(ch));
    const std::optional<std::uint8_t> byte = cp437_byte(static_cast<char32_t>(ch));
    return byte ? std::string(1, static_cast<char>(*byte)) : "";
}

}  // namespace

struct Terminal::State {
    SCREEN* curses = nullptr;
    bool active = false;
    bool too_small = false;
    bool drawn_valid = false;  // drawn holds what the terminal shows
    std::array<Cell, Screen::rows * Screen::cols> drawn{};
    unsigned long long drawn_generation = 0;
    unsigned long bells_rung = 0;
    std::array<short, 128> pairs{};  // attribute without blink -> colour pair, 0 for none yet
    short next_pair = 1;
};

Terminal::Terminal(Screen& screen) : screen_(screen), state_(std::make_unique<State>()) {
    if (g_active) throw TerminalUnavailable("a terminal session is already running");
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        throw TerminalUnavailable("standard input and output must be a terminal");
    }
    // The character set only: numbers are written and read the same in every
    // locale.
    std::setlocale(LC_CTYPE, "");
    check_terminal_type();
    g_restore.have_modes = tcgetattr(STDIN_FILENO, &g_restore.modes) == 0;
    // Ours before curses starts, so that curses leaves these signals to us.
    install_signal_handlers();
    state_->curses = newterm(nullptr, stdout, stdin);
    if (state_->curses == nullptr) {
        restore_signal_handlers();
        throw unknown_terminal_type();
    }
    set_term(state_->curses);
    g_restore.reset_length = 0;
    append_capability("sgr0");
    append_capability("cnorm");
    append_capability("rmkx");
    append_capability("rmcup");
    state_->active = true;
    g_active = 1;
    static const bool registered = std::atexit(end_at_exit) == 0;
    (void)registered;

    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    set_escdelay(25);
    curs_set(0);
    leaveok(stdscr, TRUE);
    if (has_colors()) start_color();
    flow_control_off();
    screen_.attach(this);
    refresh();
}

Terminal::~Terminal() {
    try {
        end_session(false);
    } catch (...) {
    }
}

void Terminal::draw_notice() {
    erase();
    const std::vector<std::string> rows = wrapped(notice, static_cast<std::size_t>(COLS));
    for (std::size_t r = 0; r < rows.size() && r < static_cast<std::size_t>(LINES); ++r) {
        mvaddnstr(static_cast<int>(r), 0, rows[r].c_str(), COLS);
    }
    wnoutrefresh(stdscr);
}

void Terminal::refresh() {
    State& s = *state_;
    if (!s.active) return;
    while (s.bells_rung < screen_.bell_count()) {
        beep();
        ++s.bells_rung;
    }
    if (LINES < Screen::rows || COLS < Screen::cols) {
        if (!s.too_small) {
            s.too_small = true;
            s.drawn_valid = false;
            draw_notice();
            doupdate();
        }
        return;
    }
    if (s.too_small) {
        s.too_small = false;
        erase();
    }
    if (s.drawn_valid && s.drawn_generation == screen_.generation()) return;

    for (int r = 1; r <= Screen::rows; ++r) {
        for (int c = 1; c <= Screen::cols; ++c) {
            const Cell& cell = screen_.cell(r, c);
            Cell& shown = s.drawn[(r - 1) * Screen::cols + (c - 1)];
            if (s.drawn_valid && shown == cell) continue;
            shown = cell;

            attr_t attrs = A_NORMAL;
            short pair = 0;
            const int fg = cell.attr & 15, bg = (cell.attr >> 4) & 7;
            if (cell.attr & 0x80) attrs |= A_BLINK;
            if (has_colors()) {
                short& p = s.pairs[cell.attr & 0x7f];
                if (p == 0 && s.next_pair < COLOR_PAIRS) {
                    short fore = pc_colours[fg & 7];
                    if ((fg & 8) && COLORS >= 16) fore = static_cast<short>(fore + 8);
                    init_pair(s.next_pair, fore, pc_colours[bg]);
                    p = s.next_pair++;
                }
                pair = p;
                if ((fg & 8) && COLORS < 16) attrs |= A_BOLD;
            } else if (bg == 7) {
                attrs |= A_REVERSE;
            }
            wchar_t glyph[2] = {static_cast<wchar_t>(cp437_glyph(cell.ch)), L'\0'};
            if (wcwidth(glyph[0]) != 1) glyph[0] = L'?';  // a locale that cannot show it
            cchar_t cc;
            setcchar(&cc, glyph, attrs, pair, nullptr);
            mvwadd_wch(stdscr, r - 1, c - 1, &cc);
        }
    }
    s.drawn_valid = true;
    s.drawn_generation = screen_.generation();
    wnoutrefresh(stdscr);
    doupdate();
}

std::string Terminal::read_key() {
    return take_key(false);
}
std::string Terminal::next_key() {
    return take_key(true);
}

std::string Terminal::take_key(bool wait) {
    State& s = *state_;
    if (!s.active) throw TerminalClosed();
    refresh();
    wtimeout(stdscr, wait ? -1 : 0);
    for (;;) {
        wint_t ch = 0;
        errno = 0;
        const int rc = wget_wch(stdscr, &ch);
        if (rc == ERR) {
            if (!wait) return "";
            if (errno == EINTR) continue;
            throw TerminalClosed();
        }
        if (rc == KEY_CODE_YES && ch == KEY_RESIZE) {
            // Whatever the terminal kept is stale: send every cell again.
            s.drawn_valid = false;
            s.too_small = false;
            clearok(curscr, TRUE);
            refresh();
            continue;
        }
        if (s.too_small) continue;
        std::string key = key_text(rc == KEY_CODE_YES, ch);
        if (!key.empty()) return key;
    }
}

void Terminal::end_session(bool keep_screen) {
    State& s = *state_;
    if (!s.active) return;
    s.active = false;
    screen_.attach(nullptr);
    endwin();
    g_active = 0;
    delscreen(s.curses);
    s.curses = nullptr;
    restore_signal_handlers();
    if (keep_screen) {
        std::string text;
        for (int r = 1; r <= Screen::rows; ++r) {
            std::string line;
            for (int c = 1; c <= Screen::cols; ++c)
                append_utf8(line, cp437_glyph(screen_.char_at(r, c)));
            line.erase(line.find_last_not_of(' ') + 1);
            text += line + '\n';
        }
        // Blank rows at the bottom would only push the rows above out of sight.
        while (text.size() >= 2 && text.ends_with("\n\n")) text.pop_back();
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
}

}  // namespace vc::host

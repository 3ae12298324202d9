// The terminal: draws a Screen model with ncurses and reads the keyboard as
// PC key texts. One session at a time; it owns the terminal from construction
// until end_session or destruction, and gives it back on every way out,
// SIGINT, SIGQUIT, SIGTERM and SIGHUP included. While it runs, the terminal's
// flow control is off, so that Ctrl-S and Ctrl-Q are keys like any other.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "screen/keyboard.hpp"
#include "screen/screen.hpp"

namespace vc::host {

// There is no terminal to run on: standard input or output is not one, or its
// type is unknown, or it cannot place the cursor and clear the screen.
class TerminalUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The input has ended (end of file, the terminal closed) while a key was
// awaited: no key will ever come, and the caller ends the run.
class TerminalClosed : public std::runtime_error {
  public:
    TerminalClosed() : std::runtime_error("the terminal has closed") {}
};

class Terminal : public screen::Keyboard, public screen::Display {
  public:
    // Takes over the terminal of standard input and output and becomes the
    // screen's display until the session ends.
    explicit Terminal(screen::Screen& screen);
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Sends the cells that changed since the last call and rings the bells
    // sounded since. On a window smaller than 80 x 25 shows a notice instead.
    void refresh();
    // The screen's request to be shown now.
    void show(const screen::Screen&) override { refresh(); }

    // Key reads draw the screen first. Keys typed while the window is too
    // small are dropped: the program waits until it can be seen.
    std::string read_key() override;
    std::string next_key() override;

    // Gives the terminal back in its normal state. With keep_screen the
    // screen's 25 rows are then written to standard output as text, so the
    // last screen stays readable. Does nothing the second time.
    void end_session(bool keep_screen);

  private:
    struct State;
    std::string take_key(bool wait);
    void draw_notice();

    screen::Screen& screen_;
    std::unique_ptr<State> state_;
};

}  // namespace vc::host

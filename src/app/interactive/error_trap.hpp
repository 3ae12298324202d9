// The error trap: the one place that decides what follows a run-time error.
#pragma once

#include <functional>
#include <string>

#include "app/interactive/run_state.hpp"
#include "core/error.hpp"
#include "screen/keyboard.hpp"
#include "screen/screen.hpp"

namespace vc::app {

// Thrown when the operator chooses to select another drive: everything in
// progress is given up and the main loop goes on at its drive selection.
struct SelectAnotherDrive {};

// Thrown when the program ends through the trap or the diagnostic line; the
// status is the error number.
struct ProgramEnded {
    int status;
};

class ErrorTrap {
  public:
    enum class Outcome { Retry, Continue, SelectAnotherDrive, End };

    ErrorTrap(screen::Screen& screen, screen::Keyboard& keyboard, RunState& state)
        : screen_(screen), keyboard_(keyboard), state_(state) {}

    // Runs one step of the main module that the trap may repeat or pass over.
    // An error raised in the main module goes to on_error; one raised in
    // another module, or while the trap runs, ends with the diagnostic line.
    void covered(const std::function<void()>& step);

    // Shows the error and decides: retry and continue return, select another
    // drive throws SelectAnotherDrive, end throws ProgramEnded.
    Outcome on_error(int number);

    // The line of an error the trap does not take, at the cursor; then the end.
    [[noreturn]] void diagnostic(const core::RunTimeError& e);

    // The diagnostic line's text.
    static std::string diagnostic_text(const core::RunTimeError& e);

  private:
    screen::Screen& screen_;
    screen::Keyboard& keyboard_;
    RunState& state_;
    bool busy_ = false;
};

}  // namespace vc::app

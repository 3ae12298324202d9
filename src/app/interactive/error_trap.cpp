#include "app/interactive/error_trap.hpp"

#include "core/text.hpp"
#include "screen/routines.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::screen;

void ErrorTrap::covered(const std::function<void()>& step) {
    for (;;) {
        try {
            step();
            return;
        } catch (const RunTimeError& e) {
            if (e.module() != Module::Main || busy_) diagnostic(e);
            Outcome outcome;
            try {
                outcome = on_error(e.number());
            } catch (const RunTimeError& inner) {
                diagnostic(inner);
            }
            switch (outcome) {
                case Outcome::Retry:
                    continue;
                case Outcome::Continue:
                    return;
                case Outcome::SelectAnotherDrive:
                    throw SelectAnotherDrive{};
                case Outcome::End:
                    throw ProgramEnded{e.number()};
            }
        }
    }
}

ErrorTrap::Outcome ErrorTrap::on_error(int number) {
    struct Busy {
        bool& flag;
        explicit Busy(bool& f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busy(busy_);

    state_.drive_error_flag = -1;
    screen_.place_cursor(1, 70);
    std::string shown = " ";
    shown += std::to_string(number);
    show_highlighted(screen_, shown);

    if (number == err::disk_not_ready) {
        screen_.bell();
        show_centred(screen_, 16,
                     "    DRIVE " + state_.drive_letter + " not ready or door open    ");
        for (;;) {
            show_centred(screen_, 17, "press R to retry or S to select another drive");
            const char c = ascii_upper(keyboard_.wait_for_key());
            if (c == 'R') {
                clear_row(screen_, 16);
                clear_row(screen_, 17);
                return Outcome::Retry;
            }
            if (c == 'S') return Outcome::SelectAnotherDrive;
        }
    }
    if (number == err::path_not_found) {
        state_.drive_error_flag = err::path_not_found;
        return Outcome::Continue;
    }
    screen_.write("ERROR NUMBER ");
    shown += ' ';
    screen_.write(shown);
    screen_.line_end();
    return Outcome::End;
}

std::string ErrorTrap::diagnostic_text(const RunTimeError& e) {
    std::string module(module_name(e.module()));
    module.resize(std::max<std::size_t>(module.size(), 8), ' ');
    return std::string(error_text(e.number())) + " in module " + module + " at address " +
           e.operation();
}

void ErrorTrap::diagnostic(const RunTimeError& e) {
    // Writing the line can fail only by scrolling; nothing here raises.
    screen_.line_end();
    screen_.write(diagnostic_text(e));
    screen_.line_end();
    throw ProgramEnded{e.number()};
}

}  // namespace vc::app

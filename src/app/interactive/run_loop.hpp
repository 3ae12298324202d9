// The interactive program: the drive prompt, the menus, the reports, DONE.
#pragma once

#include <string>

#include "core/printer_channel.hpp"
#include "host/drives.hpp"
#include "host/file_table.hpp"
#include "screen/keyboard.hpp"
#include "screen/screen.hpp"

namespace vc::app {

// Everything the program reaches outside itself.
struct ProgramHost {
    screen::Screen& screen;
    screen::Keyboard& keyboard;
    const host::Drives& drives;
    host::FileTable& files;
    core::PrinterPort& printer;
};

struct ProgramEnd {
    int status;         // 0 after DONE, otherwise the error number
    bool keep_screen;   // the last screen stays readable after the end
    int printer_error;  // the error closing the printer raised, or 0
    // The sounding being read when an error ended the program: its DOS name
    // and the host file it stands for (empty where none is, or none was found).
    std::string file;
    std::string host_file;
    bool at_printer = false;  // the error ended the program while a report was printed
};

// Runs the program until DONE or an error ends it. Every open file and the
// printer are closed on the way out.
ProgramEnd run_program(ProgramHost& host);

}  // namespace vc::app

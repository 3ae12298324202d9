// The run-wide state of the interactive program.
#pragma once

#include <cstdint>
#include <string>

#include "core/name_list.hpp"

namespace vc::app {

struct RunState {
    std::string drive_letter;
    std::string data_directory;
    // The host name the data directory was listed from: the directory entered
    // for the sounding list (empty: found by data_directory itself).
    std::string data_directory_host_name;
    // -1 after every error the trap handles and after a drive was reported as
    // not found; 76 while a path-not-found error waits to be reported.
    std::int16_t drive_error_flag = 0;
    // -1 from the end of a drive selection until the sounding selection that
    // follows it: the sounding list is then built anew.
    std::int16_t first_time_flag = 0;
    core::NameList sounding_list;
    int sounding_count = 0;
    std::string chosen_entry;
    // The host name the chosen entry was listed from: the file opened (empty
    // for CHANGE DRIVE and DONE).
    std::string chosen_host_name;
    std::int16_t file_number = 0;
};

}  // namespace vc::app

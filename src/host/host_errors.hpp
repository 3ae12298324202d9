// Every errno the host reports becomes a run-time error number here, and
// nowhere else. Each table is a pure function of the errno (and, for a
// printer device, the status it reports).
#pragma once

#include <optional>

namespace vc::host {

// Entering the root of a drive (DOS 3Bh on "X:\"), and reaching that root on
// the way to a file: a root that is absent or whose medium is gone is 71, so
// that plugging the medium in and retrying works; access denied is 75; any
// other failure is path not found, 76.
int drive_root_error(int errno_value);

// Searching a directory on the way to a file (not the drive's root).
int path_directory_error(int errno_value);

// Opening the file itself for reading.
int file_open_error(int errno_value);

// Reading an open file.
int file_read_error(int errno_value);

// Opening any printer destination.
int printer_open_error(int errno_value);

// A write to a printer file that failed.
int printer_file_write_error(int errno_value);

// A write to a printer device that failed; status is what LPGETSTATUS gave,
// if the device answered it. ETIMEDOUT: the byte was not taken within the
// printer timeout.
int printer_device_write_error(int errno_value, std::optional<int> status);

// Handing a byte to lp, or waiting for it to end, that failed (ETIMEDOUT for
// the printer timeout).
int printer_spool_error(int errno_value);

}  // namespace vc::host

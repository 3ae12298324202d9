/*
 * Translates errno values into run-time errors, with one table for each kind of operation, because
 * the same errno needs a different answer depending on what was attempted. The functions keep no
 * state and give an error for whatever value they get, 0 included, so callers must test for
 * success first.
 */
#include "host/host_errors.hpp"

#include <linux/lp.h>

#include <cerrno>

#include "core/error.hpp"

namespace vc::host {

using namespace vc::core;

int drive_root_error(int e) {
    switch (e) {
        case ENOENT:
        case ENOTDIR:
        case ENOMEDIUM:
        case ENXIO:
        case ENOTCONN:
        // EIO counts as an absent medium at the root; below it, path_directory_error reports an
        // I/O error instead.
        case EIO:
            return err::disk_not_ready;
        case EACCES:
        case EPERM:
            return err::path_file_access_error;
        default:
            return err::path_not_found;
    }
}

int path_directory_error(int e) {
    switch (e) {
        case EACCES:
        case EPERM:
            return err::path_file_access_error;
        case ENOMEDIUM:
        case ENXIO:
        case ENOTCONN:
            return err::disk_not_ready;
        case EIO:
            return err::device_io_error;
        // ENOENT and ENOTDIR end here too.
        default:
            return err::path_not_found;
    }
}

int file_open_error(int e) {
    switch (e) {
        case ENOENT:
        case ELOOP:
        case ENAMETOOLONG:
            return err::file_not_found;
        case ENOTDIR:
            return err::path_not_found;
        case EACCES:
        case EPERM:
        case EISDIR:
            return err::path_file_access_error;
        case EBUSY:
        case ETXTBSY:
            return err::permission_denied;
        case ENOMEDIUM:
        case ENXIO:
        case ENOTCONN:
            return err::disk_not_ready;
        case EIO:
            return err::device_io_error;
        // Unlike in the directory tables, an unlisted errno here is an access error, not a missing
        // path.
        default:
            return err::path_file_access_error;
    }
}

int file_read_error(int e) {
    return e == ENOMEDIUM ? err::disk_not_ready : err::device_io_error;
}

int printer_open_error(int) {
    return err::device_unavailable;
}

int printer_file_write_error(int e) {
    switch (e) {
        case EACCES:
        case EPERM:
        case EROFS:
            return err::permission_denied;
        default:
            return err::device_io_error;
    }
}

int printer_device_write_error(int e, std::optional<int> status) {
    // These two are decided by the errno alone; the status is consulted only for other failures.
    if (e == ETIMEDOUT) return err::device_timeout;
    if (e == ENOSPC) return err::out_of_paper;
    if (status) {
        // The parallel port's status lines as the lp driver reads them: paper
        // out is active high, select active high, error active low.
        if (*status & LP_POUTPA) return err::out_of_paper;
        // The order of the tests ranks the causes: a status with both paper out and select low has
        // already returned out of paper. A clear bit means not selected here, and an error on the
        // next line.
        if (!(*status & LP_PSELECD)) return err::device_timeout;
        if (!(*status & LP_PERRORP)) return err::device_fault;
    }
    // Reached without a status, or when its lines show no cause.
    return err::device_io_error;
}

int printer_spool_error(int e) {
    return e == ETIMEDOUT ? err::device_timeout : err::device_io_error;
}

}  // namespace vc::host

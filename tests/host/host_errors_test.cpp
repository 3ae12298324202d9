#include "host/host_errors.hpp"

#include <gtest/gtest.h>
#include <linux/lp.h>

#include <cerrno>

namespace vc {

using namespace vc::host;
namespace {

struct Case {
    int errno_value;
    int number;
};

void expect_table(int (*table)(int), std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(table(c.errno_value), c.number) << "errno " << c.errno_value;
    }
}

TEST(HostErrors, DriveRoot) {
    expect_table(drive_root_error, {{ENOENT, 71},
                                    {ENOTDIR, 71},
                                    {ENOMEDIUM, 71},
                                    {ENXIO, 71},
                                    {ENOTCONN, 71},
                                    {EIO, 71},
                                    {EACCES, 75},
                                    {EPERM, 75},
                                    {ELOOP, 76},
                                    {ENAMETOOLONG, 76}});
}

TEST(HostErrors, DirectoryOnThePath) {
    expect_table(path_directory_error, {{ENOENT, 76},
                                        {ENOTDIR, 76},
                                        {ELOOP, 76},
                                        {EACCES, 75},
                                        {EPERM, 75},
                                        {ENOMEDIUM, 71},
                                        {ENOTCONN, 71},
                                        {EIO, 57}});
}

TEST(HostErrors, FileOpen) {
    expect_table(file_open_error, {{ENOENT, 53},
                                   {ELOOP, 53},
                                   {ENAMETOOLONG, 53},
                                   {ENOTDIR, 76},
                                   {EACCES, 75},
                                   {EPERM, 75},
                                   {EISDIR, 75},
                                   {EBUSY, 70},
                                   {ETXTBSY, 70},
                                   {ENOMEDIUM, 71},
                                   {ENXIO, 71},
                                   {EIO, 57}});
}

TEST(HostErrors, FileRead) {
    expect_table(file_read_error, {{ENOMEDIUM, 71}, {EIO, 57}, {EINVAL, 57}, {EISDIR, 57}});
}

TEST(HostErrors, PrinterOpenIsAlwaysDeviceUnavailable) {
    expect_table(printer_open_error,
                 {{ENOENT, 68}, {EACCES, 68}, {ENODEV, 68}, {ENXIO, 68}, {EBUSY, 68}});
}

TEST(HostErrors, PrinterFileWrite) {
    expect_table(printer_file_write_error,
                 {{ENOSPC, 57}, {EIO, 57}, {EACCES, 70}, {EPERM, 70}, {EROFS, 70}});
}

TEST(HostErrors, PrinterDeviceWrite) {
    const int ready = LP_PSELECD | LP_PERRORP;  // selected, no error, paper in
    struct {
        int errno_value;
        std::optional<int> status;
        int number;
    } cases[] = {
        {ENOSPC, std::nullopt, 27},
        {ENOSPC, ready, 27},
        {EIO, ready | LP_POUTPA, 27},
        {EIO, LP_PERRORP, 24},              // not selected: off line
        {EIO, LP_PSELECD, 25},              // error line active
        {EIO, LP_POUTPA | LP_PERRORP, 27},  // paper out wins over off line
        {EIO, ready, 57},
        {EIO, std::nullopt, 57},
        {EPIPE, std::nullopt, 57},
        {ETIMEDOUT, std::nullopt, 24},  // not taken within the printer timeout
        {ETIMEDOUT, ready | LP_POUTPA, 24},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printer_device_write_error(c.errno_value, c.status), c.number)
            << "errno " << c.errno_value << " status " << c.status.value_or(-1);
    }
}

TEST(HostErrors, PrinterSpooler) {
    expect_table(printer_spool_error, {{ETIMEDOUT, 24}, {EPIPE, 57}, {EIO, 57}, {EBADF, 57}});
}

}  // namespace
}  // namespace vc

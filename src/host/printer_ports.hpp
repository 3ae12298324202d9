// Where LPT1 goes on the host: a file (appended to), a device (written raw),
// or the system's lp spooler (one run, one job). Every byte is handed to the
// system at once, so a kill loses nothing already printed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/printer_channel.hpp"

namespace vc {

// A path: a regular file, appended to and created on open; anything else that
// exists (a character device, a FIFO) is a device, written raw. A missing path
// under /dev/ is a device that is not there (68), any other missing path a
// file to create.
class PathPrinterPort : public PrinterPort {
  public:
    explicit PathPrinterPort(std::string path) : path_(std::move(path)) {}
    ~PathPrinterPort() override;
    PathPrinterPort(const PathPrinterPort&) = delete;
    PathPrinterPort& operator=(const PathPrinterPort&) = delete;

    void open() override;
    void write(std::uint8_t byte) override;
    void close() override;

    bool is_device() const { return device_; }

  private:
    std::string path_;
    int fd_ = -1;
    bool device_ = false;
};

// The system's lp, found on PATH and started without a shell when the port
// opens, its standard input the job; closing ends the job and waits for lp.
// Bytes from 128 up go to lp as the UTF-8 of their code page 437 characters.
class SpoolPrinterPort : public PrinterPort {
  public:
    // Without a queue, lp's default destination.
    explicit SpoolPrinterPort(std::optional<std::string> queue) : queue_(std::move(queue)) {}
    ~SpoolPrinterPort() override;
    SpoolPrinterPort(const SpoolPrinterPort&) = delete;
    SpoolPrinterPort& operator=(const SpoolPrinterPort&) = delete;

    void open() override;
    void write(std::uint8_t byte) override;
    void close() override;

    // lp's argument vector: "lp", or "lp", "-d" and the queue name as one
    // argument, never looked into.
    std::vector<std::string> arguments() const;

  private:
    void end_job(bool report);

    std::optional<std::string> queue_;
    int fd_ = -1;
    pid_t pid_ = -1;
};

// The port for a --printer destination: "lp" or "lp:QUEUE" spools, anything
// else is a path.
std::unique_ptr<PrinterPort> make_printer_port(const std::string& destination);

}  // namespace vc

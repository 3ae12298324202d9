// Where LPT1 goes on the host: a file (appended to), a device (written raw),
// or the system's lp spooler (one run, one job). Every byte is handed to the
// system at once, so a kill loses nothing already printed; a byte the
// destination does not take within the printer timeout is error 24. A file or
// a device is held by one report at a time, as a spooler keeps its jobs apart,
// so that two runs printing to it at once never mix their reports.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/printer_channel.hpp"

namespace vc::host {

// Seconds a printed byte may wait for the destination when no timeout is given.
inline constexpr double default_printer_timeout = 30.0;

// What a failed destination has to tell after the run, beyond its number.
struct PrinterFailure {
    int number = 0;          // the error raised; 0 while nothing failed
    std::string message;     // the spooler's own words, or why the printer was not had, on one line
    std::string saved_file;  // where the bytes of the run were saved, if they were
    std::size_t saved_bytes = 0;
    std::string save_error;  // why they could not be saved
};

// A destination of the host: a port that keeps its failure for the message
// after the run.
class HostPrinterPort : public core::PrinterPort {
  public:
    const PrinterFailure& failure() const { return failure_; }

  protected:
    PrinterFailure failure_;
};

// A path: a regular file, appended to and created on open; anything else that
// exists (a character device, a FIFO) is a device, written raw. A missing path
// under /dev/ is a device that is not there (68), any other missing path a
// file to create.
//
// The first byte of a report takes an exclusive lock (flock) on the file or
// the device, the report's end lets it go; the run keeps the destination open
// in between. While another program holds it, the byte waits up to the
// timeout, then it is error 24. A destination that takes no lock (flock
// refused) is printed to without one.
class PathPrinterPort : public HostPrinterPort {
  public:
    explicit PathPrinterPort(std::string path, double timeout = default_printer_timeout);
    ~PathPrinterPort() override;
    PathPrinterPort(const PathPrinterPort&) = delete;
    PathPrinterPort& operator=(const PathPrinterPort&) = delete;

    void open() override;
    void write(std::uint8_t byte) override;
    void end_report() override;
    void close() override;

    bool is_device() const { return device_; }

  private:
    // Takes the lock for the report now beginning, waiting for another
    // holder up to the timeout.
    void hold();

    std::string path_;
    int timeout_ms_;
    int fd_ = -1;
    bool device_ = false;
    bool held_ = false;     // this report holds the lock
    bool lockable_ = true;  // false once the destination refused a lock
};

// The system's lp, found on PATH and started without a shell when the port
// opens, its standard input the job; closing ends the job and waits for lp.
// Bytes from 128 up go to lp as the UTF-8 of their code page 437 characters.
// When lp fails, its message is kept and the job's bytes are saved to a new,
// time-stamped file in save_directory, so that nothing printed is lost; where
// that cannot be, in the first of fallback_directories where it can.
class SpoolPrinterPort : public HostPrinterPort {
  public:
    // Without a queue, lp's default destination.
    explicit SpoolPrinterPort(
        std::optional<std::string> queue, double timeout = default_printer_timeout,
        std::string save_directory = ".",
        std::vector<std::string> fallback_directories = fallback_save_directories());
    ~SpoolPrinterPort() override;

    // $HOME, then $TMPDIR or /tmp: where a failed run is saved when the
    // current directory cannot take it.
    static std::vector<std::string> fallback_save_directories();
    SpoolPrinterPort(const SpoolPrinterPort&) = delete;
    SpoolPrinterPort& operator=(const SpoolPrinterPort&) = delete;

    void open() override;
    void write(std::uint8_t byte) override;
    void close() override;

    // lp's argument vector: "lp", or "lp", "-d" and the queue name as one
    // argument, never looked into.
    std::vector<std::string> arguments() const;

  private:
    // Ends lp's input and waits up to wait_ms for lp to end, stopping it
    // after that; 0 when it ended well, otherwise the error number.
    int end_lp(int wait_ms);
    // Keeps lp's words and the job's bytes for the user, then raises number.
    [[noreturn]] void give_up(int number);
    void save_job();
    // Saves the job in dir; false with failure_.save_error set when it cannot.
    bool save_job_in(const std::string& dir, const char* stamp);

    std::optional<std::string> queue_;
    int timeout_ms_;
    std::string save_directory_;
    std::vector<std::string> fallback_directories_;
    int fd_ = -1;
    int messages_fd_ = -1;  // lp's standard error
    pid_t pid_ = -1;
    std::string job_;  // every byte lp was given in this run
};

// The port for a --printer destination: "lp" or "lp:QUEUE" spools, anything
// else is a path.
std::unique_ptr<HostPrinterPort> make_printer_port(const std::string& destination,
                                                   double timeout = default_printer_timeout);

// Checks a --printer destination before the program starts: a file's
// directory exists and the file can be appended to (it is not created here);
// a device opens for writing; lp is on the PATH, and a named queue exists and
// accepts jobs where lpstat can tell. Returns an empty text for a good
// destination, otherwise the reason on one line.
std::string check_printer_destination(const std::string& destination,
                                      double timeout = default_printer_timeout);

}  // namespace vc::host

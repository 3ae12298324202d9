// Run-time errors: every failure of the program is a numbered error raised at
// the point of failure, carrying the module in which it was raised.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vc::core {

// The program's four modules. The error trap covers only Main; an error raised
// while an operation of another module runs ends the program with the
// diagnostic line.
enum class Module { Main, ATOSUB, CONTSUB, DRCT };

std::string_view module_name(Module m);

// The numbers the program can raise.
namespace err {
inline constexpr int illegal_function_call = 5;
inline constexpr int overflow = 6;
inline constexpr int division_by_zero = 11;
inline constexpr int out_of_string_space = 14;
inline constexpr int device_timeout = 24;
inline constexpr int device_fault = 25;
inline constexpr int out_of_paper = 27;
inline constexpr int bad_file_number = 52;
inline constexpr int file_not_found = 53;
inline constexpr int device_io_error = 57;
inline constexpr int input_past_end = 62;
inline constexpr int device_unavailable = 68;
inline constexpr int permission_denied = 70;
inline constexpr int disk_not_ready = 71;
inline constexpr int disk_media_error = 72;
inline constexpr int path_file_access_error = 75;
inline constexpr int path_not_found = 76;
}  // namespace err

// "Illegal function call" for 5, ..., "Unprintable error" for a number not in
// the table.
std::string_view error_text(int number);

class RunTimeError : public std::runtime_error {
  public:
    // module and operation default to where the innermost ModuleScope stands.
    explicit RunTimeError(int number);
    RunTimeError(int number, Module module, std::string operation);

    int number() const { return number_; }
    Module module() const { return module_; }
    // The operations that were running when the error was raised, outermost
    // first ("build_profile > log10_of"), or "main" outside every marked one.
    const std::string& operation() const { return operation_; }

  private:
    int number_;
    Module module_;
    std::string operation_;
};

[[noreturn]] void raise(int number);

// Marks the entry into an operation of a module. While a scope is alive, every
// RunTimeError constructed without an explicit module belongs to it; scopes
// nest, and leaving one (normally or by unwinding) restores the outer one.
class ModuleScope {
  public:
    ModuleScope(Module module, const char* operation);
    ~ModuleScope();
    ModuleScope(const ModuleScope&) = delete;
    ModuleScope& operator=(const ModuleScope&) = delete;

  private:
    Module module_;
    const char* operation_;
    const ModuleScope* outer_;
    friend Module current_module();
    friend std::string current_operation();
};

Module current_module();
std::string current_operation();

}  // namespace vc::core

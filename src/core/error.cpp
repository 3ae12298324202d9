#include "core/error.hpp"

namespace vc::core {

namespace {
thread_local const ModuleScope* g_innermost = nullptr;

std::string what_text(int number) {
    return std::string(error_text(number)) + " (error " + std::to_string(number) + ")";
}
}  // namespace

std::string_view module_name(Module m) {
    switch (m) {
        case Module::Main:
            return "main";
        case Module::ATOSUB:
            return "ATOSUB";
        case Module::CONTSUB:
            return "CONTSUB";
        case Module::DRCT:
            return "DRCT";
    }
    return "main";
}

std::string_view error_text(int number) {
    switch (number) {
        case 5:
            return "Illegal function call";
        case 6:
            return "Overflow";
        case 11:
            return "Division by zero";
        case 14:
            return "Out of string space";
        case 24:
            return "Device timeout";
        case 25:
            return "Device fault";
        case 27:
            return "Out of paper";
        case 52:
            return "Bad file name or number";
        case 53:
            return "File not found";
        case 57:
            return "Device I/O error";
        case 62:
            return "Input past end of file";
        case 68:
            return "Device unavailable";
        case 70:
            return "Permission denied";
        case 71:
            return "Disk not ready";
        case 72:
            return "Disk-media error";
        case 75:
            return "Path/File access error";
        case 76:
            return "Path not found";
        default:
            return "Unprintable error";
    }
}

RunTimeError::RunTimeError(int number)
    : RunTimeError(number, current_module(), current_operation()) {}

RunTimeError::RunTimeError(int number, Module module, std::string operation)
    : std::runtime_error(what_text(number)),
      number_(number),
      module_(module),
      operation_(std::move(operation)) {}

void raise(int number) {
    throw RunTimeError(number);
}

ModuleScope::ModuleScope(Module module, const char* operation)
    : module_(module), operation_(operation), outer_(g_innermost) {
    g_innermost = this;
}

ModuleScope::~ModuleScope() {
    g_innermost = outer_;
}

Module current_module() {
    return g_innermost ? g_innermost->module_ : Module::Main;
}

std::string current_operation() {
    if (!g_innermost) return "main";
    std::string chain = g_innermost->operation_;
    for (const ModuleScope* s = g_innermost->outer_; s; s = s->outer_) {
        chain.insert(0, std::string(s->operation_) + " > ");
    }
    return chain;
}

}  // namespace vc::core

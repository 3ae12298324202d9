// A usage error as the program prints it, from the command line or from a
// command that finds it late (against its files).
#pragma once

#include <cstdio>
#include <string>

namespace vc::app {

// The message, then a line pointing to the --help of usage ("vescontour section").
std::string usage_error_text(const std::string& usage, const std::string& error);

// A usage error that command ("section") found, written on err; returns 2,
// the exit status of a usage error.
int usage_error(std::FILE* err, const std::string& command, const std::string& error);

}  // namespace vc::app

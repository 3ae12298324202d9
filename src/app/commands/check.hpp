// `vescontour check`: how each layer-model file is read, and what its writer
// probably meant where the format lets something pass without an error.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vc::app {

// Writes one line "FILE:LINE: note" to out for every note of every file, the
// file's own failure included. Returns 0 when nothing was said, 1 otherwise.
int run_check(const std::vector<std::string>& paths, std::FILE* out, std::FILE* err);

}  // namespace vc::app

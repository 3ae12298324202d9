// The batch form of the main job: layer-model files in, their reports out.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vc {

// Writes each file's report to out; a file that fails writes nothing of its
// report and is named on err with its error. Returns the exit status: 0 when
// every file succeeded, 1 otherwise.
int run_report(const std::vector<std::string>& paths, std::FILE* out, std::FILE* err);

}  // namespace vc

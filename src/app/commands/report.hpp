// `vescontour report`: the batch form of the main job, the reports of layer-model
// files to standard output.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vc::app {

// Writes each file's report to out, byte for byte what the printer receives,
// as it is produced; a file that fails writes nothing of its report and is
// named on err with its error. Returns 0 when every file was read, 1 when one
// failed or out could not be written (named on err with its cause; the run
// ends there).
int run_report(const std::vector<std::string>& paths, std::FILE* out, std::FILE* err);

}  // namespace vc::app

// Files the commands write: each whole or not at all.
#pragma once

#include <string>
#include <vector>

namespace vc {

struct OutputFile {
    std::string path;
    std::string bytes;
};

// Writes every file under a temporary name in its own directory and renames
// them to their names only when all are written, so that a file is never
// left half written and a failure leaves the old files as they were. Returns
// nothing, or what went wrong with the file that failed ("PATH: No such file
// or directory"); the temporaries are removed then.
std::string write_files_whole(const std::vector<OutputFile>& files);

}  // namespace vc

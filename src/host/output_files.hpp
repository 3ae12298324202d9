// Files the commands write: each whole or not at all.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vc {

struct OutputFile {
    std::string path;
    std::string bytes;
};

// The system calls behind write_files_whole; tests put faults in front of
// them that a real disk cannot make on demand (a disk that fills up). Each
// returns 0 or an errno.
class OutputOs {
  public:
    virtual ~OutputOs() = default;
    // Creates a new file from a mkstemp template (its name replaces it) with
    // the permissions an ordinary new file would get.
    virtual int create_temporary(std::string& path, int& fd);
    // Writes all of the bytes.
    virtual int write_all(int fd, const char* bytes, std::size_t n);
    virtual int close(int fd);
    // Whether path names a directory (one that rename would refuse).
    virtual bool is_directory(const std::string& path);
    virtual int rename(const std::string& from, const std::string& to);
    virtual void remove(const std::string& path);
};

OutputOs& system_output_os();

// Writes every file under a temporary name in its own directory, then
// renames them to their names, so that a file is never left half written.
// Nothing is renamed unless every file is written and no name is taken by a
// directory, so a failure leaves the old files as they were (short of a
// rename that fails after another succeeded). Returns nothing, or what went
// wrong with the file that failed ("PATH: No such file or directory", the
// path as shown_name shows it); the temporaries are removed then.
std::string write_files_whole(const std::vector<OutputFile>& files,
                              OutputOs& os = system_output_os());

// Whether the paths name one file: the same file where both exist (through
// links too), else the same path once absolute, without . and .. and with its
// symbolic links resolved.
bool same_file(const std::string& a, const std::string& b);

}  // namespace vc

// Files the commands write: each whole or not at all.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vc::host {

// An output's path, and the bytes it gets. The path "-" is standard output.
struct OutputFile {
    std::string path;
    std::string bytes;
};

// The system calls behind check_outputs and write_files_whole; tests put
// faults in front of them that a real disk cannot make on demand (a disk that
// fills up, a file system without an exchanging rename). Each returns 0 or an
// errno.
class OutputOs {
  public:
    virtual ~OutputOs() = default;
    // What is at path, symbolic links followed.
    virtual int stat(const std::string& path, struct stat& st);
    // The text of the symbolic link at path; EINVAL when path is no link.
    virtual int read_link(const std::string& path, std::string& text);
    // Whether a new file could be made in dir, without leaving one there.
    virtual int probe_directory(const std::string& dir);
    // Whether the existing file at path can be opened for writing.
    virtual int probe_writable(const std::string& path);
    // Opens an existing file that is not replaced (a FIFO, a device) for
    // writing, as a shell redirection does.
    virtual int open_existing(const std::string& path, int& fd);
    // Opens a file without a name in dir (O_TMPFILE), with the permissions an
    // ordinary new file gets; EOPNOTSUPP (or the like) where the file system
    // has none.
    virtual int open_unnamed(const std::string& dir, int& fd);
    // Gives the unnamed file fd the name path, which must not exist.
    virtual int link_unnamed(int fd, const std::string& path);
    // Creates the new file path (it must not exist), with the permissions an
    // ordinary new file gets.
    virtual int create_named(const std::string& path, int& fd);
    // Gives the file fd the owner (where the user may) and mode of old.
    virtual int copy_owner_and_mode(int fd, const struct stat& old);
    // Writes all of the bytes.
    virtual int write_all(int fd, const char* bytes, std::size_t n);
    virtual int close(int fd);
    // Swaps the files named a and b (renameat2 RENAME_EXCHANGE); EINVAL (or
    // the like) where the file system cannot.
    virtual int exchange(const std::string& a, const std::string& b);
    virtual int rename(const std::string& from, const std::string& to);
    virtual int remove(const std::string& path);
    // Gives the file from the second name to (a hard link); EPERM (or the
    // like) where the file system has no links.
    virtual int link(const std::string& from, const std::string& to);
    // Copies the file from to the new file to (it must not exist), with the
    // owner (where the user may) and mode of old.
    virtual int copy_file(const std::string& from, const std::string& to, const struct stat& old);
    // Locks the directory dir, until fd is closed: exclusively where no one
    // else holds a lock on it (exclusive is then true), else shared, waiting
    // while another holds it exclusively.
    virtual int lock_directory(const std::string& dir, int& fd, bool& exclusive);
    // Turns the exclusive lock on fd into a shared one.
    virtual int share_lock(int fd);
    // The names in the directory dir.
    virtual int list_directory(const std::string& dir, std::vector<std::string>& names);
};

OutputOs& system_output_os();

// The output that cannot be written and why: path as given, the errno, and
// the message naming both ("PATH: Permission denied", the path as shown_name
// shows it).
struct OutputFailure {
    std::string path;
    int error_number = 0;
    std::string text;
};

// Checks, before the work that makes them, that the outputs can be written:
// each one's directory takes a new file (or the existing device or FIFO can be
// opened for writing) and no name is taken by a directory. Returns nothing,
// or what is wrong with the first that cannot.
std::optional<OutputFailure> check_outputs(const std::vector<std::string>& paths,
                                           OutputOs& os = system_output_os());

// Writes the files, each whole or not at all, and every one or none.
// A regular file (or a new one) is written into a temporary file in its
// directory, without a name where the file system allows it, and put in its
// place when every file is whole, by swapping it with the old file so that
// the old one can be put back: when a later one fails, the earlier ones are
// put back as they were. The new file keeps the old one's mode and owner, and
// a symbolic link stays, its target replaced. An existing file that is no
// regular file (a FIFO, a device such as /dev/null or /dev/stdout) and "-"
// (standard output) are opened and written into, once the regular ones are
// whole. Should SIGINT, SIGTERM, SIGHUP or SIGPIPE end the program on the way,
// no temporary is left, and one that comes while the files are put in place
// puts back those already there before it ends the program. Killed outright
// (SIGKILL, a crash), each file is whole, old or new, and what the write left
// in a directory (named .vescontour-XXXXXXXX) is removed by the next write
// there that no other write runs beside: a write holds a shared lock on each
// directory it writes into, and cleans one where it gets an exclusive lock.
// Returns nothing, or what went wrong with the file that failed ("PATH: No
// space left on device").
std::optional<OutputFailure> write_files_whole(const std::vector<OutputFile>& files,
                                               OutputOs& os = system_output_os());

// Whether the paths name one file: the same file where both exist (through
// links too), else the same name in the same directory, once the symbolic
// links of both are followed.
bool same_file(const std::string& a, const std::string& b);

// A file that a command reads or writes, and what it is there as a message
// names it: "-o", "--xyz", "the sounding", "the field data". Among outputs,
// "-" is standard output.
struct NamedFile {
    std::string role;
    std::string path;
};

// The role of standard output where a command writes there alone.
inline const std::string kStandardOutput = "standard output";

// Checks, before anything is read or written, that no output is another
// output or one of the inputs, files compared as same_file compares them (so
// another spelling or a link is the same file). Standard output is the file
// that the descriptor standard_output has open. An output that is no regular
// file (a device, a FIFO, a terminal) overwrites no input; standard output on
// a regular file does (a shell's >> adds to it). Returns the first clash as a
// message naming both ("--xyz 'a.csv' would overwrite the field data
// './a.csv'", "-o 'a.svg' and --xyz 'a.svg' are the same file"), or nothing.
std::optional<std::string> output_clash(const std::vector<NamedFile>& outputs,
                                        const std::vector<NamedFile>& inputs,
                                        int standard_output = STDOUT_FILENO);

}  // namespace vc::host

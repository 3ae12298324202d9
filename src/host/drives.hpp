// Drive letters and DOS paths on the host: a letter stands for a host
// directory, and X:\DIR\NAME.EXT is found below it one component at a time,
// ignoring letter case.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_os.hpp"

namespace vc::host {

class Drives {
  public:
    // Drive C stands for the current directory until mapped otherwise.
    explicit Drives(HostOs& os = system_host_os());

    // Letter A..Z (either case) stands for directory from now on; a later
    // mapping of the same letter replaces the earlier one. Other letters are
    // ignored.
    void map(char letter, std::string directory);

    // The directory a drive letter stands for, or nullptr when the text is not
    // one mapped letter (either case).
    const std::string* directory(std::string_view letter) const;

    // DOS function 3Bh on "X:\": checks that the root of the drive can be
    // entered. Raises 76 for a text that is not a mapped letter (Escape and
    // Enter included), 71 when the directory or its medium is absent, 75 when
    // access is denied.
    void enter_root(std::string_view letter) const;

    HostOs& os() const { return *os_; }

  private:
    HostOs* os_;
    std::array<std::optional<std::string>, 26> directories_;
};

// A DOS path taken apart: the drive letter text before the colon and the
// components between backslashes ("X:\" has none; "X:\A\" ends in an empty one).
struct DosPath {
    std::string_view letter;
    std::vector<std::string_view> components;
};
std::optional<DosPath> split_dos_path(std::string_view path);

// The host name that a DOS path component stands for among the names of a
// directory: the exact name if present, else the first name in byte order that
// equals it ignoring the case of a..z. A component that is empty, "." or "..",
// or holds '/' or NUL stands for nothing, so that no path leaves its drive.
std::optional<std::string> match_host_name(const std::vector<HostEntry>& names,
                                           std::string_view component);

// The host path of a DOS path, or the run-time error that finding it gives.
struct HostPath {
    std::string path;
    int error = 0;
};

// The host names that the components of a DOS path were listed from in a
// menu, by position below the root. A listed component stands for exactly
// that host entry, which must still be there (a cleaned name differs from it:
// Valley_2 is listed as VALLEY2); an empty name, or none, leaves the component
// to be found by its text as match_host_name finds it. A listed name that is
// "." or "..", or holds '/' or NUL, stands for nothing, whatever a directory
// delivers.
using ListedNames = std::vector<std::string>;

// The directory named by the drive and the given components: 76 for an unmapped
// letter or a component not found, 71/75 for a root that cannot be searched.
// The last directory itself is not looked into: the caller lists it.
HostPath resolve_dos_directory(const Drives& drives, std::string_view letter,
                               const std::vector<std::string_view>& components,
                               const ListedNames& listed = {});

// A whole DOS path to a file: as above for its directories, then 53 when the
// last component names nothing in its directory.
HostPath resolve_dos_path(const Drives& drives, std::string_view dos_path,
                          const ListedNames& listed = {});

}  // namespace vc::host

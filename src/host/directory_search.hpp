// Directory search and name cleaning (module DRCT): the names of a directory
// that match a DOS wildcard pattern, cleaned to the characters the program
// accepts, in the order the file system delivers them.
#pragma once

#include <string>
#include <string_view>

#include "core/name_list.hpp"
#include "host/drives.hpp"

namespace vc::host {

// The name in upper case (a..z only) with every byte outside 45..57 and 65..90
// dropped: site_3.lyr gives SITE3.LYR.
std::string clean_name(std::string_view name);

// DOS wildcard matching of NAME.EXT, ignoring the case of a..z. Pattern and
// name are each split at their last dot (no dot: an empty extension) and the
// parts matched on their own: '*' matches the rest of its part, '?' one byte
// or nothing at the end of the part, and a host name may be longer than 8.3.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

// Stores in entries 1 .. count the cleaned names that match the last component
// of pattern (X:\*.* or X:\DIR\*.LYR) in its directory: with mode 1 every
// entry, otherwise only directories (links followed). Names beginning with a
// dot are hidden and never listed. Each stored name is its cleaned name alone,
// kept beside the host name it was made from; the list grows as needed and
// entries above count are left as they were. The directories of the pattern
// are found as resolve_dos_directory finds them, listed ones by their host
// names. Raises nothing: a directory that cannot be found or read gives count 0.
void find_entries(const Drives& drives, core::NameList& entries, int& count,
                  std::string_view pattern, int mode, const ListedNames& listed = {});

}  // namespace vc::host

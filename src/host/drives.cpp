/*
 * Maps drive letters to host directories and walks DOS paths below them. A path is split into its
 * letter and components; the walk starts at the mapped directory, lists the directory reached so
 * far, picks one host entry for the next component and appends its name. For a file, the last
 * component is looked up separately, so a missing directory and a missing file give different
 * errors. The path functions return their errors in HostPath, while enter_root raises them.
 */
#include "host/drives.hpp"

#include <algorithm>

#include "core/error.hpp"
#include "core/text.hpp"
#include "host/host_errors.hpp"

namespace vc::host {

using namespace vc::core;

namespace {

// Gives 0 to 25, the index into directories_, or -1, which callers test before indexing.
int drive_index(char letter) {
    letter = ascii_upper(letter);
    return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_upper(x) == ascii_upper(y);
           });
}

// Lists a directory on a DOS path; the error depends on whether it is the
// drive's root.
int list_for_path(HostOs& os, const std::string& path, bool is_root, std::vector<HostEntry>& out) {
    int e = os.list_directory(path, out);
    if (e == 0) return 0;
    // The same errno differs by place: ENOENT is disk_not_ready for the root but path_not_found
    // below it.
    return is_root ? drive_root_error(e) : path_directory_error(e);
}

// A name that no path component may stand for, so that no path leaves its drive.
bool stands_for_nothing(std::string_view name) {
    // The explicit length 2 keeps the NUL in the searched set; a view made from the literal alone
    // would end before it.
    return name.empty() || name == "." || name == ".." ||
           name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos;
}

// Component i of a path among the names of its directory: its listed host
// name if it has one, else by its text.
std::optional<std::string> find_component(const std::vector<HostEntry>& names,
                                          std::string_view component, const ListedNames& listed,
                                          std::size_t i) {
    // listed may be shorter than the path; positions beyond its end are found by their text.
    if (i >= listed.size() || listed[i].empty()) return match_host_name(names, component);
    if (stands_for_nothing(listed[i])) return std::nullopt;
    for (const HostEntry& e : names) {
        // Compared exactly and with no fallback to the text, so an entry renamed since it was
        // listed is not replaced by a similar one.
        if (e.name == listed[i]) return e.name;
    }
    return std::nullopt;
}

}  // namespace

Drives::Drives(HostOs& os) : os_(&os) {
    map('C', ".");
}

void Drives::map(char letter, std::string directory) {
    int i = drive_index(letter);
    if (i >= 0) directories_[i] = std::move(directory);
}

// The pointer leads into directories_, so a later mapping of the same letter changes what it
// shows.
const std::string* Drives::directory(std::string_view letter) const {
    if (letter.size() != 1) return nullptr;
    int i = drive_index(letter[0]);
    if (i < 0 || !directories_[i]) return nullptr;
    return &*directories_[i];
}

void Drives::enter_root(std::string_view letter) const {
    const std::string* dir = directory(letter);
    if (dir == nullptr) raise(err::path_not_found);
    if (int e = os_->enter_directory(*dir); e != 0) raise(drive_root_error(e));
}

// The result holds views into path, so the caller must keep that text alive while using it.
std::optional<DosPath> split_dos_path(std::string_view path) {
    std::size_t colon = path.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    // The letter is whatever precedes the first colon, unchecked here; Drives::directory refuses
    // all but one mapped letter.
    DosPath p{path.substr(0, colon), {}};
    std::string_view rest = path.substr(colon + 1);
    // Only one backslash is dropped, so X:A and X:\A split alike, but a doubled one leaves an
    // empty first component, which matches nothing.
    if (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
    if (rest.empty()) return p;
    for (;;) {
        std::size_t bs = rest.find('\\');
        p.components.push_back(rest.substr(0, bs));
        if (bs == std::string_view::npos) break;
        rest.remove_prefix(bs + 1);
    }
    return p;
}

std::optional<std::string> match_host_name(const std::vector<HostEntry>& names,
                                           std::string_view component) {
    if (stands_for_nothing(component)) return std::nullopt;
    const std::string* best = nullptr;
    for (const HostEntry& e : names) {
        // An exact name wins at once, even when a case variant is already held in best.
        if (e.name == component) return e.name;
        if (equal_ignoring_case(e.name, component) &&
            (best == nullptr || name_less(e.name, *best))) {
            // With SITE and Site present, the component site gets the one name_less puts first,
            // whatever the listing order.
            best = &e.name;
        }
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

HostPath resolve_dos_directory(const Drives& drives, std::string_view letter,
                               const std::vector<std::string_view>& components,
                               const ListedNames& listed) {
    const std::string* root = drives.directory(letter);
    if (root == nullptr) return {{}, err::path_not_found};
    HostPath at{*root, 0};
    for (std::size_t i = 0; i < components.size(); ++i) {
        // A new vector for each level, since list_directory appends to what it is given.
        std::vector<HostEntry> names;
        // Only the first round lists the root. With no components nothing is listed, so an absent
        // root goes unnoticed until the caller lists it.
        if (int n = list_for_path(drives.os(), at.path, i == 0, names); n != 0) return {{}, n};
        std::optional<std::string> found = find_component(names, components[i], listed, i);
        if (!found) return {{}, err::path_not_found};
        at.path += "/" + *found;
    }
    return at;
}

HostPath resolve_dos_path(const Drives& drives, std::string_view dos_path,
                          const ListedNames& listed) {
    std::optional<DosPath> p = split_dos_path(dos_path);
    if (!p || p->components.empty()) return {{}, err::path_not_found};
    std::string_view name = p->components.back();
    p->components.pop_back();
    HostPath dir = resolve_dos_directory(drives, p->letter, p->components, listed);
    if (dir.error != 0) return dir;
    std::vector<HostEntry> names;
    // After the pop, no components left means that the file lies in the root itself.
    if (int n = list_for_path(drives.os(), dir.path, p->components.empty(), names); n != 0) {
        return {{}, n};
    }
    // The size after the pop is the file's own position in listed: for A:\DATA\S12.LYR, DATA is 0
    // and S12.LYR is 1.
    std::optional<std::string> found = find_component(names, name, listed, p->components.size());
    if (!found) return {{}, err::file_not_found};
    return {dir.path + "/" + *found, 0};
}

}  // namespace vc::host

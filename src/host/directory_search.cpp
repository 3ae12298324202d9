/*
 * Turns a DOS wildcard path into a cleaned listing of one host directory. The pattern loses its
 * last component, which becomes the wildcard, and the rest is resolved to a host directory whose
 * entries are then filtered. Matching runs on the host name and cleaning only on what is stored,
 * so a pattern sees characters that the cleaned name has lost.
 */
#include "host/directory_search.hpp"

#include "core/error.hpp"
#include "core/text.hpp"

namespace vc::host {

using namespace vc::core;

namespace {

struct NameExt {
    std::string_view name, ext;
};

// S12 and S12. split alike, while A.B.LYR gives A.B and LYR.
NameExt split_at_last_dot(std::string_view s) {
    std::size_t dot = s.rfind('.');
    if (dot == std::string_view::npos) return {s, {}};
    return {s.substr(0, dot), s.substr(dot + 1)};
}

// One part of NAME.EXT: the pattern part stands for the name part padded with
// blanks, which only '?' (or a '*' before it) matches.
bool match_part(std::string_view pattern, std::string_view part) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char p = pattern[i];
        if (p == '*') return true;
        if (i >= part.size()) {
            if (p != '?') return false;
        } else if (p != '?' && ascii_upper(p) != ascii_upper(part[i])) {
            return false;
        }
    }
    // Without a '*', a longer part fails here: S1 does not match S12.
    return part.size() <= pattern.size();
}

}  // namespace

std::string clean_name(std::string_view name) {
    ModuleScope scope(Module::DRCT, "clean_name");
    std::string out;
    for (char c : name) {
        auto u = static_cast<unsigned char>(ascii_upper(c));
        // Different names can clean to the same text: A_1 and A1 both give A1.
        if ((u >= 45 && u <= 57) || (u >= 65 && u <= 90)) out += static_cast<char>(u);
    }
    return out;
}

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
    NameExt p = split_at_last_dot(pattern);
    NameExt n = split_at_last_dot(name);
    return match_part(p.name, n.name) && match_part(p.ext, n.ext);
}

void find_entries(const Drives& drives, NameList& entries, int& count, std::string_view pattern,
                  int mode, const ListedNames& listed) {
    ModuleScope scope(Module::DRCT, "find_entries");
    int n = 0;
    std::optional<DosPath> path = split_dos_path(pattern);
    if (path && !path->components.empty()) {
        // A view into pattern itself, so it outlives the pop_back below.
        std::string_view wildcard = path->components.back();
        path->components.pop_back();
        HostPath dir = resolve_dos_directory(drives, path->letter, path->components, listed);
        std::vector<HostEntry> found;
        // A listing that fails part way keeps what it delivered, as a find
        // next that fails ends the list.
        if (dir.error == 0) drives.os().list_directory(dir.path, found);
        for (const HostEntry& e : found) {
            if (e.name.empty() || e.name.front() == '.') continue;
            if (!dos_wildcard_match(wildcard, e.name)) continue;
            if (mode != 1 && !e.is_directory) continue;
            // n advances only for kept entries, so the numbers have no gaps.
            entries.set(++n, clean_name(e.name), e.name);
        }
    }
    count = n;
}

}  // namespace vc::host

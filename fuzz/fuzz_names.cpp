// Arbitrary names through name cleaning, DOS wildcard matching, DOS path
// splitting and case-insensitive matching against a directory's names, with
// invariants each must keep, also with components listed from host names.
// Nothing here touches the file system.
//
// The input is split at NUL bytes: the first piece is the pattern, the second
// the name, the third the DOS path, and every further piece one entry of the
// directory that match_host_name searches (a piece starting with '/' is a
// directory, the rest of it its name). The same entries make every directory
// of a drive held in memory, on which the DOS path is resolved.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/directory_search.hpp"
#include "host/drives.hpp"

using namespace vc::core;
using namespace vc::host;

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_names: %s\n", what);
        std::abort();
    }
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

std::string upper_case(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = upper(c);
    return u;
}

void check_clean_name(std::string_view name) {
    const std::string c = vc::host::clean_name(name);
    for (char ch : c) {
        const auto u = static_cast<unsigned char>(ch);
        check((u >= 45 && u <= 57) || (u >= 65 && u <= 90), "clean_name kept a byte it drops");
    }
    check(c.size() <= name.size(), "clean_name made a name longer");
    check(vc::host::clean_name(c) == c, "clean_name is not idempotent");
}

void check_wildcard(std::string_view pattern, std::string_view name) {
    check(vc::host::dos_wildcard_match("*.*", name), "a name that *.* does not match");
    const bool m = vc::host::dos_wildcard_match(pattern, name);
    check(m == vc::host::dos_wildcard_match(upper_case(pattern), upper_case(name)),
          "matching depends on letter case");
    // A name matches itself when neither holds a wildcard.
    if (name.find_first_of("*?") == std::string_view::npos)
        check(vc::host::dos_wildcard_match(name, name), "a name that does not match itself");
}

void check_split(std::string_view path) {
    const std::optional<vc::host::DosPath> p = vc::host::split_dos_path(path);
    const std::size_t colon = path.find(':');
    check(p.has_value() == (colon != std::string_view::npos), "a path split without its colon");
    if (!p) return;
    check(p->letter == path.substr(0, colon), "the letter is not the text before the colon");
    // Put together again, the components give back the text after the colon,
    // less one leading backslash.
    std::string rest(path.substr(colon + 1));
    if (!rest.empty() && rest.front() == '\\') rest.erase(0, 1);
    std::string joined;
    for (std::size_t i = 0; i < p->components.size(); ++i) {
        if (i) joined += '\\';
        joined += p->components[i];
        const std::string_view c = p->components[i];
        check(c.find('\\') == std::string_view::npos, "a component holds a backslash");
        check(c.data() >= path.data() && c.data() + c.size() <= path.data() + path.size(),
              "a component outside the path");
    }
    check(joined == rest, "the components do not give back the path");
}

void check_match_host_name(const std::vector<vc::host::HostEntry>& names,
                           std::string_view component) {
    const std::optional<std::string> found = vc::host::match_host_name(names, component);
    const bool refused = component.empty() || component == "." || component == ".." ||
                         component.find('/') != std::string_view::npos ||
                         component.find('\0') != std::string_view::npos;
    if (refused) {
        check(!found, "a component that stands for nothing found a name");
        return;
    }
    bool exact = false, any = false;
    for (const vc::host::HostEntry& e : names) {
        exact = exact || e.name == component;
        any = any || equal_ignoring_case(e.name, component);
    }
    check(found.has_value() == any, "a case-insensitive match missed or invented");
    if (!found) return;
    check(equal_ignoring_case(*found, component), "a match that differs beyond letter case");
    if (exact) check(*found == component, "the exact name did not win");
    if (!exact) {
        for (const vc::host::HostEntry& e : names) {
            if (equal_ignoring_case(e.name, component))
                check(!(std::basic_string_view<unsigned char>(
                            reinterpret_cast<const unsigned char*>(e.name.data()), e.name.size()) <
                        std::basic_string_view<unsigned char>(
                            reinterpret_cast<const unsigned char*>(found->data()), found->size())),
                      "a match that is not the first in byte order");
        }
    }
}

// Every directory holds the same entries; nothing can be opened.
class ListedOs : public vc::host::HostOs {
  public:
    explicit ListedOs(const std::vector<vc::host::HostEntry>& names) : names_(names) {}
    int list_directory(const std::string&, std::vector<vc::host::HostEntry>& out) override {
        out.insert(out.end(), names_.begin(), names_.end());
        return 0;
    }
    int enter_directory(const std::string&) override { return 0; }
    int open_read(const std::string&, int&) override { return ENOENT; }
    long read(int, void*, std::size_t) override { return -EIO; }
    void close(int) override {}

  private:
    const std::vector<vc::host::HostEntry>& names_;
};

// A resolved path stays on its drive: below the drive's directory, one
// existing name per component, never "." or "..", and a component listed from
// a host name is that name.
void check_resolve(const std::vector<vc::host::HostEntry>& names, std::string_view path,
                   const vc::host::ListedNames& listed) {
    ListedOs os(names);
    vc::host::Drives drives(os);
    drives.map('C', "/drive-c");
    const vc::host::HostPath found = vc::host::resolve_dos_path(drives, path, listed);
    if (found.error != 0) {
        check(found.path.empty(), "a failed resolution with a path");
        return;
    }
    const std::optional<vc::host::DosPath> p = vc::host::split_dos_path(path);
    check(p && !p->components.empty(), "a path without a name resolved");
    const std::string root = *drives.directory(p->letter);
    check(found.path.starts_with(root + "/"), "a path that left its drive");
    std::string_view rest = std::string_view(found.path).substr(root.size());
    std::size_t parts = 0;
    while (!rest.empty()) {
        rest.remove_prefix(1);  // the slash
        const std::string_view part = rest.substr(0, rest.find('/'));
        check(!part.empty() && part != "." && part != "..", "a path that climbs or stays");
        bool there = false;
        for (const vc::host::HostEntry& e : names) there = there || e.name == part;
        check(there, "a path through a name that is not there");
        if (parts < listed.size() && !listed[parts].empty())
            check(part == listed[parts], "a listed component found another name");
        rest.remove_prefix(part.size());
        ++parts;
    }
    check(parts == p->components.size(), "a path of another depth than its DOS path");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0;;) {
        const std::size_t nul = bytes.find('\0', at);
        pieces.push_back(bytes.substr(at, nul == std::string_view::npos ? nul : nul - at));
        if (nul == std::string_view::npos) break;
        at = nul + 1;
    }
    const std::string_view pattern = pieces[0];
    const std::string_view name = pieces.size() > 1 ? pieces[1] : pieces[0];
    const std::string_view path = pieces.size() > 2 ? pieces[2] : bytes;

    check_clean_name(bytes);
    check_clean_name(name);
    check_wildcard(pattern, name);
    check_split(path);

    std::vector<vc::host::HostEntry> entries;
    for (std::size_t i = 3; i < pieces.size(); ++i) {
        const bool dir = !pieces[i].empty() && pieces[i].front() == '/';
        entries.push_back({std::string(pieces[i].substr(dir ? 1 : 0)), dir});
    }
    check_match_host_name(entries, name);
    if (const std::optional<vc::host::DosPath> p = vc::host::split_dos_path(path)) {
        for (std::string_view c : p->components) check_match_host_name(entries, c);
    }
    check_resolve(entries, path, {});
    // The same path with its components listed from the directory's names,
    // the way the menus remember them.
    vc::host::ListedNames listed;
    for (const vc::host::HostEntry& e : entries) listed.push_back(e.name);
    check_resolve(entries, path, listed);
    return 0;
}

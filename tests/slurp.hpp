// What a test wrote to a temporary stream, from its start.
#pragma once

#include <cstdio>
#include <string>

namespace vc::testing {

inline std::string slurp(std::FILE* f) {
    std::rewind(f);
    std::string s;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    return s;
}

}  // namespace vc::testing

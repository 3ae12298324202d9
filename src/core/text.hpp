// Texts of the PC character set: upper case and the byte order of names.
#pragma once

#include <string>
#include <string_view>

namespace vc {

// Only the letters a to z change.
constexpr char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

// Byte by byte on the unsigned codes; a text that begins another comes first.
// (std::string_view compares through char_traits<char>, which is memcmp's
// unsigned order.)
inline bool name_less(std::string_view a, std::string_view b) {
    return a.compare(b) < 0;
}

}  // namespace vc

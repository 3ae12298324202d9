// Texts of the PC character set: upper case and the byte order of names; host
// names shown in messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vc::core {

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

// The length of the UTF-8 sequence that starts at s[i], or 0 where the bytes
// there are not valid UTF-8 (a stray continuation byte, a sequence cut short,
// an overlong form, a surrogate, a code point above U+10FFFF).
constexpr std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b = byte(i);
    if (b < 0x80) return 1;
    std::size_t n = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < n; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return n;
}

// A host text as valid UTF-8: every byte that is not part of a valid sequence
// becomes U+FFFD, the replacement character.
inline std::string utf8_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8_sequence_length(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    return out;
}

// The bytes of the character at s[i] that a message must not show as they
// are, a control character (C0, DEL, C1) or bytes that are not valid UTF-8;
// 0 for any other character.
constexpr std::size_t unshowable_length(std::string_view s, std::size_t i) {
    const std::size_t n = utf8_sequence_length(s, i);
    if (n == 0) return 1;
    const auto b = static_cast<std::uint8_t>(s[i]);
    if (n == 1 && (b < 0x20 || b == 0x7F)) return 1;
    if (n == 2 && b == 0xC2 && static_cast<std::uint8_t>(s[i + 1]) < 0xA0) return 2;  // C1
    return 0;
}

// One byte as an escape: \a \b \t \n \v \f \r, or octal as \033.
inline void append_escape(std::string& out, std::uint8_t b) {
    out += '\\';
    if (b >= 7 && b <= 13) {
        out += "abtnvfr"[b - 7];
    } else {
        out += static_cast<char>('0' + (b >> 6));
        out += static_cast<char>('0' + ((b >> 3) & 7));
        out += static_cast<char>('0' + (b & 7));
    }
}

// A host name (a path, an argument) as a message shows it, so that no byte of
// it can drive the terminal: a name without unshowable characters is shown
// unchanged; any other is quoted as ls quotes it, the plain runs in '...' and
// the others as $'...' escapes, byte by byte: "a\nb" is shown as 'a'$'\n''b'.
inline std::string shown_name(std::string_view name) {
    std::size_t i = 0;
    while (i < name.size() && unshowable_length(name, i) == 0) {
        i += utf8_sequence_length(name, i);
    }
    if (i == name.size()) return std::string(name);

    std::string out = "'";
    bool escaping = false;  // inside $'...' rather than '...'
    for (i = 0; i < name.size();) {
        if (const std::size_t e = unshowable_length(name, i); e > 0) {
            if (!escaping) out += "'$'";
            escaping = true;
            for (const std::size_t end = i + e; i < end; ++i) {
                append_escape(out, static_cast<std::uint8_t>(name[i]));
            }
            continue;
        }
        if (escaping) out += "''";
        escaping = false;
        const std::size_t n = utf8_sequence_length(name, i);
        if (name[i] == '\'') {
            out += "'\\''";
        } else {
            out.append(name, i, n);
        }
        i += n;
    }
    out += '\'';
    return out;
}

// A name inside a message, quoted: 'name', or shown_name's quoting when it
// needs one.
inline std::string quoted_name(std::string_view name) {
    std::string shown = shown_name(name);
    return shown == name ? "'" + shown + "'" : shown;
}

// A text from elsewhere (what a system or a tool said, which may hold a name)
// as a message shows it: its unshowable bytes as escapes (\n, \033), the rest
// unchanged.
inline std::string shown_text(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t e = unshowable_length(text, i); e > 0) {
            for (const std::size_t end = i + e; i < end; ++i) {
                append_escape(out, static_cast<std::uint8_t>(text[i]));
            }
        } else {
            const std::size_t n = utf8_sequence_length(text, i);
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

// At most the first 40 characters of a text from a file, "..." after them, for
// a message that quotes a value (a whole UTF-8 character is kept or left out).
inline std::string text_prefix(std::string_view text) {
    constexpr std::size_t kShown = 40;
    std::size_t end = 0;
    for (std::size_t chars = 0; end < text.size() && chars < kShown; ++chars) {
        const std::size_t n = utf8_sequence_length(text, end);
        end += n == 0 ? 1 : n;
    }
    if (end >= text.size()) return std::string(text);
    return std::string(text.substr(0, end)) + "...";
}

}  // namespace vc::core

// The PC character set (code page 437) as Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vc::core {

// The glyph a PC screen shows for the byte, control codes included
// (1 is the smiling face, 13 the note, 27 the left arrow); 0 shows as a blank.
char32_t cp437_glyph(std::uint8_t byte);

// The character the byte stands for in text: bytes below 128 are ASCII,
// unchanged; bytes from 128 up are their code page 437 characters.
char32_t cp437_char(std::uint8_t byte);

void append_utf8(std::string& out, char32_t c);

// A text of PC bytes as UTF-8 text: bytes from 128 up become their characters.
std::string cp437_to_utf8(std::string_view bytes);

// The byte from 128 up that stands for the character, if the set has one.
std::optional<std::uint8_t> cp437_byte(char32_t c);

// UTF-8 text as PC bytes, the inverse of cp437_to_utf8: ASCII unchanged, each
// other character as its byte from 128 up, '?' where it has none (a control
// glyph, a character outside the set, a byte that is not valid UTF-8).
std::string utf8_to_cp437(std::string_view utf8);

}  // namespace vc::core

// The PC character set (code page 437) as Unicode.
#pragma once

#include <cstdint>
#include <string>

namespace vc {

// The glyph a PC screen shows for the byte, control codes included
// (1 is the smiling face, 13 the note, 27 the left arrow); 0 shows as a blank.
char32_t cp437_glyph(std::uint8_t byte);

// The character the byte stands for in text: bytes below 128 are ASCII,
// unchanged; bytes from 128 up are their code page 437 characters.
char32_t cp437_char(std::uint8_t byte);

void append_utf8(std::string& out, char32_t c);

// A text of PC bytes as UTF-8 text: bytes from 128 up become their characters.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace vc

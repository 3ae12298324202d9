// The keyboard as the program sees it: key texts of the PC. An ordinary key
// is one character (Enter 13, Escape 27, Backspace 8); an extended key is the
// character of code 0 followed by the key's scan code.
#pragma once

#include <cstdint>
#include <string>

namespace vc::screen {

namespace scan {
inline constexpr std::uint8_t f1 = 59;  // F1 .. F10 are 59 .. 68
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t page_up = 73;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t page_down = 81;
inline constexpr std::uint8_t insert = 82;
inline constexpr std::uint8_t del = 83;
}  // namespace scan

// The key text of an extended key.
inline std::string extended_key(std::uint8_t scan_code) {
    return std::string(1, '\0') + static_cast<char>(scan_code);
}

class Keyboard {
  public:
    virtual ~Keyboard() = default;

    // The key read: does not wait. The empty text when no key is waiting,
    // otherwise the key text of the next key, taken out of the buffer.
    virtual std::string read_key() = 0;

    // What a loop that calls read_key until it yields a non-empty text ends
    // with, but waiting for the key instead of spinning.
    virtual std::string next_key() = 0;

    // The wait for a key: one character, the key's character for an ordinary
    // key and the character of code 0 alone for an extended key.
    char wait_for_key() { return next_key().front(); }
};

}  // namespace vc::screen

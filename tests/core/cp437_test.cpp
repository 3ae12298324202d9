#include "core/cp437.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>

namespace vc {

using namespace vc::core;
namespace {

// The C library's IBM437 table: the character of every byte, as UTF-32.
char32_t iconv_char(std::uint8_t byte) {
    iconv_t cd = iconv_open("UTF-32LE", "IBM437");
    if (cd == reinterpret_cast<iconv_t>(-1)) return U'\uFFFF';
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[4] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    std::size_t il = 1, ol = sizeof out;
    const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1) || ol != 0) return U'\uFFFF';
    return char32_t{out[0]} | char32_t{out[1]} << 8 | char32_t{out[2]} << 16 |
           char32_t{out[3]} << 24;
}

// What the screen shows for the control codes 0 to 31 and for 127, from the
// PC's published glyph table (0, the null, is shown as a blank).
constexpr char32_t kControlGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
};
constexpr char32_t kDeleteGlyph = 0x2302;

TEST(Cp437, EveryCharacterIsTheLibrarysIbm437) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        EXPECT_EQ(static_cast<std::uint32_t>(cp437_char(byte)),
                  static_cast<std::uint32_t>(iconv_char(byte)))
            << "byte " << b;
    }
}

TEST(Cp437, EveryGlyphIsThePublishedOne) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        const char32_t want = b < 32     ? kControlGlyphs[b]
                              : b == 127 ? kDeleteGlyph
                                         : iconv_char(byte);
        EXPECT_EQ(static_cast<std::uint32_t>(cp437_glyph(byte)), static_cast<std::uint32_t>(want))
            << "byte " << b;
    }
}

TEST(Cp437, TextOfAllBytesIsTheLibrarysUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    iconv_t cd = iconv_open("UTF-8", "IBM437");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string want(4 * all.size(), '\0');
    char* ip = all.data();
    char* op = want.data();
    std::size_t il = all.size(), ol = want.size();
    ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<std::size_t>(-1));
    iconv_close(cd);
    want.resize(want.size() - ol);
    EXPECT_EQ(cp437_to_utf8(all), want);
}

TEST(Utf8ToCp437, EveryPrintableByteComesBack) {
    for (int b = 32; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(utf8_to_cp437(cp437_to_utf8(byte)), byte) << "byte " << b;
    }
}

// What has no PC byte is '?', one for each character or for each byte that is
// not valid UTF-8.
TEST(Utf8ToCp437, WhatTheSetLacksIsAQuestionMark) {
    const struct {
        const char* utf8;
        const char* bytes;
    } cases[] = {
        {"Sondage \xc3\xa9t\xc3\xa9", "Sondage \x82t\x82"},  // é
        {"\xc2\xa0\xce\xa9", "\xff\xea"},                    // no-break space, omega
        {"\t\x7f", "\t\x7f"},                                // ASCII controls unchanged
        {"\xe2\x98\xba", "?"},                               // the smiling face: a glyph only
        {"\xe2\x82\xac 5", "? 5"},                           // the euro sign
        {"\xf0\x9f\x98\x80", "?"},                           // beyond the BMP
        {"\xff", "?"},                                       // never in UTF-8
        {"\xc0\x80", "??"},                                  // an overlong NUL
        {"\xe2\x82"
         "A",
         "??A"},                  // a sequence cut short
        {"x\xc3", "x?"},          // cut short at the end
        {"\xed\xa0\x80", "???"},  // a surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_to_cp437(c.utf8), std::string(c.bytes)) << c.bytes;
    }
}

}  // namespace
}  // namespace vc

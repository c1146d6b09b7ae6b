// Code page 437 <-> Unicode.
//
// Inside the programs every character is a code page 437 byte. Conversion to and
// from UTF-8 happens only at the edges: the terminal, report files and typed input.
// This module holds the one 256-entry table behind all of those conversions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Unicode code point of the glyph a code page 437 byte shows on screen. Byte 0
// shows as a blank; 0x01-0x1F and 0x7F show their classic symbols.
char32_t cp437ToUnicode(uint8_t byte);

// The code page 437 byte for a Unicode code point, when the character exists there.
std::optional<uint8_t> unicodeToCp437(char32_t cp);

// Appends the UTF-8 encoding of a code point.
void appendUtf8(std::string& out, char32_t cp);

// Code page 437 text to UTF-8 (every byte through the table).
std::string cp437ToUtf8(std::string_view text);

// UTF-8 text to code page 437; characters without a code page 437 form become '?'.
// Malformed sequences are taken byte by byte.
std::string utf8ToCp437(std::string_view text);

// A plain ASCII stand-in for a glyph, for terminals whose locale is not UTF-8:
// frames become + - |, shades and blocks #, other symbols a near letter or '?'.
char cp437ToAscii(uint8_t byte);

}  // namespace platform

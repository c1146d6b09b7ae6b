/*
 * Builds the 256-entry glyph table at compile time and converts through it in both directions:
 * byte to code point by indexing, code point to byte by searching the table. The UTF-8 converters
 * and the ASCII fallback sit on top of those two lookups.
 */
#include "platform/cp437.h"

#include <array>

namespace platform {
namespace {

// Filled in three pieces: the 32 control positions, the printable ASCII range as itself, then
// position 127 and the upper half. Because the lambda is constexpr, the table is complete before
// any code runs.
constexpr std::array<char32_t, 256> kTable = [] {
  std::array<char32_t, 256> t{};
  constexpr char32_t low[32] = {
      0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
      0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
      0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
      0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  constexpr char32_t high[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
      0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
      0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
      0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
      0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
      0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
      0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
      0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
      0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
      0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
      0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
      0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
  for (int i = 0; i < 32; ++i) t[i] = low[i];
  for (int i = 32; i < 127; ++i) t[i] = static_cast<char32_t>(i);
  t[127] = 0x2302;
  for (int i = 0; i < 128; ++i) t[128 + i] = high[i];
  return t;
}();

}  // namespace

// Every possible byte has an entry, so no range check is needed.
char32_t cp437ToUnicode(uint8_t byte) { return kTable[byte]; }

// Printable ASCII and control code points return themselves, so the low table's symbol code points
// come back only through the search below. The search starts at position 1, skips the ASCII range
// handled above and returns the first match.
std::optional<uint8_t> unicodeToCp437(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<uint8_t>(cp);
  if (cp < 0x20) return static_cast<uint8_t>(cp);  // control codes stay themselves
  for (int i = 1; i < 256; ++i) {
    if (i >= 0x20 && i < 0x7F) continue;
    if (kTable[i] == cp) return static_cast<uint8_t>(i);
  }
  // A few common aliases typed on modern keyboards.
  switch (cp) {
    case 0x03B2: return 0xE1;  // Greek beta looks like sharp s
    case 0x00B5: return 0xE6;
    case 0x2211: return 0xE4;  // n-ary summation
    case 0x03A0: return 0xE3;
    case 0x2126: return 0xEA;  // ohm sign
    case 0x2205: return 0xED;  // empty set
    case 0x2208: return 0xEE;  // element of
    default: return std::nullopt;
  }
}

// Picks one to four bytes by range. For example, 0xE9 is below 0x800 and becomes 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each input byte becomes one to three UTF-8 bytes; the reserve covers only the all-ASCII case.
  for (char c : text) appendUtf8(out, kTable[static_cast<uint8_t>(c)]);
  return out;
}

std::string utf8ToCp437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // The length comes from the lead byte: 110xxxxx means two, 1110xxxx three and 11110xxx four. A
    // stray continuation byte, or a byte from 0xF8 up, gives 0. For example, C3 A9 decodes as
    // (0x03 << 6) | 0x29 = 0xE9.
    int len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    char32_t cp = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    // A sequence cut off by the end of the text, or one holding a byte that is not 10xxxxxx, is
    // not decoded. Only its lead byte is copied, and decoding starts again at the next byte.
    bool ok = len != 0 && i + len <= text.size();
    for (int k = 1; ok && k < len; ++k) {
      auto c = static_cast<uint8_t>(text[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    auto mapped = unicodeToCp437(cp);
    // A well-formed character that has no code page 437 form becomes '?'.
    out += mapped ? static_cast<char>(*mapped) : '?';
    i += len;
  }
  return out;
}

// The tests run in order and the first match wins, so the single and double bars and lines are
// picked out before the range 0xB4-0xDA turns the rest into '+'.
char cp437ToAscii(uint8_t byte) {
  if (byte >= 0x20 && byte < 0x7F) return static_cast<char>(byte);
  if (byte == 0) return ' ';
  if (byte >= 0xB0 && byte <= 0xB2) return '#';
  if (byte >= 0xDB && byte <= 0xDF) return '#';
  if (byte == 0xB3 || byte == 0xBA) return '|';
  if (byte == 0xC4 || byte == 0xCD) return '-';
  if (byte >= 0xB4 && byte <= 0xDA) return '+';
  if (byte == 0x10 || byte == 0x1A) return '>';
  if (byte == 0x11 || byte == 0x1B) return '<';
  if (byte == 0x18 || byte == 0x1E) return '^';
  if (byte == 0x19 || byte == 0x1F) return 'v';
  if (byte == 0xFE || byte == 0x07 || byte == 0xF9 || byte == 0xFA) return '*';
  if (byte == 0xFF) return ' ';
  // Accented letters: their base letter. The half (the critics' half star) becomes "+",
  // so that three stars and a half read "***+" rather than "***2".
  static const char kLatin[] =
      "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--+4!<>";
  // kLatin is indexed from 0x80. The sizeof - 1 leaves out its terminating NUL, so bytes beyond
  // its last character fall through to '?'.
  if (byte >= 0x80 && byte < 0x80 + sizeof(kLatin) - 1) return kLatin[byte - 0x80];
  return '?';
}

}  // namespace platform

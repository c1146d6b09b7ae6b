/*
 * Converts between readable source texts and code page 437 bytes. takeChar decodes one UTF-8
 * character to a byte and is the shared step of utf8ToBytes, decodeQuoted and the cell-markup
 * parser. In that parser, parseCellText alternates parseSimple stretches with {ATTR|TEXT} runs and
 * produces Units. parseAttr and attrPhrase read and write attribute bytes. bytesToSource writes
 * bytes back using the escapes these parsers accept: {{, {xHH}, doubled quotes and ~~.
 */
#include "tools/datac/text.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "platform/cp437.h"

namespace datac {

namespace {

// The index is the colour number. An attribute's low nibble is the foreground and bits 4 to 6 the
// background.
constexpr std::array<const char*, 16> kColours = {
    "black",    "blue",      "green",      "cyan",      "red",          "magenta",
    "brown",    "lightgrey", "darkgrey",   "lightblue", "lightgreen",   "lightcyan",
    "lightred", "lightmagenta", "yellow",  "white"};

// Case-insensitive; the gray and grey spellings map to 7, and darkgray to 8.
std::optional<int> colourNumber(const std::string& word) {
  std::string w = lower(word);
  if (w == "lightgray" || w == "grey" || w == "gray") return 7;
  if (w == "darkgray") return 8;
  for (size_t i = 0; i < kColours.size(); ++i) {
    if (w == kColours[i]) return static_cast<int>(i);
  }
  return std::nullopt;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "{xHH}" at raw[i]: the byte, and i moved past the closing brace.
std::optional<uint8_t> rawByteCode(std::string_view raw, size_t& i) {
  // All five characters must be present, hence i + 4 < size; {x41} gives 0x41.
  if (i + 4 < raw.size() && raw[i] == '{' && raw[i + 1] == 'x' && hexDigit(raw[i + 2]) >= 0 &&
      hexDigit(raw[i + 3]) >= 0 && raw[i + 4] == '}') {
    uint8_t b = static_cast<uint8_t>(hexDigit(raw[i + 2]) * 16 + hexDigit(raw[i + 3]));
    i += 5;
    return b;
  }
  return std::nullopt;
}

// Decodes one UTF-8 character at raw[i] into a code page 437 byte.
Fault takeChar(std::string_view raw, size_t& i, uint8_t& out) {
  // On any fault i is left unchanged.
  auto b = static_cast<uint8_t>(raw[i]);
  if (b < 0x80) {
    if (b < 0x20 || b == 0x7F) {
      return b == '\t' ? "a tab in a text (write blanks instead)"
                       : "a control character in a text (write it as {xHH})";
    }
    out = b;
    ++i;
    return {};
  }
  // The lead byte gives the length, and each continuation byte adds six bits. C3 A9 gives (0x03 <<
  // 6) | 0x29 = U+00E9.
  int len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || i + len > raw.size()) return "malformed UTF-8";
  char32_t cp = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len; ++k) {
    auto c = static_cast<uint8_t>(raw[i + k]);
    if ((c & 0xC0) != 0x80) return "malformed UTF-8";
    cp = (cp << 6) | (c & 0x3F);
  }
  // A code point that a shorter form could hold is refused as overlong.
  if (cp < 0x80 || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) {
    return "malformed UTF-8 (overlong form)";
  }
  if (cp == 0xA0) {
    return "a no-break space stands for byte 0xFF, which starts a cell code; write {xFF}";
  }
  auto mapped = platform::unicodeToCp437(cp);
  if (!mapped) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "character U+%04X has no code page 437 form",
                  static_cast<unsigned>(cp));
    return buf;
  }
  out = *mapped;
  i += len;
  return {};
}

void appendUnit(std::vector<Unit>& out, std::optional<uint8_t> attr, std::string bytes,
                int width, bool blank) {
  out.push_back(Unit{attr, std::move(bytes), width, blank});
}

// A {N*C} repeat at raw[i] (i at the brace); moves i past it.
Fault parseRepeat(std::string_view raw, size_t& i, std::string& bytes, int& width) {
  // startsRepeat has already checked the digits and the star. A fourth digit stops at once, 256 to
  // 999 are refused by value, and 0 is allowed with width 0.
  size_t j = i + 1;
  unsigned n = 0;
  size_t digits = 0;
  while (j < raw.size() && std::isdigit(static_cast<unsigned char>(raw[j]))) {
    n = n * 10 + static_cast<unsigned>(raw[j] - '0');
    if (++digits > 3) return "repeat count too large";
    ++j;
  }
  if (n > 255) return "repeat count " + std::to_string(n) + " is more than 255";
  ++j;  // '*'
  uint8_t c = 0;
  size_t k = j;
  // The character is either xHH, such as x7B for a brace, or one source character decoded by
  // takeChar.
  if (k < raw.size() && raw[k] == 'x' && k + 3 < raw.size() && hexDigit(raw[k + 1]) >= 0 &&
      hexDigit(raw[k + 2]) >= 0 && raw[k + 3] == '}') {
    c = static_cast<uint8_t>(hexDigit(raw[k + 1]) * 16 + hexDigit(raw[k + 2]));
    k += 3;
  } else {
    if (k >= raw.size() || raw[k] == '}') return "a repeat needs a character: {N*C}";
    if (auto f = takeChar(raw, k, c); !f.empty()) return f;
  }
  if (k >= raw.size() || raw[k] != '}') return "a repeat takes one character: {N*C}";
  // {3*-} gives bytes FF 01 03 2D and a width of 3 cells.
  bytes = std::string{'\xFF', '\x01', static_cast<char>(n), static_cast<char>(c)};
  width = static_cast<int>(n);
  i = k + 1;
  return {};
}

bool startsRepeat(std::string_view raw, size_t i) {
  size_t j = i + 1;
  if (j >= raw.size() || !std::isdigit(static_cast<unsigned char>(raw[j]))) return false;
  while (j < raw.size() && std::isdigit(static_cast<unsigned char>(raw[j]))) ++j;
  return j < raw.size() && raw[j] == '*';
}

// Plain text, {{, {xHH} and repeats up to the end or (inRun) the closing brace.
Fault parseSimple(std::string_view raw, size_t& i, std::optional<uint8_t> attr, bool inRun,
                  bool allowFF, std::vector<Unit>& out) {
  while (i < raw.size()) {
    char c = raw[i];
    // In a run the closing brace is left for the caller to skip.
    if (c == '}' && inRun) return {};
    if (c == '{') {
      if (i + 1 < raw.size() && raw[i + 1] == '{') {
        appendUnit(out, attr, "{", 1, false);
        i += 2;
        continue;
      }
      if (auto b = rawByteCode(raw, i)) {
        // 0xFF is accepted only with allowFF, since in a drawn row it would start a cell code.
        if (*b == 0xFF && !allowFF) {
          return "byte 0xFF starts a cell code and has no place in a drawn row (use an item)";
        }
        appendUnit(out, attr, std::string(1, static_cast<char>(*b)), 1, false);
        continue;
      }
      if (startsRepeat(raw, i)) {
        std::string bytes;
        int width = 0;
        if (auto f = parseRepeat(raw, i, bytes, width); !f.empty()) return f;
        appendUnit(out, attr, std::move(bytes), width, false);
        continue;
      }
      if (inRun) return "unknown code or a run inside a run";
      // Returns with i still on the brace.
      return {};  // the caller reads the attribute run
    }
    uint8_t b = 0;
    if (auto f = takeChar(raw, i, b); !f.empty()) return f;
    // Only a space outside any run is marked blank.
    appendUnit(out, attr, std::string(1, static_cast<char>(b)), 1, !attr && b == ' ');
  }
  return inRun ? "a run {ATTR|TEXT} is not closed with }" : "";
}

}  // namespace

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// On a fault, out keeps the bytes decoded before it.
Fault utf8ToBytes(std::string_view utf8, std::string& out) {
  out.clear();
  size_t i = 0;
  while (i < utf8.size()) {
    uint8_t b = 0;
    if (auto f = takeChar(utf8, i, b); !f.empty()) return f;
    out += static_cast<char>(b);
  }
  return {};
}

Fault decodeQuoted(std::string_view raw, std::string& out, int* hotMarker) {
  out.clear();
  if (hotMarker) *hotMarker = 0;
  size_t i = 0;
  while (i < raw.size()) {
    char c = raw[i];
    if (c == '{') {
      if (i + 1 < raw.size() && raw[i + 1] == '{') {
        out += '{';
        i += 2;
        continue;
      }
      if (auto b = rawByteCode(raw, i)) {
        out += static_cast<char>(*b);
        continue;
      }
      return "unknown code in a quoted text (write {{ for a brace, {xHH} for a byte)";
    }
    // A single ~ is dropped, and the marker becomes the 1-based position of the next character in
    // out: "Save ~As" gives "Save As" and 6. Without hotMarker, ~ is plain.
    if (c == '~' && hotMarker) {
      if (i + 1 < raw.size() && raw[i + 1] == '~') {
        out += '~';
        i += 2;
        continue;
      }
      if (*hotMarker != 0) return "more than one ~ hot-letter mark (write ~~ for a tilde)";
      if (i + 1 >= raw.size()) return "the ~ hot-letter mark needs a letter after it";
      *hotMarker = static_cast<int>(out.size()) + 1;
      ++i;
      continue;
    }
    uint8_t b = 0;
    if (auto f = takeChar(raw, i, b); !f.empty()) return f;
    out += static_cast<char>(b);
  }
  return {};
}

// A declared name equal to one of these words is never looked up, because parseAttr tries names
// only for non-keywords.
bool isAttrKeyword(const std::string& word) {
  std::string w = lower(word);
  return w == "keep" || w == "blink" || w == "blinking" || w == "on" || colourNumber(w);
}

Fault parseAttr(const std::vector<std::string>& words, size_t& pos, const AttrNames& names,
                uint8_t& out) {
  if (pos >= words.size()) return "an attribute is missing";
  const std::string& w = words[pos];
  std::string lw = lower(w);
  // Exactly four characters, 0x and two hex digits in either case.
  if (lw.size() == 4 && lw[0] == '0' && lw[1] == 'x' && hexDigit(lw[2]) >= 0 &&
      hexDigit(lw[3]) >= 0) {
    out = static_cast<uint8_t>(hexDigit(lw[2]) * 16 + hexDigit(lw[3]));
    ++pos;
    return {};
  }
  if (lw == "keep") {
    out = 0;
    ++pos;
    return {};
  }
  if (!isAttrKeyword(w)) {
    if (names) {
      if (auto v = names(w)) {
        out = *v;
        ++pos;
        return {};
      }
    }
    return "unknown attribute '" + w + "' (a colour such as \"yellow on blue\", 0xHH, keep, " +
           "or a name declared with attr)";
  }
  uint8_t value = 0;
  // blink sets bit 7. Without an on clause the background is 0, black. "blink yellow on blue"
  // gives 0x80 | 14 | 1 << 4 = 0x9E.
  if (lw == "blink" || lw == "blinking") {
    value |= 0x80;
    ++pos;
    if (pos >= words.size()) return "blink needs a colour after it";
  }
  auto fg = colourNumber(words[pos]);
  if (!fg) return "'" + words[pos] + "' is not a colour";
  value |= static_cast<uint8_t>(*fg);
  ++pos;
  if (pos < words.size() && lower(words[pos]) == "on") {
    ++pos;
    if (pos >= words.size()) return "'on' needs a background colour";
    auto bg = colourNumber(words[pos]);
    if (!bg) return "'" + words[pos] + "' is not a colour";
    // Only colours 0 to 7 fit the three background bits.
    if (*bg > 7) {
      return "background '" + words[pos] + "' is not one of the eight dark colours " +
             "(black to lightgrey)";
    }
    value |= static_cast<uint8_t>(*bg << 4);
    ++pos;
  }
  out = value;
  return {};
}

Fault parseAttrText(std::string_view text, const AttrNames& names, uint8_t& out) {
  std::vector<std::string> words;
  std::string cur;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!cur.empty()) words.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) words.push_back(std::move(cur));
  size_t pos = 0;
  if (auto f = parseAttr(words, pos, names, out); !f.empty()) return f;
  // Every word must be used, so "yellow on blue extra" is refused.
  if (pos != words.size()) return "unexpected '" + words[pos] + "' after the attribute";
  return {};
}

Fault parseCellText(std::string_view raw, const AttrNames& names, bool allowFF,
                    std::vector<Unit>& out) {
  out.clear();
  size_t i = 0;
  while (i < raw.size()) {
    if (auto f = parseSimple(raw, i, std::nullopt, false, allowFF, out); !f.empty()) return f;
    if (i >= raw.size()) break;
    // A brace that is no simple code: an attribute run {ATTR|TEXT}.
    size_t bar = raw.find('|', i);
    size_t close = raw.find('}', i);
    if (bar == std::string_view::npos || (close != std::string_view::npos && close < bar)) {
      size_t end = close == std::string_view::npos ? raw.size() : close + 1;
      return "unknown code '" + std::string(raw.substr(i, end - i)) +
             "' (write {{ for a brace, {xHH}, {N*C} or {ATTR|TEXT})";
    }
    std::string_view attrText = raw.substr(i + 1, bar - i - 1);
    // The attribute text may not hold a brace, so runs do not nest.
    if (attrText.find('{') != std::string_view::npos) return "a run cannot hold another run";
    uint8_t attr = 0;
    if (auto f = parseAttrText(attrText, names, attr); !f.empty()) return f;
    i = bar + 1;
    if (auto f = parseSimple(raw, i, attr, true, allowFF, out); !f.empty()) return f;
    // parseSimple stopped on the closing brace, which is skipped here. "ab{red|x}c" gives a, b, x
    // in red, and c.
    ++i;  // the closing brace
  }
  return {};
}

// A plain byte is one cell, FF 00 and FF 02 codes none, an FF 01 repeat its count, and any other
// FF code one. "ab" followed by FF 01 05 2D gives 7.
int writtenCells(std::string_view s) {
  int cells = 0;
  size_t i = 0;
  while (i < s.size()) {
    if (static_cast<uint8_t>(s[i]) != 0xFF) {
      ++cells;
      ++i;
      continue;
    }
    if (i + 3 >= s.size()) break;  // fewer than three bytes follow: writing stops
    uint8_t code = static_cast<uint8_t>(s[i + 1]);
    if (code == 0x00 || code == 0x02) {
      i += 3;
    } else if (code == 0x01) {
      cells += static_cast<uint8_t>(s[i + 2]);
      i += 4;
    } else {
      ++cells;
      i += 2;
    }
  }
  return cells;
}

// Every byte has a phrase that parseAttr reads back to it: bit 7 as blink, the low nibble as
// foreground, bits 4 to 6 as background. "on black" is always written.
std::string attrPhrase(uint8_t attr) {
  std::string s;
  if (attr & 0x80) s = "blink ";
  s += kColours[attr & 0x0F];
  s += " on ";
  s += kColours[(attr >> 4) & 0x07];
  return s;
}

std::string bytesToSource(std::string_view bytes, TextContext ctx) {
  std::string out;
  for (char ch : bytes) {
    auto b = static_cast<uint8_t>(ch);
    char32_t cp = platform::cp437ToUnicode(b);
    // Byte 0 shows as a blank and 0xFF as a no-break space: neither reads back.
    bool plain = b != 0x00 && b != 0xFF && platform::unicodeToCp437(cp) == b;
    // '{' is always doubled. Quotes are doubled in quoted contexts, '}' is escaped in runs and ~
    // is doubled in hot-letter texts. Any other byte whose Unicode form does not map back to it
    // becomes {xHH}.
    if (b == '{') {
      out += "{{";
    } else if (ctx == TextContext::quoted && b == '"') {
      out += "\"\"";
    } else if (ctx == TextContext::run && b == '}') {
      out += "{x7D}";
    } else if (ctx == TextContext::hotQuoted && b == '"') {
      out += "\"\"";
    } else if (ctx == TextContext::hotQuoted && b == '~') {
      out += "~~";
    } else if (plain) {
      platform::appendUtf8(out, cp);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "{x%02X}", b);
      out += buf;
    }
  }
  return out;
}

}  // namespace datac

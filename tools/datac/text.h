// Text pieces of the data compiler's source format: UTF-8 to code page 437, the brace
// codes inside texts, attribute phrases, and the reverse of each for printing a binary
// file back as source.
//
// Every parse function reports a fault as a plain reason (no file or line: the caller
// adds them). See data/README.md for the source format these pieces make up.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datac {

// A reason for refusing a piece of source; empty when there is none.
using Fault = std::string;

// A word in ASCII lower case (keywords and names of the source are case-insensitive).
std::string lower(std::string_view s);

// Code page 437 bytes for UTF-8 source text. Refuses malformed UTF-8, control
// characters, characters that code page 437 lacks, and the no-break space (which would
// stand for byte 0xFF, the start of a cell code).
Fault utf8ToBytes(std::string_view utf8, std::string& out);

// A quoted string's contents ("" already made one quote): {{ is "{", {xHH} one byte.
// With `hotMarker`, "~" marks the next byte as the hot letter (1-based into the result,
// 0 when unmarked) and "~~" is one "~".
Fault decodeQuoted(std::string_view raw, std::string& out, int* hotMarker = nullptr);

// Attribute lookup by name (declared with "attr NAME = ..."); nullopt when unknown.
using AttrNames = std::function<std::optional<uint8_t>(const std::string&)>;

// An attribute expression: 0xHH, "keep", a declared name, or
// [blink] COLOUR [on COLOUR]. Consumes words from `pos`.
Fault parseAttr(const std::vector<std::string>& words, size_t& pos, const AttrNames& names,
                uint8_t& out);
// The same for a whole text (the words must all be used).
Fault parseAttrText(std::string_view text, const AttrNames& names, uint8_t& out);
// Whether a word is reserved by attribute phrases (colour names, keep, blink, on).
bool isAttrKeyword(const std::string& word);

// One piece of a drawn row or an item text: a run of bytes in one attribute.
struct Unit {
  std::optional<uint8_t> attr;  // nullopt: the text's own attribute (ink)
  std::string bytes;            // code page 437, repeat codes included
  int width = 0;                // cells the bytes occupy
  bool blank = false;           // a plain blank (a single space outside any run)
};

// Parses the contents of |...| into units: plain characters (one unit each, blank for a
// space), {N*C} repeats, {ATTR|TEXT} runs, {{ and {xHH}. With `allowFF` false, byte 0xFF
// is refused (drawn rows have no room for raw cell codes).
Fault parseCellText(std::string_view raw, const AttrNames& names, bool allowFF,
                    std::vector<Unit>& out);

// Cells a cell string fills when written: attribute codes take none, a repeat its count,
// other bytes one each; a code with fewer than three bytes after 0xFF stops the writing.
int writtenCells(std::string_view cells);

// --- named frames and title positions (read and printed alike) ---

// A frame style by name, with its eight characters in file order (top, top-right,
// right, bottom-right, bottom, bottom-left, left, top-left).
struct FrameStyle {
  std::string_view name;
  std::array<uint8_t, 8> chars;
};
inline constexpr std::array<FrameStyle, 6> kFrameStyles = {{
    {"none", {0, 0, 0, 0, 0, 0, 0, 0}},
    {"single", {0xC4, 0xBF, 0xB3, 0xD9, 0xC4, 0xC0, 0xB3, 0xDA}},
    {"double", {0xCD, 0xBB, 0xBA, 0xBC, 0xCD, 0xC8, 0xBA, 0xC9}},
    {"double-horizontal", {0xCD, 0xB8, 0xB3, 0xBE, 0xCD, 0xD4, 0xB3, 0xD5}},
    {"double-vertical", {0xC4, 0xB7, 0xBA, 0xBD, 0xC4, 0xD3, 0xBA, 0xD6}},
    {"block", {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB}},
}};

// The names of the title positions, by their number in the file (0..11).
inline constexpr std::array<std::string_view, 12> kTitlePositionNames = {
    "top-left",    "top-centre",   "top-right",    "bottom-left", "bottom-centre", "bottom-right",
    "left-top",    "left-centre",  "left-bottom",  "right-top",   "right-centre",  "right-bottom"};

// --- printing back ---

// A colour phrase for an attribute ("yellow on blue", "blink white on red").
std::string attrPhrase(uint8_t attr);

// Code page 437 bytes as source text for a given context.
// quoted: "..." texts; hotQuoted: the shown text of a menu item (with ~ for the hot
// letter); cell: |...| texts; run: inside {ATTR|...}.
enum class TextContext { quoted, hotQuoted, cell, run };
std::string bytesToSource(std::string_view bytes, TextContext ctx);

}  // namespace datac
